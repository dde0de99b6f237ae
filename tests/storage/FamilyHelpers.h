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
