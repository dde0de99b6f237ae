// Asking for a missing epoch key, answering such requests, and accepting the answers.

#include "TessarinKit/Moments/MomentsEngine.h"

#include "Platform/Logging/LogCategories.h"
#include "TessarinCore/Identifiers/Base64.h"
#include "TessarinKit/API/APIClient.h"
#include "TessarinKit/Session/ChatSession.h"
#include "TessarinStorage/ChatStore/ChatStore.h"

namespace tessarin {

namespace {

// Recovers a missing epoch key by a request and an answer between devices. The asking side keeps a
// pending entry by request id, the answering side returns the same request with the key filled in,
// and the asking side stores the key only if the answer matches its entry. Pending requests and
// sent replies are kept in two maps, both capped in size and cleared of entries older than
// keyRequestLifetimeMillis. Incoming messages of both kinds pass through validRequest, which turns
// a missing, undecodable or invalid body into an empty result, so the handlers drop it silently.
std::optional<MomentKeyRequest> validRequest(const MessagePayload& payload)
{
    if (!payload.b)
        return std::nullopt;
    try {
        MomentKeyRequest request = MomentKeyRequest::decode(payload.b->toUtf8());
        if (!request.isValid())
            return std::nullopt;
        return request;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Requests and answers share one body format; they differ in the message kind and in whether mek
// is set.
MessagePayload keyMessage(MessagePayload::Kind kind, const MomentKeyRequest& request)
{
    MessagePayload payload;
    payload.t = kind;
    payload.b = QString::fromUtf8(request.encoded());
    return payload;
}

} // namespace

QCoro::Task<void> MomentsEngine::requestMomentKey(UserID owner, qint64 epochID, PostID post)
{
    if (!m_session.m_identity)
        co_return;
    const UserID me = m_session.m_identity->userID;
    const qint64 at = now();
    // Expired entries and those of another account go before the size check, so that they cannot
    // use up the limit.
    m_momentKeyRequests.removeIf([&](const auto& entry) {
        return entry.value().account != me || at - entry.value().at >= keyRequestLifetimeMillis;
    });
    if (m_momentKeyRequests.size() >= maxPendingKeyRequests)
        co_return;
    // The post is not compared: two posts of one author in epoch 3 need the same key, so the
    // second sends no request.
    for (const PendingKeyRequest& pending : std::as_const(m_momentKeyRequests)) {
        if (pending.request.owner == owner.hex() && pending.request.epochId == epochID)
            co_return;
    }
    MomentKeyRequest request{MessageID::random().hex(), owner.hex(), epochID, post.hex(), std::nullopt};
    if (!request.isValid())
        co_return;
    // Stored before the first send, because an answer can arrive while the sends are suspended.
    // The entry stays even if they fail, so the same key is not asked for again during its
    // lifetime.
    m_momentKeyRequests.insert(request.requestId, PendingKeyRequest{request, me, at});
    m_session.m_peerCache.remove(me);

    // The user's other devices may already hold the key, so they are asked as well as the author.
    // For an own post the account is listed once.
    QList<UserID> targets{me};
    if (owner != me)
        targets.append(owner);
    QPointer<MomentsEngine> self(this);
    for (const UserID& target : targets) {
        try {
            co_await sendToUser(keyMessage(MessagePayload::Kind::momentsKeyRequest, request), target);
        } catch (const std::exception&) {
        }
        if (!self)
            co_return;
    }
}

QCoro::Task<void> MomentsEngine::receiveMomentKeyRequest(MessagePayload payload, UserID sender, DeviceID senderDevice)
{
    if (!m_session.m_identity)
        co_return;
    const LocalIdentity identity = *m_session.m_identity;
    // A request also goes to the sender's own account, so a device can meet its own message here.
    if (senderDevice == identity.deviceID)
        co_return;
    const std::optional<MomentKeyRequest> request = validRequest(payload);
    if (!request)
        co_return;
    const UserID owner = UserID::fromHex(request->owner);
    const PostID postID = PostID::fromHex(request->postId);
    QPointer<MomentsEngine> self(this);
    try {
        // Another user gets a key only from its author, and must be a stored contact without a
        // recorded identity change, hold a grant for that epoch and pass the server's check, which
        // comes last. The user's own devices skip all this and may ask for any author's key stored
        // here.
        if (sender != identity.userID) {
            if (owner != identity.userID)
                co_return;
            const std::optional<ContactRecord> contact = m_store.fetchContact(sender);
            if (!contact || contact->identityChangedAt)
                co_return;
            if (!m_store.hasMomentKeyGrant(identity.userID, request->epochId, sender))
                co_return;
            const bool allowed = co_await m_api.momentKeyAccess(postID, sender, request->epochId);
            if (!self || !allowed)
                co_return;
        }
        const std::optional<MomentEpochKeyRecord> key = m_store.fetchMomentEpochKey(owner, request->epochId);
        if (!key)
            co_return;
        // The server check above can suspend, and the account may have changed by then.
        if (!m_session.m_identity || m_session.m_identity->userID != identity.userID)
            co_return;

        // One reply per device, owner and epoch within the lifetime. The post is not part of the
        // key, so asking again through another post of that epoch brings no second answer.
        const QString replyKey = senderDevice.hex() + QLatin1Char(':') + request->owner + QLatin1Char(':')
            + QString::number(request->epochId);
        const qint64 at = now();
        m_momentKeyReplies.removeIf([at](const auto& entry) { return at - entry.value() >= keyRequestLifetimeMillis; });
        if (m_momentKeyReplies.size() >= maxKeyReplies || m_momentKeyReplies.contains(replyKey))
            co_return;
        // Recorded before the send, so a repeated request that arrives during it is dropped.
        m_momentKeyReplies.insert(replyKey, at);

        // Copying the request sends its id, owner, epoch and post back unchanged, as
        // receiveMomentKeyShare demands.
        MomentKeyRequest share = *request;
        share.mek = base64::encode(key->mek);
        m_session.m_peerCache.remove(sender);
        const std::optional<MessageID> sent =
            co_await sendToUser(keyMessage(MessagePayload::Kind::momentsKeyShare, share), sender);
        // Caught just below, so a send without a message id ends in the same log line as other
        // failures. No member is used after the send, which is why the engine is not checked
        // again.
        if (!sent)
            throw SessionError::noVerifiedDevice(sender);
    } catch (const std::exception&) {
        qCDebug(log::session).noquote() << QString::fromUtf8("朋友圈补钥请求暂未完成");
    }
}

QCoro::Task<void> MomentsEngine::receiveMomentKeyShare(MessagePayload payload, UserID sender)
{
    if (!m_session.m_identity)
        co_return;
    const UserID me = m_session.m_identity->userID;
    const std::optional<MomentKeyRequest> share = validRequest(payload);
    if (!share)
        co_return;
    const UserID owner = UserID::fromHex(share->owner);
    // Only the author or the user's own devices may answer, and only a request made here
    // less than five minutes ago.
    if (sender != me && sender != owner)
        co_return;
    const auto pending = m_momentKeyRequests.constFind(share->requestId);
    if (pending == m_momentKeyRequests.cend() || pending->account != me
        || now() - pending->at >= keyRequestLifetimeMillis)
        co_return;
    // Knowing a pending id is not enough: the key is stored under the owner and epoch of the
    // answer, so these must be the ones asked for.
    if (pending->request.owner != share->owner || pending->request.epochId != share->epochId
        || pending->request.postId != share->postId)
        co_return;
    if (!share->mek)
        co_return;
    const std::optional<QByteArray> key = base64::decodeStrict(*share->mek);
    if (!key || key->size() != 32)
        co_return;
    const qint64 at = now();
    try {
        m_store.insertMomentEpochKeyIfAbsent({owner, share->epochId, *key, at, at});
    } catch (const std::exception&) {
        qCDebug(log::session).noquote() << QString::fromUtf8("朋友圈补钥保存失败");
        co_return;
    }
    // Removed only after the key is stored, so that after a failed write an answer from another
    // device can still be accepted. Once removed, further answers to this request are ignored.
    m_momentKeyRequests.remove(share->requestId);
    post();
}

} // namespace tessarin
