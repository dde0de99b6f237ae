#pragma once

#include "TessarinCore/DeviceLink/DeviceLinkSession.h"
#include "TessarinCore/Protocol/Proto.h"
#include "TessarinKit/DeviceLink/DeviceLinkService.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <stop_token>

namespace tessarin {

// The session engine's device link as the application model uses it: both ends of a link and
// the account's device list. Production forwards to the session's DeviceLinkService; tests put
// a fake in its place. A stop token ends a wait or a hand-over with OperationCancelled.
class DeviceLinkEngine {
public:
    using LinkedDevice = DeviceLinkService::LinkedDevice;
    // A fraction from 0 to 1 and a note to show; may be called on the engine's thread.
    using Progress = std::function<void(double fraction, QString note)>;

    virtual ~DeviceLinkEngine() = default;

    // New device.
    virtual QCoro::Task<DeviceLinkSession::Attempt> makeLinkOffer() = 0;
    // Completes the attempt with the hello and returns the confirmation code.
    virtual QCoro::Task<QString> awaitLinkHello(DeviceLinkSession::Attempt& attempt, double timeoutSeconds,
                                                std::stop_token stop) = 0;
    // The sealed account material.
    virtual QCoro::Task<QByteArray> awaitLinkAuthorization(const DeviceLinkSession::Attempt& attempt,
                                                           double timeoutSeconds, std::stop_token stop) = 0;
    // The number of messages imported; afterwards the engine holds the new account.
    virtual QCoro::Task<qint64> importLinkPayload(const DeviceLinkSession::Attempt& attempt, QByteArray sealed,
                                                  Progress progress, std::stop_token stop) = 0;

    // Signed-in device.
    virtual QCoro::Task<DeviceLinkSession::Authorization> acceptLinkOffer(QString text) = 0;
    // The number of messages sent. The authorization must have its code confirmed.
    virtual QCoro::Task<qint64> sendLinkPayload(DeviceLinkSession::Authorization authorization,
                                                Proto::Platform platform, std::optional<int> historyDays,
                                                Progress progress, std::stop_token stop) = 0;

    // The account's devices.
    virtual QCoro::Task<QList<LinkedDevice>> linkedDevices() = 0;
    virtual QCoro::Task<void> revokeDevice(DeviceID deviceID) = 0;
};

} // namespace tessarin
