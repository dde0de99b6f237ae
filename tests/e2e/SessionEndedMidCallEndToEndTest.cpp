// A session that ends, as sign-out and quit end it, while one of its REST calls waits for its
// answer: the answer still comes to the call, and what the call resumes must not touch the
// session, its services or its store, which are gone.

#include "Platform/Keychain/MemoryKeychainBackend.h"
#include "tests/e2e/LogCapture.h"
#include "tests/e2e/ServerFixture.h"

#include "TessarinCore/Crypto/GroupChain.h"
#include "TessarinCore/Connection/Wakeup.h"
#include "TessarinCore/Crypto/GroupOp.h"
#include "TessarinCore/KeyStore/KeyStore.h"
#include "TessarinKit/DeviceLink/DeviceLinkService.h"
#include "TessarinKit/DeviceLink/LocalDataService.h"
#include "TessarinKit/Messaging/AttachmentService.h"
#include "TessarinKit/Messaging/GroupService.h"
#include "TessarinKit/Moments/MomentsEngine.h"
#include "TessarinKit/Profile/ProfileImageCodec.h"
#include "TessarinKit/Profile/ProfileService.h"
#include "TessarinKit/Sync/AccountSyncService.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

#include <functional>
#include <memory>
#include <utility>

#include <gtest/gtest.h>

namespace tessarin {
namespace {

using test::SessionClient;

class SessionEndedMidCallEndToEndTest : public test::ServerFixture {
protected:
    // A group of ann's with bob in it, on the server only: bob learns it when he reads the chain.
    ConversationID groupOf(SessionClient& ann, SessionClient& bob)
    {
        const ConversationID group = ConversationID::random();
        GroupOp created = GroupOp::after(GroupChain::State(group), ann.userID(), Proto::GroupOpType::create,
                                         GroupOp::encodeMembers({bob.userID()}), QDateTime::currentDateTimeUtc());
        created.sign(ann.session->currentIdentity()->ikSig);
        test::runTask(ann.api->appendGroupOp(group, 0, created.serialized()));
        return group;
    }

    // A call the server holds has arrived.
    bool arrived() const
    {
        for (const auto& request : server.control()->requestLog()) {
            if (server.control()->holdsAnswers(request.method, request.path))
                return true;
        }
        return false;
    }

    // Holds the answers of `method` on `path`, starts a step in `owner`'s session, ends that
    // session once the call has arrived and lets the answers go. With `refusedWith` the held
    // answer is that refusal, as a login that expired meanwhile is refused.
    void endMidCall(SessionClient& owner, const QString& method, const QString& path,
                    const std::function<QCoro::Task<void>()>& start, int refusedWith = 0)
    {
        server.control()->clearRequestLog();
        if (refusedWith != 0)
            server.control()->failCalls(method, path, refusedWith, QStringLiteral("unauthorized"));
        server.control()->holdAnswers(method, path);
        QCoro::Task<void> running = start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return arrived(); }, 15000));
        owner.stop();
        server.control()->releaseAnswers();
        // The call ends once its answer is read; its steps after the wait find no session.
        try {
            test::runTask(std::move(running));
        } catch (const test::TaskTimedOut&) {
            ADD_FAILURE() << "the call never ended";
        } catch (const std::exception&) {
        }
    }
};

// What a row starts in bob's session: bob is a member of `group`, wrote `post` and knows `peer`
// (ann); `own` is bob.
struct Scene {
    ConversationID group;
    PostID post;
    UserID peer;
    UserID own;
};

QCoro::Task<void> readChain(ChatSession& session, Scene scene)
{
    co_await session.groups().groupChainState(scene.group);
}

QCoro::Task<void> publish(ChatSession& session, Scene)
{
    co_await session.moments().publishMoment(QStringLiteral("late"), {}, {}, std::nullopt, std::nullopt, 1, {});
}

QCoro::Task<void> unlike(ChatSession& session, Scene scene)
{
    co_await session.moments().likeMoment(scene.post, false);
}

QCoro::Task<void> lookUp(ChatSession& session, Scene scene)
{
    co_await session.lookUpPeer(scene.peer);
}

QCoro::Task<void> sendText(ChatSession& session, Scene scene)
{
    co_await session.sendText(scene.peer, QStringLiteral("late"));
}

QCoro::Task<void> login(ChatSession& session, Scene)
{
    co_await session.login();
}

QCoro::Task<void> sendFile(ChatSession& session, Scene scene)
{
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("late.bin"));
    QFile out(file);
    out.open(QIODevice::WriteOnly);
    out.write(QByteArray(1000, 'x'));
    out.close();
    co_await session.attachments().sendFile(file, scene.peer, MessagePayload::Kind::file);
}

QCoro::Task<void> leaveGroup(ChatSession& session, Scene scene)
{
    co_await session.groups().leaveGroup(scene.group);
}

QCoro::Task<void> changeSettings(ChatSession& session, Scene)
{
    const AccountSettings unchanged;
    co_await session.accountSync().updateAccountSettings(unchanged);
}

QCoro::Task<void> changeAvatar(ChatSession& session, Scene)
{
    QImage image(ProfileImageCodec::avatarPixelSize, ProfileImageCodec::avatarPixelSize, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    co_await session.profile().updateAvatar(png);
}

QCoro::Task<void> listDevices(ChatSession& session, Scene)
{
    co_await session.deviceLink().linkedDevices();
}

QCoro::Task<void> signOut(ChatSession& session, Scene)
{
    LocalDataService::LogoutOptions options;
    options.confirmDeregister = true;
    co_await session.localData().logout(options);
}

// A step before the disconnect that ends quietly when it cannot finish, as a call's hang-up does.
QCoro::Task<void> lookUpQuietly(ChatSession* session, UserID peer)
{
    try {
        co_await session->lookUpPeer(peer);
    } catch (...) {
    }
}

QCoro::Task<void> signOutAfterAStep(ChatSession& session, Scene scene)
{
    LocalDataService::LogoutOptions options;
    options.confirmDeregister = true;
    ChatSession* owner = &session;
    const UserID peer = scene.peer;
    options.beforeDisconnect = [owner, peer] { return lookUpQuietly(owner, peer); };
    co_await session.localData().logout(options);
}

QString keysPath(const UserID& user)
{
    return QStringLiteral("/v1/keys/") + user.hex();
}

QString groupPath(const Scene& scene, const char* tail)
{
    return QStringLiteral("/v1/groups/") + scene.group.hex() + QString::fromLatin1(tail);
}

struct HeldCall {
    const char* name;
    const char* method;
    std::function<QString(const Scene&)> path;
    std::function<QCoro::Task<void>(ChatSession&, Scene)> start;
    // The status the held answer refuses the call with; 0: answered as the server answers it.
    int refusedWith = 0;
};

TEST_F(SessionEndedMidCallEndToEndTest, AnAnswerThatComesAfterTheSessionEndedTouchesNothingOfIt)
{
    const HeldCall calls[] = {
        {"the group chain read", "GET", [](const Scene& s) { return groupPath(s, "/ops"); }, readChain},
        {"the member list post after a chain read", "POST", [](const Scene& s) { return groupPath(s, "/members"); },
         readChain},
        {"a moment's publication", "POST", [](const Scene&) { return QStringLiteral("/v1/moments"); }, publish},
        {"an unlike", "DELETE", [](const Scene& s) { return QStringLiteral("/v1/moments/") + s.post.hex() + QStringLiteral("/like"); },
         unlike},
        {"a peer's directory read", "GET", [](const Scene& s) { return keysPath(s.peer); }, lookUp},
        {"a text's read of the sender's other devices", "GET", [](const Scene& s) { return keysPath(s.own); },
         sendText},
        {"a login's challenge, before its second request", "GET",
         [](const Scene&) { return QStringLiteral("/v1/auth/challenge"); }, login},
        {"a login's token", "POST", [](const Scene&) { return QStringLiteral("/v1/auth/verify"); }, login},
        {"an account sync push", "PUT", [](const Scene&) { return QStringLiteral("/v1/sync/*"); }, changeSettings},
        {"the sync hint's read of the own devices after a push", "GET", [](const Scene& s) { return keysPath(s.own); },
         changeSettings},
        {"a blob's start, before its chunks", "POST", [](const Scene&) { return QStringLiteral("/v1/blobs"); },
         changeAvatar},
        {"an avatar's upload", "POST", [](const Scene&) { return QStringLiteral("/v1/blobs/*"); }, changeAvatar},
        {"a chunk over the network manager, which goes with its client", "PUT",
         [](const Scene&) { return QStringLiteral("/v1/blobs/*"); }, changeAvatar},
        {"a file's upload start refused as the login expired", "POST",
         [](const Scene&) { return QStringLiteral("/v1/blobs"); }, sendFile, 401},
        {"a group op refused as the login expired", "POST", [](const Scene& s) { return groupPath(s, "/ops"); },
         leaveGroup, 401},
        {"the device list", "GET", [](const Scene&) { return QStringLiteral("/v1/devices"); }, listDevices},
        {"a sign-out's device check", "GET", [](const Scene&) { return QStringLiteral("/v1/devices"); }, signOut},
        {"a sign-out's revocation", "POST", [](const Scene&) { return QStringLiteral("/v1/devices/*"); }, signOut},
        {"a sign-out's step before it disconnects", "GET", [](const Scene& s) { return keysPath(s.peer); },
         signOutAfterAStep},
    };
    auto ann = client(QStringLiteral("ann"));
    int member = 0;
    for (const HeldCall& call : calls) {
        SCOPED_TRACE(call.name);
        auto bob = client(QStringLiteral("bob%1").arg(++member));
        Scene scene{groupOf(*ann, *bob), PostID(), ann->userID(), bob->userID()};
        scene.post = test::runTask(
            bob->session->moments().publishMoment(QStringLiteral("mine"), {}, {}, std::nullopt, std::nullopt, 1, {}));
        endMidCall(*bob, QString::fromLatin1(call.method), call.path(scene),
                   [&] { return call.start(*bob->session, scene); }, call.refusedWith);
    }
}

QCoro::Task<void> registerCarl(ChatSession& session, QString serverURL)
{
    co_await session.registerAccount(QStringLiteral("invite"), QStringLiteral("carl"), QUrl(serverURL));
}

QCoro::Task<void> offerLink(ChatSession& session, QString)
{
    co_await session.deviceLink().makeLinkOffer();
}

// The same for a session that is not signed in yet: it may end, as the window closes, while its
// registration or its first link request waits.
TEST_F(SessionEndedMidCallEndToEndTest, ASessionNotSignedInYetTouchesNothingOfItAfterItEnded)
{
    struct FirstCall {
        const char* name;
        const char* path;
        std::function<QCoro::Task<void>(ChatSession&, QString)> start;
    };
    const FirstCall calls[] = {
        {"a registration", "/v1/register", registerCarl},
        {"a link offer, before its second request", "/v1/link/sessions", offerLink},
    };
    for (const FirstCall& call : calls) {
        SCOPED_TRACE(call.name);
        auto newcomer = std::make_unique<SessionClient>(server.baseUrl());
        endMidCall(*newcomer, QStringLiteral("POST"), QString::fromLatin1(call.path),
                   [&] { return call.start(*newcomer->session, server.baseUrl()); });
    }
}

// Holds every thread of the shared pool until let go: work started meanwhile waits in its queue.
class PoolHold {
public:
    PoolHold()
    {
        for (int i = 0; i < m_threads; ++i)
            QThreadPool::globalInstance()->start([running = m_running, letGo = m_letGo] {
                running->release();
                letGo->acquire();
            });
        m_running->acquire(m_threads);
    }
    ~PoolHold() { letGo(); }
    PoolHold(const PoolHold&) = delete;
    PoolHold& operator=(const PoolHold&) = delete;
    void letGo() { m_letGo->release(m_threads - std::exchange(m_letGoCount, m_threads)); }

private:
    const int m_threads = QThreadPool::globalInstance()->maxThreadCount();
    int m_letGoCount = 0;
    std::shared_ptr<QSemaphore> m_running = std::make_shared<QSemaphore>();
    std::shared_ptr<QSemaphore> m_letGo = std::make_shared<QSemaphore>();
};

// Ends `owner`'s session while work of it waits for a thread of the held pool, as an owner that
// waits for the session's background work does: the pool goes on a moment later, meanwhile.
void endWaitingForTheSession(SessionClient& owner, PoolHold& hold)
{
    QTimer later;
    later.setSingleShot(true);
    QObject::connect(&later, &QTimer::timeout, [&hold] { hold.letGo(); });
    later.start(100);
    owner.stop();
    hold.letGo();
}

// The same for an owner that waits for the pool and then frees it all, as the window's model does.
void endWaitingForThePool(SessionClient& owner, PoolHold& hold)
{
    hold.letGo();
    QThreadPool::globalInstance()->waitForDone();
    owner.session.reset();
    owner.events.reset();
    owner.store.reset();
    owner.api.reset();
    owner.keys.reset();
}

void finishEnded(QCoro::Task<void> running)
{
    try {
        test::runTask(std::move(running));
    } catch (const test::TaskTimedOut&) {
        ADD_FAILURE() << "the step never ended";
    } catch (const std::exception&) {
    }
}

QCoro::Task<void> saveText(ChatSession& session, Scene scene)
{
    co_await session.saveOutgoingText(QStringLiteral("late"), scene.group);
}

QCoro::Task<void> writeOutbox(ChatSession& session, Scene scene)
{
    ChatSession::SendOptions options;
    options.peer = scene.peer;
    co_await session.send(MessagePayload::text(QStringLiteral("late"), std::nullopt, std::nullopt), scene.group, {},
                          options);
}

QCoro::Task<void> createConversation(ChatSession& session, Scene scene)
{
    co_await session.ensureConversation(scene.group, ConversationKind::direct, scene.peer);
}

// Store work that a step starts on a worker at once, before any other wait: the session ends
// while it waits for a thread, and its owner waits for the session's background work.
TEST_F(SessionEndedMidCallEndToEndTest, StoreWorkOnAWorkerEndsBeforeTheSessionsStoreGoes)
{
    struct Step {
        const char* name;
        std::function<QCoro::Task<void>(ChatSession&, Scene)> start;
    };
    const Step steps[] = {
        {"a text saved for sending", saveText},
        {"a message's outbox write", writeOutbox},
        {"a conversation's creation", createConversation},
    };
    auto ann = client(QStringLiteral("ann"));
    int account = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        auto bob = client(QStringLiteral("bob%1").arg(++account));
        const Scene scene{ConversationID::random(), PostID(), ann->userID(), bob->userID()};
        QCoro::Task<void> running;
        {
            PoolHold hold;
            running = step.start(*bob->session, scene);
            endWaitingForTheSession(*bob, hold);
        }
        finishEnded(std::move(running));
    }
}

QCoro::Task<void> signOutKeeping(ChatSession& session, bool keepHistory)
{
    LocalDataService::LogoutOptions options;
    options.confirmDeregister = true;
    options.preserveHistory = keepHistory;
    co_await session.localData().logout(options);
}

// A sign-out's clearing runs on workers that touch the store. The session ends while one of them
// waits for a thread: nothing of the clearing may touch the store or the session once they went.
TEST_F(SessionEndedMidCallEndToEndTest, AClearingStepOnAWorkerNeverTouchesTheStoreOfAnEndedSession)
{
    struct Case {
        const char* name;
        // A device that is not the account's last may keep its history: its keys go before its
        // account record, and no wipe runs.
        bool keepsHistory;
        std::function<void(SessionClient&, PoolHold&)> end;
    };
    const Case cases[] = {
        {"the first wipe, its owner waiting for the session's background work", false, endWaitingForTheSession},
        {"the first wipe, its owner waiting for the pool and then freeing it all", false, endWaitingForThePool},
        {"the account record's removal after the keys, its owner waiting for the pool and then freeing it all", true,
         endWaitingForThePool},
    };
    int account = 0;
    for (const Case& current : cases) {
        SCOPED_TRACE(current.name);
        auto bob = client(QStringLiteral("bob%1").arg(++account));
        const std::unique_ptr<SessionClient> other = current.keepsHistory ? test::addSecondDevice(*bob) : nullptr;
        const QString service = QStringLiteral("test.keys");
        const std::shared_ptr<MemoryKeychainBackend> keychain = bob->keychain;
        test::LogCapture log;
        const auto queued = [&] {
            if (current.keepsHistory)
                return !keychain->item(service, KeyStore::Account::identitySig)
                    && keychain->item(service, KeyStore::Account::previousOwner).has_value();
            return log.contains(QString::fromUtf8("清空本机聊天数据 deregistered=1"));
        };
        QCoro::Task<void> running;
        {
            PoolHold hold;
            running = signOutKeeping(*bob->session, current.keepsHistory);
            ASSERT_TRUE(QTest::qWaitFor(queued, 15000));
            current.end(*bob, hold);
        }
        finishEnded(std::move(running));
    }
}


// A keychain whose removals wait until let go, as a desktop keychain answers a moment later.
class SlowRemovals final : public KeychainBackend {
public:
    explicit SlowRemovals(std::shared_ptr<MemoryKeychainBackend> items) : m_items(std::move(items)) {}

    QCoro::Task<KeychainResult> read(QString service, QString account) override
    {
        return m_items->read(std::move(service), std::move(account));
    }
    QCoro::Task<KeychainResult> write(QString service, QString account, QByteArray data,
                                      KeychainAccessibility accessibility) override
    {
        return m_items->write(std::move(service), std::move(account), std::move(data), accessibility);
    }
    QCoro::Task<KeychainResult> remove(QString service, QString account) override
    {
        if (m_holding) {
            ++waiting;
            co_await m_letGo.wait();
            --waiting;
        }
        co_return co_await m_items->remove(std::move(service), std::move(account));
    }

    void hold() { m_holding = true; }
    void letGo()
    {
        m_holding = false;
        m_letGo.wakeAll();
    }
    int waiting = 0;

private:
    std::shared_ptr<MemoryKeychainBackend> m_items;
    bool m_holding = true;
    Wakeup m_letGo;
};

// A sign-out keeping the history of a device that is not the account's last, and then the
// clearing of that history, each ended while the keychain removes keys, as quitting ends them:
// their owner waits for the session's background work, and that is all of the step, or the
// record that keeps the history is never written (the next sign-in wipes the history) or stays
// after the history went.
TEST_F(SessionEndedMidCallEndToEndTest, AnOwnerWaitingForTheSessionWaitsForTheWholeClearing)
{
    auto bob = client(QStringLiteral("bob"));
    const std::unique_ptr<SessionClient> other = test::addSecondDevice(*bob);
    const auto slow = std::make_shared<SlowRemovals>(bob->keychain);
    bob->stop();
    bob->keychainFront = slow;
    bob->start();
    ASSERT_TRUE(test::runTask(bob->session->restore()));
    bob->connect();

    const QString service = QStringLiteral("test.keys");
    const auto owned = [&] { return bob->keychain->item(service, KeyStore::Account::previousOwner).has_value(); };
    struct Step {
        const char* name;
        std::function<QCoro::Task<void>(ChatSession&)> start;
        bool keepsOwner;
    };
    const Step steps[] = {
        {"the sign-out", [](ChatSession& session) { return signOutKeeping(session, true); }, true},
        {"the clearing of the history kept", [](ChatSession& session) { return session.localData().clearLocalData(); },
         false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        if (!bob->session)
            bob->start();
        slow->hold();
        QCoro::Task<void> running = step.start(*bob->session);
        ASSERT_TRUE(QTest::qWaitFor([&] { return slow->waiting > 0; }, 15000));
        QTimer later;
        later.setSingleShot(true);
        QObject::connect(&later, &QTimer::timeout, [&slow] { slow->letGo(); });
        later.start(100);
        bob->stop();
        if (slow->waiting > 0) {
            // The owner let the keys and the store go under the step: nothing of it may resume.
            later.stop();
            ADD_FAILURE() << "the owner did not wait for the step";
            return;
        }
        EXPECT_FALSE(bob->keychain->item(service, KeyStore::Account::identitySig));
        EXPECT_EQ(owned(), step.keepsOwner);
        finishEnded(std::move(running));
    }
}

} // namespace
} // namespace tessarin
