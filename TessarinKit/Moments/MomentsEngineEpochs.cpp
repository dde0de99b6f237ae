// Epoch keys: the current own epoch, rotation, sending keys to friends and own devices, and
// storing keys that others send.

#include "TessarinKit/Moments/MomentsEngine.h"

#include "Platform/Crypto/SecureRandom.h"
#include "Platform/Logging/LogCategories.h"
#include "TessarinCore/Connection/EventLoopTurn.h"
#include "TessarinCore/Identifiers/Base64.h"
#include "TessarinKit/Moments/MomentsKeyPayload.h"
#include "TessarinKit/Payload/PayloadJson.h"
#include "TessarinKit/Session/ChatSession.h"
#include "TessarinStorage/ChatStore/ChatStore.h"

#include <algorithm>

namespace tessarin {

namespace {
// Creates, sends and stores the numbered 32-byte keys that an author's posts are sealed under.
// Sending starts from the current own epoch, and asking for that epoch creates the first one when
// the store has none. A successful send to a friend is recorded as a grant, which
// receiveMomentKeyRequest later requires before it hands a key out again. Keys received from
// others are stored under the sender as author, so a message cannot supply a key for a third
// person.
constexpr qsizetype epochKeyBytes = 32;
}

QCoro::Task<MomentEpochKeyRecord> MomentsEngine::currentMomentsEpoch()
{
    if (!m_session.m_identity) {
        co_await nextEventLoopTurn();
        throw SessionError::notRegistered();
    }
    const UserID me = m_session.m_identity->userID;
    if (std::optional<MomentEpochKeyRecord> current = m_store.fetchCurrentMomentEpochKey(me))
        co_return *current;
    co_return co_await rotateMomentsEpoch(QString::fromUtf8("首次发朋友圈"));
}

// Nothing suspends between reading the stored keys and inserting the new one, so two rotations on
// the same thread cannot pick the same number.
QCoro::Task<MomentEpochKeyRecord> MomentsEngine::rotateMomentsEpoch(QString reason)
{
    if (!m_session.m_identity) {
        co_await nextEventLoopTurn();
        throw SessionError::notRegistered();
    }
    const UserID me = m_session.m_identity->userID;
    const std::vector<MomentEpochKeyRecord> keys = m_store.fetchMomentEpochKeys(me);
    // The new number is one above the highest stored one, and gaps are not filled: with 0, 1 and 4
    // stored the next is 5, and with none stored it is 0.
    qint64 next = 0;
    for (const MomentEpochKeyRecord& key : keys)
        next = std::max(next, key.epochID + 1);
    const qint64 at = now();
    MomentEpochKeyRecord record{me, next, crypto::randomBytes(epochKeyBytes), at, at};
    m_store.insertMomentEpochKey(record);
    qCInfo(log::session).noquote() << QString::fromUtf8("朋友圈纪元轮换到 %1：%2").arg(next).arg(reason);
    co_return record;
}

QCoro::Task<void> MomentsEngine::sendMomentsKey(QList<UserID> recipients, qint64 history)
{
    if (!m_session.m_identity) {
        co_await nextEventLoopTurn();
        throw SessionError::notRegistered();
    }
    const UserID me = m_session.m_identity->userID;
    const MomentEpochKeyRecord current = co_await currentMomentsEpoch();

    std::vector<MomentEpochKeyRecord> earlier;
    for (const MomentEpochKeyRecord& key : m_store.fetchMomentEpochKeys(me)) {
        if (key.epochID < current.epochID)
            earlier.push_back(key);
    }
    // Newest first, so that the cut below keeps the most recent epochs. With current epoch 5 and
    // history 2, epochs 4 and 3 remain. A negative history counts as 0, and the minimum keeps
    // resize from growing the vector.
    std::sort(earlier.begin(), earlier.end(), [](const auto& a, const auto& b) { return a.epochID > b.epochID; });
    earlier.resize(std::min<std::size_t>(earlier.size(), static_cast<std::size_t>(std::max<qint64>(history, 0))));

    MomentsKeyPayload body{static_cast<quint32>(current.epochID), base64::encode(current.mek), current.validFrom,
                           std::nullopt};
    if (!earlier.empty()) {
        QList<MomentsKeyPayload::Historical> previous;
        for (const MomentEpochKeyRecord& key : earlier)
            previous.append({static_cast<quint32>(key.epochID), base64::encode(key.mek), key.validFrom});
        body.previous = previous;
    }
    const QString bodyText = QString::fromUtf8(body.encoded());

    QList<UserID> targets;
    for (const UserID& recipient : recipients) {
        if (recipient != me)
            targets.append(recipient);
    }
    // The own account is filtered out above and added once here, so the user's other devices get
    // the key last, whether or not the caller listed the account.
    targets.append(me);

    QPointer<MomentsEngine> self(this);
    for (const UserID& target : targets) {
        if (!self)
            co_return;
        // Checked for each target because the identity can disappear during a send; the remaining
        // targets are then passed over.
        if (!m_session.m_identity)
            continue;
        // Keys go to friends only, never to someone merely seen as an author or commenter.
        if (target != me && !isFriend(me, target))
            continue;
        // The current key travels twice, in the JSON body and in the message's own fields. Earlier
        // keys are in the body alone.
        MessagePayload message;
        message.t = MessagePayload::Kind::momentsKey;
        message.b = bodyText;
        message.epochId = static_cast<quint32>(current.epochID);
        message.mek = base64::encode(current.mek);
        std::optional<MessageID> sent;
        try {
            sent = co_await sendToUser(message, target);
        } catch (const std::exception&) {
            // A failed send to one target does not keep the others from getting the key, and it
            // leaves no grant.
            continue;
        }
        if (!self)
            co_return;
        if (target == me || !sent)
            continue;
        // The grant covers exactly the epochs that were in the message: the current one and the
        // earlier ones that survived the cut.
        m_store.recordMomentKeyGrant(me, current.epochID, target);
        for (const MomentEpochKeyRecord& key : earlier)
            m_store.recordMomentKeyGrant(me, key.epochID, target);
    }
}

QCoro::Task<void> MomentsEngine::receiveMomentsKey(MessagePayload payload, UserID sender)
{
    const qint64 receivedAt = now();
    struct Entry {
        quint32 epochId;
        QString mek;
        qint64 validFrom;
    };
    QList<Entry> entries;
    // The message's own fields carry no start time, so the receipt time stands in. The body entry
    // of the same epoch is then skipped: fields for epoch 5 and a body with 5, 4 and 3 give three
    // entries, not four.
    std::optional<quint32> fieldEpoch;
    if (payload.epochId && payload.mek) {
        fieldEpoch = *payload.epochId;
        entries.append({*payload.epochId, *payload.mek, receivedAt});
    }
    if (payload.b) {
        try {
            const MomentsKeyPayload body = MomentsKeyPayload::decode(payload.b->toUtf8());
            QList<Entry> listed{{body.epochId, body.mek, body.validFrom}};
            for (const MomentsKeyPayload::Historical& entry : body.previous.value_or(QList<MomentsKeyPayload::Historical>{}))
                listed.append({entry.epochId, entry.mek, entry.validFrom});
            for (const Entry& entry : listed) {
                if (!fieldEpoch || entry.epochId != *fieldEpoch)
                    entries.append(entry);
            }
        } catch (const payloadjson::MalformedError&) {
            // Only the entry of the message's own fields counts.
        }
    }
    if (entries.isEmpty()) {
        qCCritical(log::session).noquote()
            << QString::fromUtf8("%1 发来的朋友圈纪元密钥格式无法识别，已丢弃").arg(sender.shortHex());
        // This co_return is also what makes the function a coroutine, since its body awaits
        // nothing.
        co_return;
    }
    quint32 highest = 0;
    for (const Entry& entry : entries) {
        // Serves the log line below and has no influence on what is stored.
        highest = std::max(highest, entry.epochId);
        // An entry that is not strict Base64 of 32 bytes is skipped by itself, and the others are
        // still stored.
        const std::optional<QByteArray> key = base64::decodeStrict(entry.mek);
        if (!key || key->size() != epochKeyBytes)
            continue;
        try {
            // The key stored first for an author and epoch stays.
            m_store.insertMomentEpochKeyIfAbsent({sender, qint64(entry.epochId), *key, entry.validFrom, receivedAt});
        } catch (const std::exception&) {
        }
    }
    post();
    qCInfo(log::session).noquote() << QString::fromUtf8("收到 %1 的朋友圈纪元密钥 %2").arg(sender.shortHex()).arg(highest);
}

} // namespace tessarin
