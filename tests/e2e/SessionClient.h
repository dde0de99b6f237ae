#pragma once

// One client of the end-to-end tests: its own data folder, in-memory keychain, database,
// API client and session engine, against the in-process reference server.

#include "Platform/Keychain/MemoryKeychainBackend.h"
#include "TessarinCore/KeyStore/KeyStore.h"
#include "TessarinKit/API/APIClient.h"
#include "TessarinKit/Session/ChatSession.h"
#include "TessarinStorage/ChatStore/ChatStore.h"
#include "tests/support/RunTask.h"
#include "tests/support/TempFolder.h"

#include <functional>
#include <memory>
#include <vector>

namespace tessarin::test {

// Wall time that a test can move forward; waits are real, so nothing here sleeps on it.
class ShiftedClock final : public SessionClock {
public:
    qint64 nowMillis() const override { return m_system.nowMillis() + m_shift; }
    QCoro::Task<bool> sleep(std::chrono::milliseconds duration, std::stop_token stop) override
    {
        started.push_back(duration);
        const bool full = co_await m_system.sleep(duration, std::move(stop));
        if (!full)
            cutShort.push_back(duration);
        co_return full;
    }
    void advance(std::chrono::milliseconds by) { m_shift += by.count(); }

    // The waits begun, and those ended early, in order.
    std::vector<std::chrono::milliseconds> started;
    std::vector<std::chrono::milliseconds> cutShort;

private:
    SystemClock m_system;
    qint64 m_shift = 0;
};

class SessionClient {
public:
    using ApiFactory = std::function<std::unique_ptr<APIClient>(const QUrl&)>;

    explicit SessionClient(QString serverURL, ApiFactory apiFactory = {});
    ~SessionClient();

    // Builds the engine objects over the same data folder and keychain.
    void start();
    // Shuts the engine down and drops every object but the folder and the keychain.
    void stop();
    void restart()
    {
        stop();
        start();
    }

    void registerAccount(const QString& username);
    // Logs in and connects, then waits until the connection is up.
    void connect();
    void waitConnected();

    // The next event of the given kind, skipping others; fails after the time-out.
    template <typename E>
    E waitFor(std::function<bool(const E&)> accept = {}, std::chrono::milliseconds timeout = std::chrono::seconds(15));
    // Whether an event of the kind is waiting now, without waiting.
    template <typename E>
    bool hasPending();

    UserID userID() const { return session->currentIdentity()->userID; }
    DeviceID deviceID() const { return session->currentIdentity()->deviceID; }

    QString serverURL;
    ApiFactory apiFactory;
    TempFolder folder;
    std::shared_ptr<MemoryKeychainBackend> keychain = std::make_shared<MemoryKeychainBackend>();
    // When set, the key store reaches `keychain` through it (from the next start()).
    std::shared_ptr<KeychainBackend> keychainFront;
    std::shared_ptr<ShiftedClock> clock = std::make_shared<ShiftedClock>();
    std::unique_ptr<KeyStore> keys;
    std::unique_ptr<ChatStore> store;
    std::unique_ptr<APIClient> api;
    std::unique_ptr<ChatSession> session;
    std::shared_ptr<SessionEventStream> events;

private:
    QCoro::Task<SessionEvent> nextMatching(std::function<bool(const SessionEvent&)> accept);
};

// A second device of `owner`'s account, added with the owner's signed certificate, as the
// device-link flow would leave it: keys in its keychain, its account row, logged in.
std::unique_ptr<SessionClient> addSecondDevice(SessionClient& owner);
// The same for an owner known by its identity and its signed-in API client (an application model).
std::unique_ptr<SessionClient> addSecondDevice(const LocalIdentity& owner, APIClient& ownerApi, const QString& serverURL);

template <typename E>
E SessionClient::waitFor(std::function<bool(const E&)> accept, std::chrono::milliseconds timeout)
{
    const SessionEvent event = runTask(nextMatching([accept](const SessionEvent& candidate) {
                                           const E* typed = std::get_if<E>(&candidate);
                                           return typed && (!accept || accept(*typed));
                                       }),
                                       timeout);
    return std::get<E>(event);
}

template <typename E>
bool SessionClient::hasPending()
{
    bool found = false;
    std::deque<SessionEvent> kept;
    while (auto event = events->takeNext()) {
        found = found || std::holds_alternative<E>(*event);
        kept.push_back(std::move(*event));
    }
    for (auto& event : kept)
        events->yield(std::move(event));
    return found;
}

} // namespace tessarin::test
