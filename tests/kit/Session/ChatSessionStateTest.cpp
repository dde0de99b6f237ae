/*
 * Drives a ChatSession over a temporary database and an in-memory keychain, with no server and no
 * account, and checks what it reports in that state. The first test follows one event stream
 * through overflow, shutdown and replacement by a fresh stream. The second checks the download
 * settings and how account-bound calls end before registration. The last calls the static rules
 * for recalling a message and for reading platform names, which need no session.
 */
#include "TessarinKit/Session/ChatSession.h"

#include "Platform/Keychain/MemoryKeychainBackend.h"
#include "TessarinCore/KeyStore/KeyStore.h"
#include "TessarinKit/API/APIClient.h"
#include "TessarinStorage/ChatStore/ChatStore.h"
#include "tests/support/RunTask.h"
#include "tests/support/TempFolder.h"

#include <QTimer>

#include <gtest/gtest.h>

namespace tessarin {
namespace {

// Member order matters: the session is built from the api, store and keys above it, so it is
// constructed last and destroyed first. The folder comes before the store, whose path lies inside
// it.
struct ChatSessionStateTest : ::testing::Test {
    test::TempFolder folder;
    APIClient api{APIClient::Configuration{QUrl(QStringLiteral("http://127.0.0.1:9")), 5}};
    ChatStore store{folder.filePath(QStringLiteral("chat.db"))};
    KeyStore keys{std::make_shared<MemoryKeychainBackend>(), QStringLiteral("test.keys")};
    ChatSession session{api, store, keys, AttachmentVault(folder.filePath(QStringLiteral("Attachments"))),
                        Proto::Platform::macOS};
};

TEST_F(ChatSessionStateTest, EventStreamKeepsTheNewestUndeliveredEvents)
{
    const auto stream = session.events();
    EXPECT_EQ(session.events(), stream);
    // The stream drops its oldest entries when full. After 600 events numbered 0 to 599 the first
    // one left is 88, so 600 - 88 = 512 were kept.
    for (int i = 0; i < 600; ++i)
        stream->yield(SessionEvents::Error{QString::number(i)});
    EXPECT_EQ(stream->pendingCount(), SessionEventStream::capacity);
    EXPECT_EQ(std::get<SessionEvents::Error>(*stream->takeNext()).text, QStringLiteral("88"));

    test::runTask(session.shutdown());
    EXPECT_TRUE(stream->isFinished());
    // A finished stream ignores further events. The count stays one below capacity because
    // takeNext() above removed one entry, so there would have been room for this one.
    stream->yield(SessionEvents::MomentsChanged{});
    EXPECT_EQ(stream->pendingCount(), SessionEventStream::capacity - 1);
    // Asking again after a shutdown must give a new, open stream, since a reader of the finished
    // one would get nothing new.
    const auto fresh = session.events();
    EXPECT_NE(fresh, stream);
    EXPECT_FALSE(fresh->isFinished());
    EXPECT_EQ(fresh->pendingCount(), 0u);

    // A reader waiting on the stream sees a later event, then the end.
    QTimer::singleShot(0, [fresh] {
        // Both calls run in the same turn of the event loop, so the end must not overtake or
        // discard the event queued before it.
        fresh->yield(SessionEvents::PrekeysRotated{});
        fresh->finish();
    });
    EXPECT_TRUE(std::holds_alternative<SessionEvents::PrekeysRotated>(*test::runTask(fresh->next())));
    EXPECT_FALSE(test::runTask(fresh->next()).has_value());
}

TEST_F(ChatSessionStateTest, SettingsAndAccessorsWithoutAnAccount)
{
    EXPECT_FALSE(session.currentIdentity().has_value());
    // A negative size limit is clamped to 0, while std::nullopt below stays empty. Zero and "no
    // value" are therefore different settings.
    session.setAutomaticDownloads(true, -5, false);
    EXPECT_EQ(session.automaticFileMaximumBytes(), 0);
    EXPECT_FALSE(session.automaticViewedDownloads());
    session.setAutomaticDownloads(false, std::nullopt, true);
    EXPECT_FALSE(session.automaticFileMaximumBytes().has_value());
    EXPECT_FALSE(session.automaticFileDownloads());

    EXPECT_EQ(RecallError::notRecallable().description(), QStringLiteral("超过 2 分钟的消息不能撤回"));
    // The task is taken by value and moved into runTask(), which rethrows the exception that the
    // coroutine ended with.
    auto expectNotRegistered = [](QCoro::Task<void> task) {
        try {
            test::runTask(std::move(task));
            ADD_FAILURE() << "ran without an account";
        } catch (const SessionError& error) {
            EXPECT_EQ(error.kind(), SessionError::Kind::notRegistered);
        }
    };
    expectNotRegistered(session.login());
    expectNotRegistered(session.connect());
    // Unlike login() and connect(), restore() reports a missing account by returning false, and it
    // must leave the database closed.
    EXPECT_FALSE(test::runTask(session.restore()));
    EXPECT_FALSE(store.isOpen());
    test::runTask(session.reconnectNow());
    EXPECT_TRUE(test::runTask(session.ownOtherDevices()).isEmpty());
}

TEST(ChatSessionRulesTest, RecallWindowAndPlatformNames)
{
    MessageRecord record;
    record.outgoing = true;
    record.state = MessageState::sent;
    record.sentAt = 1'000'000;
    struct Case {
        qint64 now;
        MessageState state;
        bool recallable;
    };
    // The window is 120000 ms after sentAt, with its end included: 1120000 is accepted and 1120001
    // refused. A clock 1 ms before sentAt is refused too, as are pending and failed messages
    // inside the window.
    const Case cases[] = {
        {1'000'000 + 120'000, MessageState::sent, true},
        {1'000'000 + 120'001, MessageState::sent, false},
        {1'000'000 - 1, MessageState::delivered, false},
        {1'000'000 + 5'000, MessageState::delivered, true},
        {1'000'000 + 5'000, MessageState::pending, false},
        {1'000'000 + 5'000, MessageState::failed, false},
    };
    for (const Case& c : cases) {
        record.state = c.state;
        EXPECT_EQ(ChatSession::isRecallable(record, c.now), c.recallable) << c.now;
    }
    // The loop leaves the state at failed, which would be refused by itself. Setting it back to
    // sent lets the recalled flag decide the result.
    record.state = MessageState::sent;
    record.recalled = true;
    EXPECT_FALSE(ChatSession::isRecallable(record, 1'000'000));

    EXPECT_EQ(ChatSession::platformFromServerName(QStringLiteral("MacOS")), Proto::Platform::macOS);
    EXPECT_EQ(ChatSession::platformFromServerName(QStringLiteral("ios")), Proto::Platform::iOS);
    EXPECT_FALSE(ChatSession::platformFromServerName(QStringLiteral("linux")).has_value());
}

} // namespace
} // namespace tessarin
