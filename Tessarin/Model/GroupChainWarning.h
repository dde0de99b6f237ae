#pragma once

#include <QString>

namespace tessarin {

// The danger banner of a group whose member chain fails to verify: `title` is the group's name,
// `reason` what failed.
QString groupChainWarning(const QString& title, const QString& reason);

} // namespace tessarin
