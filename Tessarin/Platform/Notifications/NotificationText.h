#pragma once

#include <QString>

namespace tessarin {

// A notification's summary and body as they go to the notification server: cut to a fixed
// length, since a peer's text can be half a megabyte and would all go over the bus, and the body
// escaped for servers that read markup in it (the summary is always plain); without NULs, which
// a bus string cannot hold.
QString notificationSummary(const QString& summary);
QString notificationBody(const QString& body, bool serverReadsMarkup);

} // namespace tessarin
