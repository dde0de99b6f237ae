// The receive pipeline keeps the main thread free: a burst's cryptography and its commits run
// on worker threads, and the event loop turns while the burst is received.

#include "TessarinKit/Session/ChatSession.h"

#include "Platform/Keychain/MemoryKeychainBackend.h"
#include "TessarinCore/KeyStore/KeyStore.h"
#include "TessarinKit/API/APIClient.h"
#include "TessarinStorage/ChatStore/ChatStore.h"
#include "tests/support/PinnedSender.h"
#include "tests/support/RunTask.h"
#include "tests/support/SealedText.h"
#include "tests/support/TempFolder.h"

#include <QTimer>

#include <gtest/gtest.h>

namespace tessarin {
namespace {

// Counts the turns of the event loop while it runs.
struct LoopTurns {
    LoopTurns()
    {
        timer.setInterval(0);
        QObject::connect(&timer, &QTimer::timeout, [this] { ++count; });
        timer.start();
    }
    QTimer timer;
    int count = 0;
};

// A recipient's session with the sender pinned, as registration and a first message leave it.
class ChatSessionReceiveTest : public ::testing::Test {
protected:
    ChatSessionReceiveTest()
    {
        test::installWithPinnedSender(keys, store, recipient, sender);
        session = std::make_unique<ChatSession>(api, store, keys,
                                                AttachmentVault(folder.filePath(QStringLiteral("Attachments"))),
                                                Proto::Platform::macOS);
        EXPECT_TRUE(test::runTask(session->restore()));
    }
    ~ChatSessionReceiveTest() override { test::runTask(session->shutdown()); }

    test::TempFolder folder;
    const LocalIdentity sender = LocalIdentity::generate(QStringLiteral("ann"));
    const LocalIdentity recipient = LocalIdentity::generate(QStringLiteral("bob"));
    KeyStore keys{std::make_shared<MemoryKeychainBackend>(), QStringLiteral("test.keys")};
    ChatStore store{folder.filePath(QStringLiteral("chat.db"))};
    APIClient api{APIClient::Configuration{QUrl(QStringLiteral("http://127.0.0.1:9")), 5}};
    std::unique_ptr<ChatSession> session;
};

TEST_F(ChatSessionReceiveTest, TheEventLoopTurnsWhileABurstIsReceivedAndEveryMessageIsStoredInOrder)
{
    QList<Frame::Deliver> burst;
    for (int i = 0; i < 64; ++i)
        burst.append(Frame::Deliver{i + 1, test::sealedText(sender, recipient, QString::number(i))});
    auto events = session->events();
    LoopTurns turns;
    test::runTask(session->receiveBatch(burst));
    EXPECT_GT(turns.count, 0);

    for (int i = 0; i < 64; ++i) {
        const auto event = events->takeNext();
        ASSERT_TRUE(event.has_value());
        EXPECT_EQ(std::get<SessionEvents::MessageReceived>(*event).record.body, QString::number(i));
    }
    EXPECT_EQ(store.counts().messages, 64);
}

// A long burst is written in several commits while it is taken in. A recall later in the burst
// reads what the texts before it wrote: one still committing, one still waiting, so both must
// be written before the recall looks. Announcements keep the deliveries' order across commits.
TEST_F(ChatSessionReceiveTest, ALaterRecallInALongBurstFindsTheTextsCommittedBeforeIt)
{
    constexpr int texts = 150;
    QList<Frame::Deliver> burst;
    std::vector<MessageID> ids;
    for (int i = 0; i < texts; ++i) {
        burst.append(Frame::Deliver{i + 1, test::sealedText(sender, recipient, QString::number(i))});
        ids.push_back(MessageHeader::parse(burst.back().envelope.hdr).messageID);
    }
    for (const int target : {10, 140})
        burst.append(Frame::Deliver{burst.size() + 1, test::sealedPayload(sender, recipient, MessagePayload::recall(ids[target]))});
    for (int i = texts; i < texts + 20; ++i)
        burst.append(Frame::Deliver{burst.size() + 1, test::sealedText(sender, recipient, QString::number(i))});
    auto events = session->events();
    test::runTask(session->receiveBatch(burst));

    QStringList announced;
    while (const auto event = events->takeNext()) {
        if (const auto* received = std::get_if<SessionEvents::MessageReceived>(&*event))
            announced.append(received->record.body.value_or(QString()));
    }
    QStringList expected;
    for (int i = 0; i < texts + 20; ++i)
        expected.append(QString::number(i));
    EXPECT_EQ(announced, expected);
    EXPECT_EQ(store.counts().messages, texts + 20);
    for (const int target : {10, 140})
        EXPECT_TRUE(store.fetchMessage(ids[size_t(target)])->recalled) << target;
    EXPECT_FALSE(store.fetchMessage(ids[11])->recalled);
}

} // namespace
} // namespace tessarin
