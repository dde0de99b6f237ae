#pragma once

#include "Tessarin/Design/AppIcon.h"
#include "Tessarin/Model/DeviceLinkModel.h"

#include <QDateTime>
#include <QFrame>
#include <QPointer>

class QScrollArea;
class QVBoxLayout;

namespace tessarin {

class AppModel;

// The rail's devices popover: the account's logged-in devices as the model last loaded them,
// "添加设备" and signing out another device after a confirmation. It keeps no list of its own
// and asks the model to reload every time it opens.
class DevicesPopover : public QFrame {
    Q_OBJECT
public:
    using LinkedDevice = DeviceLinkModel::LinkedDevice;

    explicit DevicesPopover(AppModel* model, QWidget* parent = nullptr);

    void popUp(QWidget* anchor);

    static QString platformTitle(LinkedDevice::Platform platform);
    static AppIcon platformIcon(LinkedDevice::Platform platform);
    static QString statusText(const LinkedDevice& device, const QDateTime& now = QDateTime::currentDateTime());
    static QString shortID(const DeviceID& id) { return id.hex().right(6); }

    // One row widget per listed device, in the model's order; the empty text otherwise.
    QList<QWidget*> rows() const;
    QString emptyText() const;
    // The confirmation for signing `device` out; the revoke runs when it is accepted.
    QWidget* confirmSignOut(const LinkedDevice& device);

signals:
    void addDeviceRequested();

private:
    void rebuild();
    void place();

    AppModel* m_model;
    QVBoxLayout* m_rows;
    QScrollArea* m_scroll;
    QPointer<QWidget> m_anchor;
};

} // namespace tessarin
