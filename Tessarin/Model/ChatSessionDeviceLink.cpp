/*
 * Passes each device link request to the session's device link service and hands that service's
 * task back. None of these methods is a coroutine, so the waiting, the result and the stop
 * handling stay with the service. One side of a link makes an offer, awaits the hello and the
 * authorization and imports the payload; the other accepts the offer and sends the payload.
 */
#include "Tessarin/Model/ChatSessionDeviceLink.h"

#include "TessarinKit/Session/ChatSession.h"

namespace tessarin {

QCoro::Task<DeviceLinkSession::Attempt> ChatSessionDeviceLink::makeLinkOffer()
{
    return m_session.deviceLink().makeLinkOffer();
}

// The attempt goes on as a mutable reference and is not copied here, so the caller must keep it in
// place until the task ends.
QCoro::Task<QString> ChatSessionDeviceLink::awaitLinkHello(DeviceLinkSession::Attempt& attempt,
                                                           double timeoutSeconds, std::stop_token stop)
{
    return m_session.deviceLink().awaitLinkHello(attempt, timeoutSeconds, std::move(stop));
}

QCoro::Task<QByteArray> ChatSessionDeviceLink::awaitLinkAuthorization(const DeviceLinkSession::Attempt& attempt,
                                                                      double timeoutSeconds, std::stop_token stop)
{
    return m_session.deviceLink().awaitLinkAuthorization(attempt, timeoutSeconds, std::move(stop));
}

// Takes the same attempt as the two waits before it. The sealed bytes are moved on, which spares a
// copy of a large payload.
QCoro::Task<qint64> ChatSessionDeviceLink::importLinkPayload(const DeviceLinkSession::Attempt& attempt,
                                                             QByteArray sealed, Progress progress,
                                                             std::stop_token stop)
{
    return m_session.deviceLink().importLinkPayload(attempt, std::move(sealed), std::move(progress), std::move(stop));
}

QCoro::Task<DeviceLinkSession::Authorization> ChatSessionDeviceLink::acceptLinkOffer(QString text)
{
    return m_session.deviceLink().acceptLinkOffer(std::move(text));
}

// Uses up the authorization that acceptLinkOffer gave. An unset historyDays is passed on unset,
// not turned into a number.
QCoro::Task<qint64> ChatSessionDeviceLink::sendLinkPayload(DeviceLinkSession::Authorization authorization,
                                                           Proto::Platform platform, std::optional<int> historyDays,
                                                           Progress progress, std::stop_token stop)
{
    return m_session.deviceLink().sendLinkPayload(std::move(authorization), platform, historyDays,
                                                  std::move(progress), std::move(stop));
}

QCoro::Task<QList<DeviceLinkEngine::LinkedDevice>> ChatSessionDeviceLink::linkedDevices()
{
    return m_session.deviceLink().linkedDevices();
}

QCoro::Task<void> ChatSessionDeviceLink::revokeDevice(DeviceID deviceID)
{
    return m_session.deviceLink().revokeDevice(deviceID);
}

} // namespace tessarin
