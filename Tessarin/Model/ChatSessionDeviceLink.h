/*
 * Declares the adapter that lets the model link devices without knowing the session class. It
 * keeps no state of its own: an attempt or authorization is held by the caller between calls and
 * given back for the next step.
 */
#pragma once

#include "Tessarin/Model/DeviceLinkEngine.h"

namespace tessarin {

// A declaration is enough for the reference below, so users of this header do not include the
// session's.
class ChatSession;

// The model's device link over the real session's DeviceLinkService.
class ChatSessionDeviceLink final : public DeviceLinkEngine {
public:
    explicit ChatSessionDeviceLink(ChatSession& session) : m_session(session) {}

    QCoro::Task<DeviceLinkSession::Attempt> makeLinkOffer() override;
    QCoro::Task<QString> awaitLinkHello(DeviceLinkSession::Attempt& attempt, double timeoutSeconds,
                                        std::stop_token stop) override;
    QCoro::Task<QByteArray> awaitLinkAuthorization(const DeviceLinkSession::Attempt& attempt, double timeoutSeconds,
                                                   std::stop_token stop) override;
    QCoro::Task<qint64> importLinkPayload(const DeviceLinkSession::Attempt& attempt, QByteArray sealed,
                                          Progress progress, std::stop_token stop) override;
    QCoro::Task<DeviceLinkSession::Authorization> acceptLinkOffer(QString text) override;
    QCoro::Task<qint64> sendLinkPayload(DeviceLinkSession::Authorization authorization, Proto::Platform platform,
                                        std::optional<int> historyDays, Progress progress,
                                        std::stop_token stop) override;
    QCoro::Task<QList<LinkedDevice>> linkedDevices() override;
    QCoro::Task<void> revokeDevice(DeviceID deviceID) override;

private:
    // Not owned. The session must outlive this adapter, which ChatSessionEngine ensures by the
    // order of its members.
    ChatSession& m_session;
};

} // namespace tessarin
