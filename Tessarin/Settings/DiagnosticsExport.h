#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace tessarin {

// The small text file that describes the running program and the machine for a bug report.
// It never holds anything about the account or its chats.
struct DiagnosticsExport {
    static inline const QString proposedFileName = QStringLiteral("Tessarin-diagnostics.txt");

    struct Environment {
        QString appVersion;
        QString system;
        QString architecture;
        QDateTime generated;
    };
    // This build on this machine, now.
    static Environment current(const QString& appVersion);
    // Six lines, no line feed after the last.
    static QString text(const Environment& environment);
    // Replaces the file in one step; the failure's description, or none when written.
    static std::optional<QString> write(const QString& path, const QString& text);
};

} // namespace tessarin
