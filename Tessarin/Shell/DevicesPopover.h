#pragma once

#include "TessarinCore/Identifiers/TypedID.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QFrame>
#include <QList>

#include <optional>

class QVBoxLayout;

namespace tessarin {

class AppModel;

// One of the account's logged-in devices as the server lists it.
struct LinkedDevice {
    enum class Platform { macos, ios, windows, android, other };
    DeviceID deviceID;
    Platform platform = Platform::other;
    std::optional<QString> name;
    std::optional<QDateTime> lastSeenAt;
    bool online = false;
    bool isCurrent = false;

    static Platform platformFromServer(const QString& text);
    QString platformTitle() const;
};

// The rail's devices popover: the logged-in devices with their state, "添加设备" and signing
// out another device after a confirmation. Reloads the list every time it opens.
class DevicesPopover : public QFrame {
    Q_OBJECT
public:
    explicit DevicesPopover(AppModel* model, QWidget* parent = nullptr);

    void popUp(QWidget* anchor);
    // Shows a list without asking the server (the list the model last loaded).
    void setDevices(QList<LinkedDevice> devices, std::optional<QString> error);
    const QList<LinkedDevice>& devices() const { return m_devices; }

    static QString statusText(const LinkedDevice& device, const QDateTime& now = QDateTime::currentDateTime());
    static QString shortID(const DeviceID& id) { return id.hex().right(6); }

signals:
    void addDeviceRequested();

private:
    QCoro::Task<void> reload();
    void confirmSignOut(const LinkedDevice& device);
    void rebuild();

    AppModel* m_model;
    QVBoxLayout* m_rows;
    QList<LinkedDevice> m_devices;
    std::optional<QString> m_error;
    quint64 m_reloads = 0;
};

} // namespace tessarin
