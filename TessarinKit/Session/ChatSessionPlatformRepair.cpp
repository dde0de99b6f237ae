// Once per session object: when the server lists this device under another platform than the
// one it runs on, re-sign the device's own certificate with the right platform.

#include "TessarinKit/Session/ChatSession.h"

#include "Platform/Logging/LogCategories.h"
#include "Platform/Logging/LogPrivacy.h"
#include "TessarinCore/Crypto/DeviceCert.h"
#include "TessarinKit/API/APIClient.h"
#include "TessarinKit/API/APIError.h"
#include "TessarinCore/Identifiers/Base64.h"
#include "TessarinKit/API/CallRecords.h"
#include "TessarinKit/API/KeyDirectoryRecords.h"

#include <QPointer>

namespace tessarin {

namespace {

// Compares the platform the server lists for the current device with m_platform and, when they
// differ, uploads a copy of the device certificate that carries m_platform and a new signature. A
// starter launches a coroutine that asks for the device list, then for the directory, and checks
// the certificate found there against the local identity before signing. The session can go away
// during a request, so the guarded pointer and the stop token are tested after each one returns.
constexpr std::pair<Proto::Platform, const char*> platformNames[] = {
    {Proto::Platform::iOS, "ios"},
    {Proto::Platform::macOS, "macos"},
    {Proto::Platform::windows, "windows"},
    {Proto::Platform::android, "android"},
};

// A value without a row in the table gives a null string.
QString platformName(Proto::Platform platform)
{
    for (const auto& [candidate, name] : platformNames) {
        if (candidate == platform)
            return QString::fromLatin1(name);
    }
    return {};
}

} // namespace

// Ignores case: "macOS" is lowered to "macos" and matches the second row. For a name without a row
// the result is nullopt, and the repair then leaves the certificate alone.
std::optional<Proto::Platform> ChatSession::platformFromServerName(const QString& name)
{
    const QString lower = name.toLower();
    for (const auto& [platform, candidate] : platformNames) {
        if (lower == QLatin1String(candidate))
            return platform;
    }
    return std::nullopt;
}

void ChatSession::startDevicePlatformRepair()
{
    if (m_devicePlatformRepairAttempted)
        return;
    // Set before the work begins, so a failed attempt is not repeated by this object.
    m_devicePlatformRepairAttempted = true;
    std::stop_source stop;
    // Must be stored before the coroutine below is called: a QCoro task starts at once, and the
    // repair reads its stop token from this member before its first suspension.
    m_devicePlatformRepairTask = stop;
    // The pointer is a parameter, not a capture, because the coroutine frame keeps parameters
    // while the captures would die with the temporary lambda.
    [](QPointer<ChatSession> session) -> QCoro::Task<void> {
        if (session)
            co_await session->repairDevicePlatformIfNeeded();
    }(QPointer<ChatSession>(this));
}

QCoro::Task<void> ChatSession::repairDevicePlatformIfNeeded()
{
    if (!m_identity)
        co_return;
    // A copy, so the checks and the signature use one identity even if m_identity changes during a
    // request.
    const LocalIdentity identity = *m_identity;
    const QString ownHex = identity.deviceID.hex();
    QPointer<ChatSession> self(this);
    // shutdown() stops the repair that startDevicePlatformRepair() began.
    const std::stop_token stop =
        m_devicePlatformRepairTask ? m_devicePlatformRepairTask->get_token() : std::stop_token();
    auto ended = [&self, &stop] { return !self || stop.stop_requested(); };
    BackgroundScope background(this);
    try {
        const QList<OwnDeviceDTO> devices = co_await m_api.ownDevices();
        if (ended())
            co_return;
        const auto current = std::find_if(devices.begin(), devices.end(), [](const OwnDeviceDTO& d) { return d.current; });
        if (current == devices.end())
            co_return;
        const std::optional<Proto::Platform> listed = platformFromServerName(current->platform);
        if (!listed || *listed == m_platform)
            co_return;

        const DirectoryDTO directory = co_await m_api.directory(identity.userID);
        if (ended())
            co_return;
        std::optional<DeviceCert> cert;
        // Called on the spot so that each failed check can simply return; cert then stays empty
        // and the single test below handles them all.
        [&] {
            const auto ikSigPub = base64::decodeStrict(directory.ikSigPub);
            if (!ikSigPub || *ikSigPub != identity.ikSig.publicKey().raw())
                return;
            const auto entry = std::find_if(directory.devices.begin(), directory.devices.end(),
                                            [&](const DeviceDTO& d) { return d.deviceId == ownHex; });
            if (entry == directory.devices.end())
                return;
            const auto bytes = base64::decodeStrict(entry->cert);
            if (!bytes)
                return;
            try {
                cert = DeviceCert::parse(*bytes);
            } catch (...) {
                return;
            }
            // The certificate must also hold the very platform the device list reported. With
            // "ios" listed and an android certificate the two answers disagree, and nothing is
            // signed.
            if (cert->userID != identity.userID || cert->deviceID != identity.deviceID
                || cert->dkSigPub != identity.dkSig.publicKey().raw() || cert->dkDhPub != identity.dkDh.publicKey().raw()
                || !cert->verify(identity.ikSig.publicKey()) || cert->platform != *listed)
                cert.reset();
        }();
        if (!cert) {
            qCCritical(log::session).noquote() << QString::fromUtf8("设备平台修复跳过：本机 DeviceCert 绑定或签名校验失败");
            co_return;
        }

        DeviceCert repaired = *cert;
        repaired.platform = m_platform;
        // Signing comes after the platform is set, so the signature is made over the changed copy.
        repaired.sign(identity.ikSig);
        const UpdateOwnDeviceCertificateResponse response =
            co_await m_api.updateOwnDeviceCertificate(m_platform, repaired.serialized());
        if (ended())
            co_return;
        if (response.deviceId == ownHex && response.platform == platformName(m_platform)) {
            m_peerCache.remove(identity.userID);
            qCInfo(log::session).noquote() << QString::fromUtf8("设备平台已修复为 %1").arg(response.platform);
        } else {
            qCCritical(log::session).noquote() << QString::fromUtf8("设备平台修复响应不匹配，保留现状");
        }
    } catch (const APIClient::APIError& error) {
        // These two statuses are taken to mean that the server lacks the endpoint, hence only a
        // debug line.
        if (error.kind() == APIClient::APIError::Kind::http && (error.status() == 404 || error.status() == 405))
            qCDebug(log::session).noquote() << QString::fromUtf8("服务器不支持设备平台修复，跳过");
        else
            qCCritical(log::session).noquote()
                << QString::fromUtf8("设备平台修复失败，保留现有身份: %1").arg(error.description());
    } catch (const std::exception& error) {
        qCCritical(log::session).noquote()
            << QString::fromUtf8("设备平台修复失败，保留现有身份: %1").arg(QString::fromUtf8(error.what()));
    }
}

} // namespace tessarin
