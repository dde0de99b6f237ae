#pragma once

#include <QObject>

namespace tessarin {

// Watches network reachability; `pathSatisfied` fires on the main thread each time the
// network becomes usable.
class NetworkPathMonitor : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual void start() = 0;
    virtual void cancel() = 0;

Q_SIGNALS:
    void pathSatisfied();
};

// The monitor over QNetworkInformation; without a reachability backend it reports nothing.
class SystemNetworkPathMonitor final : public NetworkPathMonitor {
    Q_OBJECT
public:
    using NetworkPathMonitor::NetworkPathMonitor;
    void start() override;
    void cancel() override;

private:
    QMetaObject::Connection m_link;
};

// A monitor that tests drive by emitting pathSatisfied themselves.
class ManualNetworkPathMonitor final : public NetworkPathMonitor {
    Q_OBJECT
public:
    using NetworkPathMonitor::NetworkPathMonitor;
    void start() override { started = true; }
    void cancel() override { cancelled = true; }
    bool started = false;
    bool cancelled = false;
};

} // namespace tessarin
