/*
 * Checks how chat messages become forwardable parts, and how those parts are then delivered to
 * several conversations. The preparation tests write messages and attachments into a real store
 * and vault inside a temporary folder, then compare what prepareParts returns or throws. The
 * delivery test uses neither: it hands the forwarder stub coroutines for sending and preparing,
 * and records each accepted send in a list. Both halves meet in the preparation error, whose text
 * must come out of prepareParts and of forward alike.
 */
#include "tests/chat/bubbles/BubbleTestSupport.h"
#include "tests/support/RunTask.h"
#include "tests/support/TempFolder.h"

#include "Tessarin/Chat/Forward/ForwardPreparationError.h"
#include "Tessarin/Chat/Forward/MessageForwarder.h"
#include "TessarinKit/Vault/AttachmentVault.h"
#include "TessarinStorage/ChatStore/ChatStore.h"

#include <QCoro/QCoroTimer>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace tessarin;
using namespace tessarin::test;

namespace {

const QString storeKey = QStringLiteral("2dd29ca851e7b56e4697b0e1f08507293d761a05ce4d1b628663f411a8086d99");

// A store and vault with one conversation, and messages with files on disk or missing.
class ForwardFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The store has to be open before the conversation is saved, and the conversation has to
        // be saved before a test adds messages carrying its id.
        store = std::make_unique<ChatStore>(folder.filePath(QStringLiteral("chat.db")));
        store->open(storeKey);
        vault = std::make_unique<AttachmentVault>(folder.filePath(QStringLiteral("Attachments")));
        conversation.convID = ConversationID::random();
        conversation.kind = ConversationKind::direct;
        conversation.peerUserID = UserID::random();
        store->saveConversation(conversation);
    }

    // Stores a message and returns the same record, so a test can pass it to prepareParts or alter
    // its own copy without touching the stored row.
    MessageRecord save(const QString& kind, std::optional<QString> body, qint64 sentAt,
                       std::optional<QByteArray> payload = std::nullopt)
    {
        MessageRecord m;
        m.msgID = MessageID::random();
        m.convID = conversation.convID;
        m.senderUserID = conversation.peerUserID.value();
        m.sentAt = sentAt;
        m.kind = kind;
        m.body = std::move(body);
        m.payload = std::move(payload);
        m.outgoing = true;
        store->insertOutgoingMessage(m, QString());
        return m;
    }

    // The blob number sets both the blob id and the file name, so attachments in one test need
    // different numbers unless they are meant to share a file. Position among a message's
    // attachments comes from idx, not from the order of calls.
    AttachmentRecord attach(const MessageRecord& m, int blob, qint64 idx, bool onDisk,
                            std::optional<QString> name = std::nullopt)
    {
        AttachmentRecord a;
        a.name = std::move(name);
        a.blobID = BlobID::fromHex(blobHex(blob));
        a.msgID = m.msgID;
        a.convID = m.convID;
        a.idx = idx;
        // The state is ready and a local path is set even when onDisk is false, so only the file's
        // absence from the vault marks such an attachment as unavailable.
        a.state = AttachmentState::ready;
        a.localPath = QStringLiteral("file-%1.bin").arg(blob);
        if (onDisk) {
            // The file object closes at the end of this block, which flushes the bytes before the
            // record is saved.
            QFile file(QDir(vault->root()).filePath(*a.localPath));
            file.open(QIODevice::WriteOnly);
            file.write("bytes");
        }
        store->saveAttachment(a);
        return a;
    }

    QUrl urlOf(int blob) const
    {
        // Must build the same name as attach does: blob 3 gives file-3.bin in both places.
        return QUrl::fromLocalFile(vault->url(QStringLiteral("file-%1.bin").arg(blob)));
    }

    // Declared first and so destroyed last: the store and vault, which use paths inside this
    // folder, are gone before it is.
    TempFolder folder;
    std::unique_ptr<ChatStore> store;
    std::unique_ptr<AttachmentVault> vault;
    ConversationRecord conversation;
};

// One accepted send, kept in call order so that the delivery test can check both part and target.
struct Sent {
    MessageForwardPart part;
    ConversationID target;
};

} // namespace

TEST_F(ForwardFixture, PartsFollowSendTimeThenIdAndTextComesBeforeItsAttachments)
{
    const MessageRecord later = save(QStringLiteral("text"), QStringLiteral("后"), 2000);
    const MessageRecord withFiles = save(QStringLiteral("file"), QStringLiteral("文件说明"), 1000);
    // Added in reverse, blob 2 with idx 1 before blob 1 with idx 0; the expected list has blob 1
    // first, so idx must decide.
    attach(withFiles, 2, 1, true);
    attach(withFiles, 1, 0, true);
    // Earliest of all at 500, yet it has no text and no attachment, so it adds nothing to the
    // expected list.
    const MessageRecord empty = save(QStringLiteral("text"), QString(), 500);
    MessagePayload voice;
    voice.t = MessagePayload::Kind::voice;
    MessagePayload::Attachment clip = attachment(blobHex(3));
    clip.durMs = 4200;
    // Base64 for the bytes 1, 2 and 3, which the expected Voice part carries in decoded form.
    clip.waveform = QStringLiteral("AQID");
    voice.att = QList<MessagePayload::Attachment>{clip};
    const MessageRecord spoken = save(QStringLiteral("voice"), std::nullopt, 3000, voice.encode());
    attach(spoken, 3, 0, true);
    // The space and the exclamation mark lie outside the base64 alphabet. The message is expected
    // to go out as a plain File rather than be dropped or stop the forward.
    clip.waveform = QStringLiteral("not base64!");
    voice.att = QList<MessagePayload::Attachment>{clip};
    const MessageRecord badWave = save(QStringLiteral("voice"), std::nullopt, 4000, voice.encode());
    attach(badWave, 4, 0, true);
    clip.blobId = blobHex(4);
    // This payload cannot be parsed, so it yields no duration or waveform; the attachment still
    // goes out as a File.
    const MessageRecord noDuration = save(QStringLiteral("voice"), std::nullopt, 5000, QByteArray("{not json"));
    attach(noDuration, 5, 0, true);
    // Only this copy is flagged, not the stored row. It shares its text with the original, and
    // that text is expected just once, so the flagged copy must add nothing.
    MessageRecord recalled = later;
    recalled.recalled = true;
    // A file message whose body is only the file's name sends no text of it.
    const MessageRecord named = save(QStringLiteral("file"), QStringLiteral("report.bin"), 6000);
    attach(named, 6, 0, true, QStringLiteral("report.bin"));

    // The send times arrive as 5000, 4000, 2000, 3000, 500, 1000, 2000, 6000, so the expected
    // order can only come from sorting.
    const QList<MessageForwardPart> parts = MessageForwarder::prepareParts(
        {noDuration, badWave, later, spoken, empty, withFiles, recalled, named}, *store, *vault);
    const QList<MessageForwardPart> expected{
        {MessageForwardPart::Text{QStringLiteral("文件说明")}},
        {MessageForwardPart::File{urlOf(1)}},
        {MessageForwardPart::File{urlOf(2)}},
        {MessageForwardPart::Text{QStringLiteral("后")}},
        {MessageForwardPart::Voice{urlOf(3), 4200, QByteArray("\x01\x02\x03")}},
        {MessageForwardPart::File{urlOf(4)}},
        {MessageForwardPart::File{urlOf(5)}},
        {MessageForwardPart::File{urlOf(6)}},
    };
    EXPECT_EQ(parts, expected);

    // Two messages at one moment go in the order of their ids.
    const MessageRecord a = save(QStringLiteral("text"), QStringLiteral("a"), 9000);
    const MessageRecord b = save(QStringLiteral("text"), QStringLiteral("b"), 9000);
    const QList<MessageForwardPart> tied = MessageForwarder::prepareParts({b, a}, *store, *vault);
    // Ids are random, so the expected winner is worked out on each run by comparing hex forms.
    const QString first = a.msgID.hex() < b.msgID.hex() ? QStringLiteral("a") : QStringLiteral("b");
    EXPECT_EQ(std::get<MessageForwardPart::Text>(tied.first().content).text, first);
}

TEST_F(ForwardFixture, AnAttachmentWithoutALocalCopyStopsTheForwardBeforeAnythingIsSent)
{
    const MessageRecord m = save(QStringLiteral("file"), QStringLiteral("x"), 1000);
    attach(m, 1, 0, false);
    try {
        MessageForwarder::prepareParts({m}, *store, *vault);
        // FAIL records the failure and returns rather than throwing, so the catch below cannot
        // swallow it.
        FAIL() << "a missing file was forwarded";
    } catch (const ForwardPreparationError& error) {
        EXPECT_EQ(error.kind(), ForwardPreparationError::Kind::attachmentUnavailable);
        EXPECT_EQ(error.description(), QStringLiteral("存在尚未下载的附件，无法转发。"));
    }
}

TEST(MessageForwarderTest, TargetsGoInIdOrderAndARetrySkipsTheTargetsAlreadyServed)
{
    QList<ConversationID> targets;
    for (int i = 0; i < 3; ++i)
        targets.append(ConversationID::random());
    // After sorting, targets[i] is the i-th conversation the forwarder should serve, which lets
    // the checks below use plain indexes.
    std::sort(targets.begin(), targets.end(), [](auto& x, auto& y) { return x.hex() < y.hex(); });
    const QList<MessageForwardPart> parts{{MessageForwardPart::Text{QStringLiteral("一")}},
                                          {MessageForwardPart::File{QUrl::fromLocalFile(QStringLiteral("/f"))}}};
    QList<Sent> sent;
    bool failSecond = true;
    MessageForwarder forwarder(
        nullptr,
        [&](MessageForwardPart part, ConversationID target) -> QCoro::Task<void> {
            // Suspends through the event loop even at zero delay, so the refusal is thrown from a
            // resumed coroutine and not during the initial call.
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
            if (failSecond && target == targets[1])
                throw std::runtime_error("refused");
            // Reached only when the send is not refused, so the list holds successful sends alone.
            sent.append({part, target});
        },
        [&](QList<MessageRecord>) -> QCoro::Task<QList<MessageForwardPart>> { co_return parts; });

    // A QSet has no dependable iteration order, so the forwarder has to impose the id order
    // itself.
    const QSet<ConversationID> chosen{targets[2], targets[0], targets[1]};
    EXPECT_EQ(runTask(forwarder.forward({}, chosen)), QStringLiteral("发送失败"));
    // Two parts reach targets[0], then the first part for targets[1] is refused. Going on to
    // targets[2] would have made the count four.
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].target, targets[0]);
    EXPECT_EQ(sent[1].target, targets[0]);

    failSecond = false;
    // Clears only the test's log. The same forwarder is used again because it is what remembers
    // that targets[0] was served.
    sent.clear();
    EXPECT_EQ(runTask(forwarder.forward({}, chosen)), std::nullopt);
    // Two remaining targets times two parts gives four: indexes 0 and 1 belong to targets[1], 2
    // and 3 to targets[2].
    ASSERT_EQ(sent.size(), 4);
    EXPECT_EQ(sent[0].target, targets[1]);
    EXPECT_EQ(sent[0].part, parts[0]);
    EXPECT_EQ(sent[3].target, targets[2]);
    EXPECT_EQ(sent[3].part, parts[1]);

    // The send callback is empty because a failed preparation must end the forward before any
    // send. The error's own description is expected back, not the general send failure text.
    MessageForwarder unavailable(nullptr, {}, [](QList<MessageRecord>) -> QCoro::Task<QList<MessageForwardPart>> {
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        throw ForwardPreparationError(ForwardPreparationError::Kind::attachmentUnavailable);
    });
    EXPECT_EQ(runTask(unavailable.forward({}, chosen)), QStringLiteral("存在尚未下载的附件，无法转发。"));
}
