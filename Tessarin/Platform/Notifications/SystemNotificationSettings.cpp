/*
 * Looks for known settings programs in a fixed order and starts the first one that works, detached
 * so that it outlives the application.
 */
#include "Tessarin/Platform/Notifications/SystemNotificationSettings.h"

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

namespace tessarin {

bool openSystemNotificationSettings()
{
    struct Program {
        const char* name;
        QStringList arguments;
    };
    const Program programs[] = {
        {"gnome-control-center", {QStringLiteral("notifications")}},
        {"systemsettings", {QStringLiteral("kcm_notifications")}},
        {"xfce4-notifyd-config", {}},
    };
    for (const Program& program : programs) {
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(program.name));
        // A program that is found but fails to start does not end the search; the next one is
        // tried.
        if (!path.isEmpty() && QProcess::startDetached(path, program.arguments))
            return true;
    }
    return false;
}

} // namespace tessarin
