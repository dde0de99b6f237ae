#pragma once

#include <QObject>
#include <QString>

class QNetworkRequest;

namespace tessarin {

// What the client tells the server about its release, and the process-wide announcement
// that the server wants a newer build (status 426 or the close reason "upgrade_required").
class ClientReleaseIdentity : public QObject {
    Q_OBJECT
public:
    static inline const QString upgradeRequiredNotification = QStringLiteral("TessarinClientUpgradeRequired");
    static inline const QByteArray platformHeader = QByteArrayLiteral("X-QELV-Platform");
    static inline const QByteArray buildHeader = QByteArrayLiteral("X-QELV-Build");

    static QString platform();
    // The build number from the build configuration, as text.
    static QString build();

    // Sets the platform header and then the build header, replacing earlier values.
    static void apply(QNetworkRequest& request);

    // The one object that carries the announcement; connect to upgradeRequired().
    static ClientReleaseIdentity& instance();
    // Emits upgradeRequired() once per call, on the calling thread.
    static void postUpgradeRequired();

signals:
    void upgradeRequired();

private:
    ClientReleaseIdentity() = default;
};

} // namespace tessarin
