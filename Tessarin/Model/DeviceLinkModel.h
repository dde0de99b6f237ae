#pragma once

#include "Tessarin/Model/DeviceLinkEngine.h"
#include "Tessarin/Model/LinkDeviceStage.h"
#include "Tessarin/Model/ModelTask.h"

#include <QList>
#include <QObject>

#include <exception>
#include <optional>

namespace tessarin {

class AppModel;

// The model's side of linking a device, for both ends: the new device shows its link, waits,
// imports and becomes the running session; the signed-in device scans, chooses the new device's
// platform and sends the account. One flow at a time; its stage is what the link sheet shows.
// Also keeps the account's device list and signs other devices out. Main thread only.
//
// A cancelled flow is silent: none of its tasks writes the stage afterwards, nothing of the
// account is posted once the cancel is seen, and the pending attempt's keys are dropped.
class DeviceLinkModel : public QObject {
    Q_OBJECT
public:
    using Stage = LinkDeviceStage;
    using LinkedDevice = DeviceLinkEngine::LinkedDevice;

    static constexpr double linkTimeoutSeconds = 600;
    static constexpr int historyDays = 365;

    explicit DeviceLinkModel(AppModel& model, QObject* parent = nullptr);
    ~DeviceLinkModel() override;

    // This client's own platform as the new device's QR page names it.
    static QString platformLabel();

    const std::optional<Stage>& linkStage() const { return m_linkStage; }
    std::optional<Proto::Platform> linkTargetPlatform() const { return m_linkTargetPlatform; }
    // The sheet's platform choice on the signed-in device.
    void setLinkTargetPlatform(std::optional<Proto::Platform> platform);
    bool hasLinkAttempt() const { return m_linkAttempt.has_value(); }
    const std::optional<DeviceLinkSession::Authorization>& linkAuthorization() const { return m_linkAuthorization; }
    const TaskHandle& linkTask() const { return m_linkTask; }
    const QList<LinkedDevice>& linkedDevices() const { return m_linkedDevices; }
    const std::optional<QString>& linkedDevicesError() const { return m_linkedDevicesError; }

    void beginDeviceLink(bool asNewDevice);
    // A scanned QR text or a pasted link string.
    void handleScannedCode(const QString& text);
    void confirmDeviceLink();
    void cancelDeviceLink();
    // This device got an account by other means (a registration): a link that would bring it one
    // no longer applies, and its sheet would offer the now signed-in device's code.
    void dropNewDeviceLink();
    QCoro::Task<void> reloadLinkedDevices();
    QCoro::Task<void> revokeLinkedDevice(DeviceID deviceID);

Q_SIGNALS:
    void linkStageChanged();
    void linkTargetPlatformChanged();
    void linkAttemptChanged();
    void linkAuthorizationChanged();
    void linkTaskChanged();
    void linkedDevicesChanged();
    void linkedDevicesErrorChanged();

private:
    void setLinkStage(std::optional<Stage> stage);
    void setLinkAttempt(std::optional<DeviceLinkSession::Attempt> attempt);
    void setLinkAuthorization(std::optional<DeviceLinkSession::Authorization> authorization);
    void setLinkTask(TaskHandle task);
    void setLinkedDevices(QList<LinkedDevice> devices);
    void setLinkedDevicesError(std::optional<QString> error);
    TaskHandle replaceLinkTask();
    // Clears the handle once the task that holds it has ended.
    void finishLinkTask(const TaskHandle& task);
    bool isLive(const TaskHandle& task) const { return task && !task->isCancelled() && m_linkTask == task; }
    QString failureText(const std::exception_ptr& error) const;
    QString scanFailureText(const std::exception_ptr& error) const;
    DeviceLinkEngine::Progress progressReporter(const TaskHandle& task, std::optional<QString> code);

    QCoro::Task<void> runNewDevice(TaskHandle task);
    QCoro::Task<void> runAuthorizer(TaskHandle task, QString text);
    QCoro::Task<void> runSend(TaskHandle task, DeviceLinkSession::Authorization authorization,
                              Proto::Platform platform);
    QCoro::Task<void> runImport(TaskHandle task, DeviceLinkSession::Attempt attempt);

    AppModel& m_model;
    std::optional<Stage> m_linkStage;
    std::optional<DeviceLinkSession::Attempt> m_linkAttempt;
    std::optional<DeviceLinkSession::Authorization> m_linkAuthorization;
    std::optional<Proto::Platform> m_linkTargetPlatform;
    TaskHandle m_linkTask;
    QList<LinkedDevice> m_linkedDevices;
    std::optional<QString> m_linkedDevicesError;
};

} // namespace tessarin
