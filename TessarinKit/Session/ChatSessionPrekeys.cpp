// Rotation of this device's signed prekey: checked after every login and every 6 hours.

#include "TessarinKit/Session/ChatSession.h"

#include "Platform/Logging/LogCategories.h"
#include "TessarinCore/Crypto/SignedPrekey.h"
#include "TessarinCore/KeyStore/KeyStore.h"
#include "TessarinKit/API/APIClient.h"

#include <QPointer>

#include <algorithm>
#include <chrono>
#include <limits>

namespace tessarin {

namespace {
// Replaces the signed prekey published for this device before it expires, or when the directory
// and the local index disagree on the current id. A loop runs one check at once and another after
// each sleep; checks are serialized by a flag and a wait condition, and each compares the
// directory entry with local state before it rotates. A rotation saves the new private key and the
// index, then uploads the public half, and prunes old keys only after the upload succeeded.
constexpr auto checkInterval = std::chrono::hours(6);
constexpr double renewalMarginSeconds = 172800.0;
// In milliseconds, while the margin above is in seconds. Seven days of validity less the two-day
// margin make a new key due for replacement after five days.
constexpr qint64 prekeyValidityMillis = 604800LL * 1000;
constexpr qsizetype keptPrekeys = 4;

// Takes the highest saved id, whatever the order of the index.
std::uint32_t localCurrentID(const QList<std::uint32_t>& index, std::uint32_t identitySPKID)
{
    return index.isEmpty() ? identitySPKID : *std::max_element(index.begin(), index.end());
}

QString describe(const std::exception& error)
{
    return QString::fromUtf8(error.what());
}
} // namespace

void ChatSession::startPrekeyRotation()
{
    // Ends the loop of an earlier start, so two loops do not go on side by side. A check already
    // in progress is not interrupted.
    if (m_prekeyRotationTask)
        m_prekeyRotationTask->request_stop();
    std::stop_source stop;
    m_prekeyRotationTask = stop;
    // The loop holds its own reference to the clock, so sleeping does not depend on the session
    // staying alive.
    [](QPointer<ChatSession> session, std::stop_token stop, std::shared_ptr<SessionClock> clock) -> QCoro::Task<void> {
        if (!session)
            co_return;
        co_await session->runPrekeyRotationCheck();
        while (session && !stop.stop_requested()) {
            if (!co_await clock->sleep(checkInterval, stop))
                co_return;
            if (!session || stop.stop_requested())
                co_return;
            co_await session->runPrekeyRotationCheck();
        }
    }(QPointer<ChatSession>(this), stop.get_token(), m_clock);
}

QCoro::Task<void> ChatSession::runPrekeyRotationCheck()
{
    QPointer<ChatSession> self(this);
    BackgroundScope background(this);
    // One check at a time: a second one waits for the running check, then looks again.
    while (self && m_prekeyRotationRunning)
        co_await m_prekeyCheckDone.wait();
    if (!self)
        co_return;
    // Nothing suspends between the test above and this line, so of several waiters woken together
    // one goes on and the others find the flag set and wait again.
    m_prekeyRotationRunning = true;
    co_await rotatePrekeysIfNeeded();
    if (!self)
        co_return;
    m_prekeyRotationRunning = false;
    m_prekeyCheckDone.wakeAll();
}

QCoro::Task<void> ChatSession::rotatePrekeysIfNeeded()
{
    if (!m_identity)
        co_return;
    const LocalIdentity identity = *m_identity;
    QPointer<ChatSession> self(this);
    std::optional<VerifiedPeer> own;
    try {
        own = co_await lookUpPeer(identity.userID);
    } catch (const std::exception& error) {
        qCCritical(log::session).noquote() << QString::fromUtf8("SPK 轮换检查失败: %1").arg(describe(error));
        co_return;
    }
    if (!self)
        co_return;
    const auto device = std::find_if(own->devices.begin(), own->devices.end(),
                                     [&](const VerifiedDevice& d) { return d.deviceID == identity.deviceID; });
    if (device == own->devices.end()) {
        qCInfo(log::session).noquote() << QString::fromUtf8("自己的目录里没有本设备条目，跳过本轮 SPK 检查");
        co_return;
    }
    const QList<std::uint32_t> index = co_await m_keys.loadPrekeyIndex(identity.deviceID);
    if (!self)
        co_return;
    const std::uint32_t current = localCurrentID(index, identity.spkID);
    const double remaining = static_cast<double>(device->spkExpiresAt) / 1000.0 - static_cast<double>(now()) / 1000.0;
    // Differing ids force a rotation even with days left. That happens when an earlier upload
    // failed after the local save: the index ends at 8 while the directory still says 7.
    if (device->spkID == current && remaining >= renewalMarginSeconds)
        co_return;
    try {
        co_await rotateSignedPrekey(identity, index, device->spkID);
    } catch (const std::exception& error) {
        qCCritical(log::session).noquote() << QString::fromUtf8("SPK 轮换检查失败: %1").arg(describe(error));
    }
}

// Identity and index are taken by value, so the coroutine frame owns them across suspensions.
QCoro::Task<void> ChatSession::rotateSignedPrekey(LocalIdentity identity, QList<std::uint32_t> index,
                                                  std::uint32_t directorySPKID)
{
    // Counting from the higher of the two ids keeps the new one unused on both sides: directory 7
    // and local 8 give 9.
    const std::uint32_t base = std::max(directorySPKID, localCurrentID(index, identity.spkID));
    // Tested before adding, since the unsigned sum would wrap to 0. The caller logs the exception.
    if (base == std::numeric_limits<std::uint32_t>::max())
        throw std::overflow_error("signed-prekey ids are used up");
    const std::uint32_t newID = base + 1;

    const crypto::X25519PrivateKey key = crypto::X25519PrivateKey::generate();
    const qint64 expiresAt = now() + prekeyValidityMillis;
    const QByteArray publicKey = key.publicKey().raw();
    const QByteArray signature = SignedPrekey::sign(identity.deviceID, newID, publicKey, expiresAt, identity.dkSig);

    QPointer<ChatSession> self(this);
    // Key and index are saved before the upload; if either save throws, the directory still names
    // the old prekey.
    co_await m_keys.saveAgreementKey(key, KeyStore::Account::signedPrekey(identity.deviceID, newID),
                                     KeyStore::Accessibility::afterFirstUnlock);
    QList<std::uint32_t> saved = index;
    saved.append(newID);
    std::sort(saved.begin(), saved.end());
    co_await m_keys.savePrekeyIndex(saved, identity.deviceID);
    // openBody() tries the keys in this map, so the new one goes in before peers can learn its id.
    if (self)
        m_retainedSPKKeys.insert(newID, key);
    co_await m_api.uploadPrekey(newID, publicKey, signature, expiresAt);

    QList<std::uint32_t> kept;
    for (const std::uint32_t id : index) {
        // Higher ids were saved but not published according to the directory. With index 7, 8 and
        // directory 7, kept becomes 7, 9 and key 8 is deleted.
        if (id <= directorySPKID)
            kept.append(id);
    }
    kept.append(newID);
    std::sort(kept.begin(), kept.end());
    // The list is sorted, so the lowest ids drop out: 3, 4, 5, 6 plus the new 7 leaves 4 to 7.
    if (kept.size() > keptPrekeys)
        kept = kept.mid(kept.size() - keptPrekeys);
    QList<std::uint32_t> removed;
    for (const std::uint32_t id : saved) {
        if (!kept.contains(id))
            removed.append(id);
    }
    if (!removed.isEmpty()) {
        co_await m_keys.deletePrekeys(removed, identity.deviceID);
        if (self) {
            for (const std::uint32_t id : removed)
                m_retainedSPKKeys.remove(id);
        }
    }
    // Written after the deletion, so a failed deletion leaves the ids listed in the index.
    co_await m_keys.savePrekeyIndex(kept, identity.deviceID);
    if (!self)
        co_return;

    // The identity may have changed during the waits, so it is updated only if it still belongs to
    // the same device.
    if (m_identity && m_identity->deviceID == identity.deviceID) {
        m_identity->spk = key;
        m_identity->spkID = newID;
        m_identity->retainedSPKIDs = kept;
    }
    m_peerCache.remove(identity.userID);
    post(SessionEvents::PrekeysRotated{});
    qCInfo(log::session).noquote() << QString::fromUtf8("已轮换 SPK -> %1").arg(newID);
}

} // namespace tessarin
