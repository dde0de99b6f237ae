// Signing out of an account on one device: the last device needs a confirmation, a wipe keeps
// favorites only, keeping the history leaves only the owner record in the keychain, and a
// device that only the server calls gone is asked about before its keys go.

#include "TessarinCore/Crypto/LocalDatabaseKey.h"
#include "TessarinKit/DeviceLink/LocalDataService.h"
#include "TessarinKit/DeviceLink/DeviceLinkService.h"
#include "TessarinKit/Session/SessionError.h"
#include "tests/e2e/ServerFixture.h"

#include <gtest/gtest.h>

#include <limits>

namespace tessarin::test {

namespace {
using Options = LocalDataService::LogoutOptions;
using LogoutError = LocalDataService::LogoutError;

// The keychain items still held, by account name.
QStringList keychainItems(SessionClient& client)
{
    QStringList held;
    for (const QString& account : {KeyStore::Account::adk, KeyStore::Account::identitySig, KeyStore::Account::previousOwner}) {
        if (runTask(client.keys->loadIfPresent(account)))
            held.append(account);
    }
    return held;
}

FavoriteRecord textFavorite()
{
    FavoriteRecord favorite;
    favorite.favID = SyncItemID::random();
    favorite.kind = FavoriteKind::text;
    favorite.body = QStringLiteral("记住这句话");
    favorite.createdAt = 1;
    favorite.updatedAt = 1;
    return favorite;
}

// Why a sign-out that asks nothing was refused; none when it went through.
std::optional<LogoutError::Kind> refusalOfLogout(SessionClient& client)
{
    try {
        runTask(client.session->localData().logout(Options{false, false}));
    } catch (const LogoutError& error) {
        return error.kind();
    }
    return std::nullopt;
}

// The client's store opened again with its account key, after the session closed it.
std::unique_ptr<ChatStore> reopened(SessionClient& client, const LocalIdentity& identity)
{
    auto store = std::make_unique<ChatStore>(client.store->path());
    store->open(LocalDatabaseKey::sqlcipherKeyHex(identity.adk.bytes()));
    return store;
}
} // namespace

class LogoutEndToEndTest : public ServerFixture {};

// A message to an account that was deregistered, or that the server does not know, fails as
// such: not as a lost send to retry, and not as "sent" because the sender's other device got a copy.
TEST_F(LogoutEndToEndTest, AMessageToAnAccountThatIsGoneFailsAsGone)
{
    auto ann = client(QStringLiteral("ann"));
    auto annLaptop = addSecondDevice(*ann);
    auto bob = client(QStringLiteral("bob"));
    const UserID bobID = bob->userID();
    runTask(ann->session->sendText(bobID, QStringLiteral("hi")));
    runTask(bob->session->localData().logout(Options{false, true}));

    for (const UserID& gone : {bobID, UserID::random()}) {
        try {
            runTask(ann->session->sendText(gone, QStringLiteral("还在吗")));
            ADD_FAILURE() << "a message to a gone account went out";
        } catch (const SessionError& error) {
            EXPECT_EQ(error, SessionError::accountGone(gone));
        }
    }
}

TEST_F(LogoutEndToEndTest, TheLastDeviceNeedsAConfirmationAndIsThenWipedCompletely)
{
    auto ann = client(QStringLiteral("ann"));
    auto bob = client(QStringLiteral("bob"));
    runTask(ann->session->sendText(bob->userID(), QStringLiteral("hi")));
    ann->store->insertFavorite(textFavorite());

    try {
        runTask(ann->session->localData().logout(Options{true, false}));
        FAIL() << "the only device logged out without a confirmation";
    } catch (const LogoutError& error) {
        EXPECT_EQ(error.kind(), LogoutError::Kind::lastDevice);
        EXPECT_EQ(error.description(), QString::fromUtf8("这是账号下最后一台设备，退出将永久注销账号，聊天身份无法恢复。"));
    }
    EXPECT_TRUE(ann->session->hasConnection());
    EXPECT_TRUE(ann->session->currentIdentity());

    const LocalIdentity identity = *ann->session->currentIdentity();
    // Keeping the history has no effect on the last device.
    const auto result = runTask(ann->session->localData().logout(Options{true, true}));
    EXPECT_TRUE(result.deregistered);
    EXPECT_FALSE(ann->session->currentIdentity());
    EXPECT_FALSE(ann->store->isOpen());
    EXPECT_TRUE(keychainItems(*ann).isEmpty());
    EXPECT_FALSE(runTask(ann->session->localData().hasRetainedLocalData()));
    const auto store = reopened(*ann, identity);
    EXPECT_EQ(store->counts(), ChatStore::Counts{});
    EXPECT_TRUE(store->fetchFavorites(std::nullopt, 10).empty());
    EXPECT_FALSE(store->loadAccount());
}

TEST_F(LogoutEndToEndTest, WhatMustStillReachPeersGoesOutOnlyOnceTheLogoutGoesAheadAndBeforeTheDisconnect)
{
    auto ann = client(QStringLiteral("ann"));
    int runs = 0;
    bool connected = false;
    bool signedIn = false;
    Options options{false, false};
    options.beforeDisconnect = [&]() -> QCoro::Task<void> {
        ++runs;
        connected = ann->session->hasConnection();
        signedIn = ann->session->currentIdentity().has_value();
        co_return;
    };
    EXPECT_THROW(runTask(ann->session->localData().logout(options)), LogoutError);
    EXPECT_EQ(runs, 0) << "a refused logout ran it";

    options.confirmDeregister = true;
    runTask(ann->session->localData().logout(options));
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(connected);
    EXPECT_TRUE(signedIn);
}

TEST_F(LogoutEndToEndTest, AWipeOfOneOfTwoDevicesKeepsFavoritesAndRevokesTheDevice)
{
    auto ann = client(QStringLiteral("ann"));
    auto bob = client(QStringLiteral("bob"));
    auto laptop = addSecondDevice(*ann);
    runTask(ann->session->sendText(bob->userID(), QStringLiteral("hi")));
    ann->store->insertFavorite(textFavorite());
    const LocalIdentity identity = *ann->session->currentIdentity();

    const auto result = runTask(ann->session->localData().logout(Options{false, false}));
    EXPECT_FALSE(result.deregistered);
    EXPECT_TRUE(keychainItems(*ann).isEmpty());
    const auto devices = runTask(laptop->session->deviceLink().linkedDevices());
    ASSERT_EQ(devices.size(), 1);
    EXPECT_EQ(devices.first().deviceID, laptop->deviceID());

    const auto store = reopened(*ann, identity);
    EXPECT_EQ(store->counts().messages, 0);
    EXPECT_GE(store->counts().conversations, 1);
    EXPECT_EQ(store->fetchFavorites(std::nullopt, 10).size(), 1u);
    EXPECT_FALSE(store->loadAccount());
}

TEST_F(LogoutEndToEndTest, KeepingTheHistoryLeavesTheMessagesAndTheOwnerRecordOnly)
{
    auto ann = client(QStringLiteral("ann"));
    auto bob = client(QStringLiteral("bob"));
    auto laptop = addSecondDevice(*ann);
    runTask(ann->session->sendText(bob->userID(), QStringLiteral("hi")));
    const LocalIdentity identity = *ann->session->currentIdentity();

    runTask(ann->session->localData().logout(Options{true, false}));
    EXPECT_EQ(keychainItems(*ann), QStringList{KeyStore::Account::previousOwner});
    EXPECT_TRUE(runTask(ann->session->localData().hasRetainedLocalData()));
    const auto store = reopened(*ann, identity);
    EXPECT_EQ(store->counts().messages, 1);
    EXPECT_FALSE(store->loadAccount());
}

TEST_F(LogoutEndToEndTest, WithoutTheServerNothingChangesAndSignedInDataCannotBeCleared)
{
    auto ann = client(QStringLiteral("ann"));
    // Down for every call: the sign-in's background check of the device list may ask after this.
    server.control()->failCalls(QStringLiteral("GET"), QStringLiteral("/v1/devices"), 503, QStringLiteral("down"),
                                std::numeric_limits<int>::max());
    try {
        runTask(ann->session->localData().logout(Options{false, true}));
        FAIL() << "logged out without the server";
    } catch (const LogoutError& error) {
        EXPECT_EQ(error.kind(), LogoutError::Kind::needsNetwork);
    }
    EXPECT_TRUE(ann->session->currentIdentity());
    EXPECT_TRUE(ann->session->hasConnection());

    EXPECT_THROW(runTask(ann->session->localData().clearLocalData()), LocalDataService::ClearLocalDataError);
    EXPECT_FALSE(keychainItems(*ann).isEmpty());
    EXPECT_TRUE(ann->store->isOpen());
}

// The server's word that this device is gone cannot be checked: forged, it would skip the
// last-device question and erase the only device's keys. Nothing changes until the user accepts.
TEST_F(LogoutEndToEndTest, AServerCallingTheOnlyDeviceGoneErasesNothingUntilTheUserAccepts)
{
    const struct {
        const char* label;
        bool loginRefused;
    } cases[] = {{"the device list refused after a fresh login", false}, {"the fresh login refused too", true}};
    for (const auto& c : cases) {
        auto ann = client(QStringLiteral("ann") + QString::number(int(c.loginRefused)));
        const int always = std::numeric_limits<int>::max();
        server.control()->failCalls(QStringLiteral("GET"), QStringLiteral("/v1/devices"), 401,
                                    QStringLiteral("unauthorized"), always);
        if (c.loginRefused)
            server.control()->failCalls(QStringLiteral("POST"), QStringLiteral("/v1/auth/verify"), 401,
                                        QStringLiteral("device_revoked"), always);
        EXPECT_EQ(refusalOfLogout(*ann), LogoutError::Kind::goneUnconfirmed) << c.label;
        EXPECT_TRUE(ann->session->currentIdentity()) << c.label;
        EXPECT_TRUE(keychainItems(*ann).contains(KeyStore::Account::adk)) << c.label;
        EXPECT_TRUE(ann->store->isOpen()) << c.label;
        // Without the forged answers the same sign-out finds the only device and asks that question.
        server.control()->clearFailures();
        EXPECT_EQ(refusalOfLogout(*ann), LogoutError::Kind::lastDevice) << c.label;
        EXPECT_TRUE(ann->session->currentIdentity()) << c.label;
    }
}

TEST_F(LogoutEndToEndTest, ARemovedDeviceSignsOutOnceTheUserAcceptsAndKeepsItsHistory)
{
    auto ann = client(QStringLiteral("ann"));
    auto bob = client(QStringLiteral("bob"));
    auto laptop = addSecondDevice(*ann);
    runTask(laptop->session->sendText(bob->userID(), QStringLiteral("hi")));
    runTask(ann->session->deviceLink().revokeDevice(laptop->deviceID()));

    EXPECT_THROW(runTask(laptop->session->localData().logout(Options{true, false})), LogoutError);
    EXPECT_TRUE(laptop->session->currentIdentity());
    const auto result = runTask(laptop->session->localData().logout(Options{true, false, true}));
    EXPECT_FALSE(result.deregistered);
    EXPECT_EQ(keychainItems(*laptop), QStringList{KeyStore::Account::previousOwner});
    EXPECT_TRUE(runTask(laptop->session->localData().hasRetainedLocalData()));
    EXPECT_EQ(runTask(ann->session->deviceLink().linkedDevices()).size(), 1);
}

} // namespace tessarin::test
