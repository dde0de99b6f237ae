#pragma once

#include "tests/support/TempFolder.h"

#include <QProcess>
#include <QStandardPaths>

namespace tessarin::test {

// A session bus daemon of the test's own, in a private folder; stopped with the object.
class PrivateBus {
public:
    ~PrivateBus()
    {
        if (m_daemon.state() != QProcess::NotRunning) {
            m_daemon.terminate();
            m_daemon.waitForFinished();
        }
    }

    static bool daemonInstalled() { return !daemonPath().isEmpty(); }

    // Starts the daemon; the address to connect to, empty when it did not start.
    QString start()
    {
        m_daemon.start(daemonPath(), {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address"),
                                      QStringLiteral("--address=unix:path=") + m_folder.filePath(QStringLiteral("bus"))});
        if (!m_daemon.waitForStarted())
            return {};
        QByteArray address;
        while (!address.contains('\n') && m_daemon.waitForReadyRead(10000))
            address += m_daemon.readAllStandardOutput();
        return address.contains('\n') ? QString::fromUtf8(address).trimmed() : QString();
    }

private:
    static QString daemonPath() { return QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")); }

    TempFolder m_folder;
    QProcess m_daemon;
};

} // namespace tessarin::test
