#pragma once

#include <QString>
#include <QStringList>

namespace tessarin::MailComposer {

// Opens a new e-mail in the desktop's mail program with `body` and the files attached, through
// xdg-email with each value as its own argument. False when xdg-email is missing or does not
// start; nothing else is reported.
bool compose(const QString& body, const QStringList& attachments);

} // namespace tessarin::MailComposer
