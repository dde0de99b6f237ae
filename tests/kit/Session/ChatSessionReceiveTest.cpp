// The receive pipeline keeps the main thread free: a burst's cryptography and its commits run
// on worker threads, and the event loop turns while the burst is received.

#include "TessarinKit/Session/ChatSession.h"
#include "TessarinKit/Session/ReceiveBatch.h"

#include "Platform/Keychain/MemoryKeychainBackend.h"
#include "TessarinCore/KeyStore/KeyStore.h"
#include "TessarinCore/Crypto/Conversation.h"
#include "TessarinKit/API/APIClient.h"
#include "TessarinStorage/ChatStore/ChatStore.h"
#include "tests/support/PinnedSender.h"
#include "tests/support/RunTask.h"
#include "tests/support/SealedText.h"
#include "tests/support/TempFolder.h"

#include <QTimer>

#include <cstdint>
#include <functional>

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
    std::vector<MessageID> recalled;
    const ConversationID conversation = Conversation::directID(sender.userID, recipient.userID);
    while (const auto event = events->takeNext()) {
        if (const auto* received = std::get_if<SessionEvents::MessageReceived>(&*event))
            announced.append(received->record.body.value_or(QString()));
        if (const auto* recall = std::get_if<SessionEvents::MessageRecalled>(&*event)) {
            EXPECT_EQ(recall->conversationID, conversation);
            recalled.push_back(recall->messageID);
        }
    }
    EXPECT_EQ(recalled, (std::vector<MessageID>{ids[10], ids[140]})) << "each recall is announced";
    QStringList expected;
    for (int i = 0; i < texts + 20; ++i)
        expected.append(QString::number(i));
    EXPECT_EQ(announced, expected);
    EXPECT_EQ(store.counts().messages, texts + 20);
    for (const int target : {10, 140})
        EXPECT_TRUE(store.fetchMessage(ids[size_t(target)])->recalled) << target;
    EXPECT_FALSE(store.fetchMessage(ids[11])->recalled);
}

// What receiving reads of the store in one go: a cleared conversation keeps what it was cleared
// through out, a stored message is not taken in again, and a device the sender's directory does
// not list is not taken in (the directory cannot be reached here).
TEST_F(ChatSessionReceiveTest, ClearedStoredAndUnlistedDeliveriesAreNotTakenIn)
{
    QList<Frame::Deliver> first;
    for (int i = 1; i <= 3; ++i)
        first.append(Frame::Deliver{i, test::sealedText(sender, recipient, QStringLiteral("before %1").arg(i))});
    test::runTask(session->receiveBatch(first));
    const ConversationID conversation = Conversation::directID(sender.userID, recipient.userID);
    store.clearConversation(conversation);

    LocalIdentity otherDevice = sender;
    otherDevice.deviceID = DeviceID::random();
    const Envelope kept = test::sealedText(sender, recipient, QStringLiteral("kept"));
    const QList<Frame::Deliver> second{
        {first.at(1).envID, first.at(1).envelope},                                  // cleared through it
        {2, test::sealedText(sender, recipient, QStringLiteral("late, cleared"))}, // new, at the watermark
        {4, kept},
        {5, kept},                                                                  // the same message again
        {6, test::sealedText(otherDevice, recipient, QStringLiteral("unlisted device"))},
    };
    auto events = session->events();
    test::runTask(session->receiveBatch(second));
    test::runTask(session->receiveBatch(QList<Frame::Deliver>{Frame::Deliver{7, kept}})); // stored by now

    QStringList announced;
    while (const auto event = events->takeNext()) {
        if (const auto* received = std::get_if<SessionEvents::MessageReceived>(&*event))
            announced.append(received->record.body.value_or(QString()));
    }
    EXPECT_EQ(announced, QStringList{QStringLiteral("kept")});
    QStringList stored;
    for (const MessageRecord& message : store.fetchMessagesBefore(conversation, std::nullopt, 10))
        stored.append(message.body.value_or(QString()));
    EXPECT_EQ(stored, QStringList{QStringLiteral("kept")});
}

// The store's checks read while a burst was opened ahead stand in for reading them again only
// for a plain message they all let in, while no pin or device list moved the generation.
TEST(ReceiveBatchChecksTest, ChecksReadAheadStandOnlyForAPlainMessageTheyAllLetInWithNothingRepinned)
{
    OpenedEnvelope clear;
    clear.checks.sender = ContactRecord{};
    clear.checks.senderDeviceListed = true;
    clear.checksGeneration = 7;
    clear.payload = MessagePayload::text(QStringLiteral("hi"));
    ASSERT_TRUE(ReceiveBatch::checksReadAheadHold(clear, 7));

    struct Case {
        const char* name;
        std::function<void(OpenedEnvelope&)> change;
        std::uint64_t generation = 7;
    };
    const std::vector<Case> cases{
        {"repinned since", [](OpenedEnvelope&) {}, 8},
        {"unknown sender", [](OpenedEnvelope& o) { o.checks.sender.reset(); }},
        {"device not listed", [](OpenedEnvelope& o) { o.checks.senderDeviceListed = false; }},
        {"stored already", [](OpenedEnvelope& o) { o.checks.messageStored = true; }},
        {"cleared through", [](OpenedEnvelope& o) { o.checks.envelopeCleared = true; }},
        {"payload not decoded", [](OpenedEnvelope& o) { o.payload.reset(); }},
        {"a recall", [](OpenedEnvelope& o) { o.payload = MessagePayload::recall(MessageID::random()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenedEnvelope opened = clear;
        c.change(opened);
        EXPECT_FALSE(ReceiveBatch::checksReadAheadHold(opened, c.generation));
    }
}

} // namespace
} // namespace tessarin
