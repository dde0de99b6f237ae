/*
 * Builds a complete client around a folder and a keychain that outlive its engine, so that a test
 * can stop and start it like a program. start() creates the key store, database, API client and
 * session in that order, and stop() ends the session's work before it drops them in reverse. Tests
 * follow the session through one event stream, which waitFor reads and thereby uses up.
 * addSecondDevice writes an account's keys and row straight into a new client, then lets it
 * restore and connect.
 */
#include "tests/e2e/SessionClient.h"

#include "TessarinCore/Crypto/LocalDatabaseKey.h"
#include "TessarinKit/Vault/AttachmentVault.h"
#include "tests/e2e/AddedDevice.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace tessarin::test {

SessionClient::SessionClient(QString url, ApiFactory factory)
    : serverURL(std::move(url))
    , apiFactory(std::move(factory))
{
    start();
}

SessionClient::~SessionClient()
{
    stop();
}

void SessionClient::start()
{
    // The session is built on references to the key store, store and API client, so these come
    // first. The clock is shared and not rebuilt, so a shift made by a test stays after a restart.
    keys = std::make_unique<KeyStore>(keychainFront ? keychainFront : std::shared_ptr<KeychainBackend>(keychain),
                                      QStringLiteral("test.keys"));
    store = std::make_unique<ChatStore>(folder.filePath(QStringLiteral("chat.db")));
    api = apiFactory ? apiFactory(QUrl(serverURL))
                     : std::make_unique<APIClient>(APIClient::Configuration{QUrl(serverURL), 20});
    session = std::make_unique<ChatSession>(*api, *store, *keys, AttachmentVault(folder.filePath(QStringLiteral("Attachments"))),
                                            Proto::Platform::macOS, clock);
    events = session->events();
}

void SessionClient::stop()
{
    // After a stop() the pointers are empty and a second call does nothing, as when the destructor
    // follows an explicit stop.
    if (session) {
        runTask(session->shutdown());
        // In-flight work still refers to the engine, its store, keys and API client; a step
        // that ends one piece of it may start the next.
        QSignalSpy idle(session.get(), &ChatSession::backgroundIdle);
        while (session->backgroundWork() > 0) {
            // The 20 seconds apply to each wait for the signal, not to the whole loop. A wait
            // without a signal is recorded as a failure, and the teardown still goes on.
            if (!idle.wait(20000)) {
                ADD_FAILURE() << "background work of the session did not end";
                break;
            }
        }
    }
    session.reset();
    events.reset();
    if (store)
        store->close();
    store.reset();
    api.reset();
    keys.reset();
}

void SessionClient::registerAccount(const QString& username)
{
    runTask(session->registerAccount(QStringLiteral("invite"), username, QUrl(serverURL)));
}

void SessionClient::connect()
{
    runTask(session->login());
    runTask(session->connect());
    waitConnected();
}

void SessionClient::waitConnected()
{
    waitFor<SessionEvents::ConnectionState>([](const SessionEvents::ConnectionState& e) { return ChatSession::isConnected(e.state); });
}

QCoro::Task<SessionEvent> SessionClient::nextMatching(std::function<bool(const SessionEvent&)> accept)
{
    // Its own share of the stream keeps it alive if stop() resets events during the wait. Events
    // that don't match are dropped, so a later wait can't find them.
    std::shared_ptr<SessionEventStream> stream = events;
    while (true) {
        std::optional<SessionEvent> event = co_await stream->next();
        if (!event)
            throw std::runtime_error("event stream ended");
        if (accept(*event))
            co_return *event;
    }
}

std::unique_ptr<SessionClient> addSecondDevice(SessionClient& owner)
{
    return addSecondDevice(*owner.session->currentIdentity(), *owner.api, owner.serverURL);
}

std::unique_ptr<SessionClient> addSecondDevice(const LocalIdentity& first, APIClient& ownerApi, const QString& serverURL)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const LocalIdentity identity = registerAddedDevice(first, ownerApi, now);

    auto device = std::make_unique<SessionClient>(serverURL);
    runTask(identity.save(*device->keys));
    runTask(device->keys->savePrekeyIndex(QList<std::uint32_t>{0}, identity.deviceID));
    // The store is opened here only to write the account row, with the key derived from the
    // account's adk, and closed again because restore() has to find the account by itself.
    device->store->open(LocalDatabaseKey::sqlcipherKeyHex(identity.adk.bytes()));
    device->store->saveAccount(AccountRecord::make(identity.userID, identity.username, identity.deviceID,
                                                   serverURL, now.toMSecsSinceEpoch()));
    device->store->close();
    EXPECT_TRUE(runTask(device->session->restore()));
    device->connect();
    return device;
}

} // namespace tessarin::test
