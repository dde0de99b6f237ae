#pragma once

#include <QString>

namespace tessarin {

// Decides whether values marked private appear in log lines. Off unless the user turned on
// debug logging (TESSARIN_LOG_PRIVATE=1 at start-up, or the application's debug setting).
class LogPrivacy {
public:
    static bool revealsPrivate();
    static void setRevealsPrivate(bool reveal);
};

// A value that may be personal or secret: error details, names, message text.
// Identifiers are public and logged as they are.
QString privateValue(const QString& value);

} // namespace tessarin
