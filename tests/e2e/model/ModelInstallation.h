#pragma once

// Installations of the application model against the in-process reference server, for the
// end-to-end tests of model features: a registered account, and another device of it.

#include "Platform/Keychain/MemoryKeychainBackend.h"
#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Model/ChatSessionEngine.h"
#include "TessarinCore/Crypto/LocalDatabaseKey.h"
#include "TessarinCore/KeyStore/KeyStore.h"
#include "TessarinKit/API/APIClient.h"
#include "TessarinStorage/ChatStore/ChatStore.h"
#include "tests/e2e/AddedDevice.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/support/RunTask.h"
#include "tests/support/TempFolder.h"

#include <QDir>
#include <QThreadPool>

#include <algorithm>

#include <gtest/gtest.h>

namespace tessarin::test {

// Which users' pictures the model told the avatar cache to drop.
class AvatarCacheRecord final : public ProfileAvatarCache {
public:
    QCoro::Task<void> setDirectory(QString) override { co_return; }
    QCoro::Task<void> invalidate(QList<UserID> users) override
    {
        invalidated.append(users);
        co_return;
    }
    QList<UserID> invalidated;
};

struct ModelInstallation {
    TempFolder folder;
    std::shared_ptr<MemoryKeychainBackend> keychain = std::make_shared<MemoryKeychainBackend>();
    std::shared_ptr<MemoryPreferences> preferences = std::make_shared<MemoryPreferences>();
    std::shared_ptr<AvatarCacheRecord> avatars = std::make_shared<AvatarCacheRecord>();
    std::unique_ptr<AppModel> model;
    // When set, the model's own waits (banners, typing) run on this clock while the session keeps
    // the system's.
    std::shared_ptr<SessionClock> modelClock;
    // When set, the call coordinator's engines, clock and sounds.
    std::function<CallCoordinator::Dependencies(std::shared_ptr<CallSignalChannel>)> callDependencies;

    UserID id() const { return model->identity()->userID; }

    // Builds the model over this folder and keychain and starts it.
    void start(const QString& server)
    {
        AppModelEnvironment environment;
        environment.dataRoot = folder.path();
        environment.keychain = keychain;
        environment.preferences = preferences;
        environment.avatarCache = avatars;
        environment.networkMonitor = new ManualNetworkPathMonitor;
        environment.callDependencies = callDependencies;
        if (modelClock) {
            environment.clock = modelClock;
            environment.sessionFactory = ChatSessionEngine::factory(std::make_shared<SystemClock>());
        }
        model = std::make_unique<AppModel>(QUrl(server), environment);
        runTask(model->start());
    }
    // Ends the model as the application does on quit; the folder and keychain stay for a restart.
    void close()
    {
        if (model)
            runTask(model->prepareForTermination());
        model.reset();
    }
    bool windowHas(const QString& body) const
    {
        return std::any_of(model->messages().begin(), model->messages().end(),
                           [&](const MessageRecord& m) { return m.body == body; });
    }
    std::optional<ConversationRecord> conversation(const ConversationID& id) const
    {
        for (const ConversationRecord& c : model->conversations())
            if (c.convID == id)
                return c;
        return std::nullopt;
    }
    void waitConnected()
    {
        ASSERT_EQ(model->phase(), AppPhase::ready());
        ASSERT_TRUE(waitUntil([&] { return model->connection() == ChatConnectionState::connected(); }, 30000));
    }
    void registerAccount(const QString& server, const QString& name)
    {
        start(server);
        runTask(model->registerAccount(QStringLiteral("invite"), name));
        waitConnected();
    }
    // Another device of `owner`'s account, as the device-link flow leaves it (keys in its
    // keychain, its account row), then restored by its own model.
    void addAsSecondDevice(ModelInstallation& owner, const QString& server)
    {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const LocalIdentity identity = registerAddedDevice(*owner.model->identity(), owner.model->api(), now);
        {
            KeyStore keys(keychain, owner.model->keychainService());
            runTask(identity.save(keys));
            runTask(keys.savePrekeyIndex(QList<std::uint32_t>{0}, identity.deviceID));
        }
        const QString data = QDir(folder.path()).filePath(QStringLiteral("Tessarin") + AppModel::instanceSuffix());
        QDir().mkpath(data);
        {
            ChatStore store(QDir(data).filePath(QStringLiteral("chat.db")));
            store.open(LocalDatabaseKey::sqlcipherKeyHex(identity.adk.bytes()));
            store.saveAccount(AccountRecord::make(identity.userID, identity.username, identity.deviceID, server,
                                                  now.toMSecsSinceEpoch()));
        }
        start(server);
        waitConnected();
    }

    ~ModelInstallation()
    {
        close();
        QThreadPool::globalInstance()->waitForDone();
    }
};

} // namespace tessarin::test
