#pragma once

#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

namespace tessarin::test {

// A desktop notification server for a private bus: it records what it is sent and closed, and
// reports the capabilities a test sets.
class FakeNotificationServer final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Notified {
        QString summary;
        QString body;
        uint replacesID = 0;
        QVariantMap hints;
    };
    QStringList caps;
    QList<Notified> notified;
    QList<uint> closed;

public slots:
    QStringList GetCapabilities() { return caps; }
    uint Notify(const QString&, uint replacesID, const QString&, const QString& summary, const QString& body,
                const QStringList&, const QVariantMap& hints, int)
    {
        notified.append({summary, body, replacesID, hints});
        return 7;
    }
    void CloseNotification(uint id) { closed.append(id); }
};

} // namespace tessarin::test
