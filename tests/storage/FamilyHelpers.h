#pragma once

// Small helpers for the query-family tests: contacts, stored messages and observation values.

#include "tests/storage/StoreFixture.h"
#include "tests/support/RunTask.h"

#include <QDateTime>

#include <chrono>
#include <stdexcept>

namespace tessarin::test {

inline UserID storeContact(ChatStore& store, const QString& name = QStringLiteral("contact"))
{
    const UserID userID = UserID::random();
    store.pinContactIdentity(userID, name, QByteArray(32, 's'), QByteArray(32, 'd'), std::nullopt, std::nullopt,
                             QDateTime::fromMSecsSinceEpoch(1000, Qt::UTC));
    return userID;
}

// Many bare incoming messages written in one transaction, faster than one operation each;
// message i is sent at sentAt(i). Returns their ids in that order. The write lock is taken at
// BEGIN: the store's indexing thread may commit meanwhile, and a deferred transaction that finds
// the file changed when its first insert needs the lock fails at once instead of waiting.
template <typename SentAt>
std::vector<MessageID> insertBareMessages(Connection& db, const ConversationID& convID, int count, SentAt sentAt)
{
    std::vector<MessageID> ids;
    db.execute("BEGIN IMMEDIATE");
    for (int i = 0; i < count; ++i) {
        ids.push_back(MessageID::random());
        db.execute("INSERT INTO message(msgID, convID, senderUserID, senderDeviceID, sentAt, receivedAt, kind, state,"
                   " outgoing) VALUES(?, ?, ?, ?, ?, ?, 'text', 2, 0)",
                   ids.back(), convID, UserID::random(), DeviceID::random(), qint64(sentAt(i)), qint64(sentAt(i)));
    }
    db.execute("COMMIT");
    return ids;
}

// The next value the observation delivers; fails the test when none comes or it finished.
template <typename T>
T nextValue(ValueObservation<T>& observation)
{
    auto value = runTask(observation.next(), std::chrono::seconds(10));
    if (!value)
        throw std::runtime_error("observation finished without a value");
    return std::move(*value);
}

} // namespace tessarin::test
