#pragma once

#include "Platform/Keychain/MemoryKeychainBackend.h"
#include "Tessarin/Model/AppModel.h"
#include "tests/model/FakeSessionEngine.h"
#include "tests/model/ManualClock.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/support/RunTask.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <QThreadPool>

#include <memory>

namespace tessarin::test {

// What the model told the notification centre.
class RecordingNotifications final : public NotificationCenter {
public:
    ~RecordingNotifications() override; // in tests/model/fakes: compiled once, not in every test file
    QCoro::Task<void> requestAuthorization() override
    {
        ++authorizationRequests;
        if (whileAsking)
            whileAsking();
        co_return;
    }
    QCoro::Task<void> postMessageNotification(MessageRecord message, QString sender, QString conversation,
                                              bool suppress, bool hidePreview) override
    {
        posted.push_back({message, sender, conversation, suppress, hidePreview});
        co_return;
    }
    QCoro::Task<void> removeDelivered(QString conversationIDHex) override
    {
        removed.append(conversationIDHex);
        co_return;
    }
    QCoro::Task<void> removeDeliveredMessage(QString messageIDHex) override
    {
        removedMessages.append(messageIDHex);
        co_return;
    }
    QCoro::Task<void> setBadgeCount(qint64 count) override
    {
        badges.append(count);
        co_return;
    }
    QCoro::Task<void> clearAll() override
    {
        ++clearAllCalls;
        co_return;
    }
    void setOnOpenConversation(std::function<void(QString)> handler) override { onOpen = std::move(handler); }

    struct Posted {
        MessageRecord message;
        QString sender;
        QString conversation;
        bool suppress = false;
        bool hidePreview = false;
    };
    std::function<void()> whileAsking; // runs while the model waits for the permission
    int authorizationRequests = 0;
    int clearAllCalls = 0;
    std::vector<Posted> posted;
    QStringList removed;
    QStringList removedMessages;
    QList<qint64> badges;
    std::function<void(QString)> onOpen;
};

class ScriptedAuthenticator final : public DeviceAuthenticator {
public:
    ~ScriptedAuthenticator() override; // in tests/model/fakes: compiled once, not in every test file
    QCoro::Task<bool> authenticate(QString reason, std::stop_token stop) override
    {
        reasons.append(reason);
        lastStop = stop;
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        if (whilePrompting)
            whilePrompting();
        if (refusal)
            throw AuthenticationError(*refusal);
        co_return answer;
    }
    bool answer = true;
    std::optional<QString> refusal;
    // What happens elsewhere while the user is still typing.
    std::function<void()> whilePrompting;
    QStringList reasons;
    std::stop_token lastStop;
};

// What the model told the profile-picture cache.
class RecordingAvatarCache final : public ProfileAvatarCache {
public:
    ~RecordingAvatarCache() override; // in tests/model/fakes: compiled once, not in every test file
    QCoro::Task<void> setDirectory(QString directory) override
    {
        directories.append(directory);
        co_return;
    }
    QCoro::Task<void> invalidate(QList<UserID> users) override
    {
        invalidated.append(users);
        co_return;
    }
    QStringList directories;
    QList<QList<UserID>> invalidated;
};

// A model over the fake engine, a manual clock and recording services, in a private folder.
class ModelFixture : public ::testing::Test {
protected:
    void makeModel()
    {
        AppModelEnvironment environment;
        environment.dataRoot = folder.path();
        environment.keychain = keychain;
        environment.clock = clock;
        environment.momentsClock = momentsClock;
        environment.preferences = preferences;
        environment.authenticator = loginCheck ? loginCheck : authenticator;
        environment.notifications = notifications;
        environment.callDependencies = callDependencies;
        environment.avatarCache = avatarCache;
        monitor = new ManualNetworkPathMonitor;
        environment.networkMonitor = monitor;
        environment.sessionFactory = [this](APIClient&, ChatStore& store, KeyStore&, const AttachmentVault&) {
            auto engine = std::make_unique<FakeSessionEngine>(store);
            engine->storedIdentity = storedIdentity;
            engine->previousAccountData = previousAccountData;
            engine->clockMillis = [c = clock] { return c->nowMillis(); };
            engine->callChannel = callChannel;
            fake = engine.get();
            return engine;
        };
        model = std::make_unique<AppModel>(QUrl(QStringLiteral("http://127.0.0.1:9")), environment);
    }

    void TearDown() override
    {
        if (model)
            runTask(model->prepareForTermination());
        model.reset();
        // Pool threads that ran store work end now, not while the process exits: OpenSSL frees
        // their per-thread state only from a thread that ends before the exit.
        QThreadPool::globalInstance()->waitForDone();
    }

    // Registers through the model and waits for the connection attempt to finish.
    void registerReady()
    {
        runTask(model->registerAccount(QStringLiteral("invite"), QStringLiteral("ann")));
        ASSERT_EQ(model->phase(), AppPhase::ready());
        ASSERT_TRUE(waitUntil([&] { return !model->connectionAttempt(); }));
    }

    TempFolder folder;
    std::shared_ptr<MemoryKeychainBackend> keychain = std::make_shared<MemoryKeychainBackend>();
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    // The moments poll waits on its own clock, so a test counting the model's sleeps sees only its own.
    std::shared_ptr<ManualClock> momentsClock = std::make_shared<ManualClock>();
    std::shared_ptr<MemoryPreferences> preferences = std::make_shared<MemoryPreferences>();
    std::shared_ptr<ScriptedAuthenticator> authenticator = std::make_shared<ScriptedAuthenticator>();
    // Unlocks in place of `authenticator` where set (a real login check).
    std::shared_ptr<DeviceAuthenticator> loginCheck;
    std::shared_ptr<RecordingNotifications> notifications = std::make_shared<RecordingNotifications>();
    std::shared_ptr<RecordingAvatarCache> avatarCache = std::make_shared<RecordingAvatarCache>();
    // The call coordinator's surroundings; empty: production engines and no signal channel, for
    // tests that make no call (CallingModelFixture fills them with fakes).
    std::function<CallCoordinator::Dependencies(std::shared_ptr<CallSignalChannel>)> callDependencies;
    std::shared_ptr<CallSignalChannel> callChannel;
    std::optional<LocalIdentity> storedIdentity;
    bool previousAccountData = false;
    ManualNetworkPathMonitor* monitor = nullptr;
    FakeSessionEngine* fake = nullptr;
    std::unique_ptr<AppModel> model;
};

} // namespace tessarin::test
