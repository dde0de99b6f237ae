// Forwarding through the forward window between three real models over the reference server.

#include "tests/chat/ChatInstallation.h"

#include "Tessarin/Chat/Forward/MessageForwardView.h"
#include "Tessarin/Model/AppModel.h"
#include "TessarinKit/Vault/AttachmentVault.h"
#include "TessarinStorage/ChatStore/ChatStore.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/support/RunTask.h"
#include "tests/support/TempFolder.h"

#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace tessarin::test {
namespace {

// Runs a forward from the selection of two messages to the bytes on the receivers' disks. SetUp
// makes Ann's chats with Bob and Cara and a group of all three, sends a text and a file to Bob,
// and keeps both records in chosen. The test hands chosen to the forward window, marks Cara's chat
// and the group as targets and sends. expectForwarded then reads each receiver's own store,
// downloads the file and compares it with document. That comparison goes through this helper,
// which gives an empty array for a file that cannot be opened, so a missing download fails it.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Ann holds a text and a file in her chat with Bob; Cara is her friend too, and the three share
// a group.
class ForwardEndToEndTest : public ChatPairTest {
protected:
    void SetUp() override
    {
        ChatPairTest::SetUp();
        // A failed ASSERT leaves only the function it stands in, so the base SetUp can fail and
        // still return here. Going on would use models that were never set up.
        if (HasFatalFailure())
            return;
        cara.open(server.baseUrl(), QStringLiteral("cara"));
        if (HasFatalFailure())
            return;
        const UserID caraID = cara.model->identity()->userID;
        ASSERT_TRUE(runTask(ann.model->addFriend(caraID.hex())));
        // addFriend can succeed before the chat is in Ann's list, so the lookup is polled; the
        // dereference below relies on it.
        ASSERT_TRUE(waitUntil([&] { return direct(ann, caraID).has_value(); }));
        toCara = *direct(ann, caraID);
        const std::optional<ConversationID> created =
            runTask(ann.model->createGroup(QStringLiteral("三人组"), {bob.model->identity()->userID, caraID}));
        ASSERT_TRUE(created) << ann.model->banner().value_or(AppBanner{}).text.toStdString();
        group = *created;
        // Both receivers must list the group before anything is forwarded, so that a later timeout
        // points at the forwarding and not at the group's creation.
        ASSERT_TRUE(waitUntil([&] { return known(bob, group) && known(cara, group); }, 30000));

        // sendText names no conversation, unlike sendAttachment below, so the chat with Bob has to
        // be selected first.
        ann.model->setSelectedConversation(conversation);
        runTask(ann.model->sendText(QStringLiteral("请看附件")));
        // 300 * 1024 + 5 is 307205 bytes, five past a whole number of KiB. The fixed seed gives
        // the same content in each run, and the loop writes every byte, so the uninitialized start
        // does no harm.
        QByteArray bytes(300 * 1024 + 5, Qt::Uninitialized);
        QRandomGenerator random(11);
        for (char& byte : bytes)
            byte = char(random.generate() & 0xFF);
        QFile file(files.filePath(QStringLiteral("report.bin")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // Closing flushes the buffered bytes; sendAttachment opens the file by its path and could
        // otherwise find it short.
        file.close();
        document = bytes;
        ASSERT_TRUE(runTask(ann.model->sendAttachment(QUrl::fromLocalFile(file.fileName()), conversation)));
        ASSERT_TRUE(waitUntil([&] { return ann.find(QStringLiteral("请看附件")) && ann.model->attachments().size() == 1; }));
        for (const MessageRecord& m : ann.model->messages())
            if (m.body == QStringLiteral("请看附件") || m.kind == QLatin1String("file"))
                chosen.append(m);
        ASSERT_EQ(chosen.size(), 2);
    }

    static std::optional<ConversationID> direct(const ChatInstallation& side, const UserID& peer)
    {
        for (const ConversationRecord& c : side.model->conversations())
            if (c.kind == ConversationKind::direct && c.peerUserID == peer)
                return c.convID;
        return std::nullopt;
    }
    // Both conversations() calls must yield the same container: if it returned a copy, begin and
    // end would belong to two different lists.
    static bool known(const ChatInstallation& side, const ConversationID& id)
    {
        return std::any_of(side.model->conversations().begin(), side.model->conversations().end(),
                           [&](const ConversationRecord& c) { return c.convID == id; });
    }
    // The messages other than notices of a conversation at one side, oldest first.
    static std::vector<MessageRecord> arrived(const ChatInstallation& side, const ConversationID& id)
    {
        std::vector<MessageRecord> messages = side.model->store().fetchMessagesBefore(id, std::nullopt, 50);
        // Notices would add to the count in the group; without them a direct chat and a group can
        // both be held to exactly two messages.
        std::erase_if(messages, [](const MessageRecord& m) { return m.kind == QLatin1String("groupNotice"); });
        std::reverse(messages.begin(), messages.end());
        return messages;
    }
    // Waits for the text and then the file in the conversation at that side, and the file's bytes.
    void expectForwarded(ChatInstallation& side, const ConversationID& id, const char* who)
    {
        SCOPED_TRACE(who);
        // Waiting for at least two, not exactly two, lets a surplus message end the wait and be
        // reported by the size check below.
        ASSERT_TRUE(waitUntil([&] { return arrived(side, id).size() >= 2; }, 30000));
        const std::vector<MessageRecord> messages = arrived(side, id);
        // Two messages: the file's stored body is only its name and goes out as no text.
        ASSERT_EQ(messages.size(), 2u);
        EXPECT_EQ(messages[0].body, QStringLiteral("请看附件"));
        EXPECT_EQ(messages[1].kind, QStringLiteral("file"));
        // Equal times are allowed, since both messages may be sent within one millisecond; the
        // positions above already fix the order.
        EXPECT_LE(messages[0].sentAt, messages[1].sentAt);
        // The file's record follows its message.
        ASSERT_TRUE(waitUntil([&] { return !side.model->store().fetchMessageAttachments(messages[1].msgID).empty(); }));
        const std::vector<AttachmentRecord> attachments = side.model->store().fetchMessageAttachments(messages[1].msgID);
        ASSERT_EQ(attachments.size(), 1u);
        const BlobID blob = attachments.front().blobID;
        EXPECT_EQ(attachments.front().name, QStringLiteral("report.bin"));
        runTask(side.model->downloadAttachment(blob));
        ASSERT_TRUE(waitUntil([&] {
            const auto record = side.model->store().fetchAttachment(blob);
            return record && record->localPath;
        }, 30000));
        EXPECT_EQ(readAll(side.model->vault().url(*side.model->store().fetchAttachment(blob)->localPath)), document);
    }

    ChatInstallation cara;
    TempFolder files;
    ConversationID toCara;
    ConversationID group;
    QByteArray document;
    QList<MessageRecord> chosen;
};

TEST_F(ForwardEndToEndTest, TextAndFileReachADirectChatAndAGroupTextFirstByteForByte)
{
    // The QPointer turns null when the window is deleted, which is how the test recognises
    // success; a raw pointer would dangle there.
    QPointer<MessageForwardView> window = MessageForwardController::present(chosen, ann.model.get(), nullptr);
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->filteredConversations().contains(toCara));
    EXPECT_TRUE(window->filteredConversations().contains(group));
    window->toggle(toCara);
    window->toggle(group);
    window->sendButton()->click();
    // The window closes itself once everything went out; a failure would keep it open.
    ASSERT_TRUE(waitUntil([&] { return !window || (!window->sending() && window->error()); }, 60000));
    // The streamed text is evaluated only when the assertion fails, that is while the window still
    // exists, so error() is not called through null.
    ASSERT_FALSE(window) << window->error().value_or(QString()).toStdString();

    // The id comes from Ann's list but is looked up in Cara's store: both sides of a direct chat
    // use the same one.
    expectForwarded(cara, toCara, "direct chat with cara");
    expectForwarded(bob, group, "group at bob");
    expectForwarded(cara, group, "group at cara");
}

} // namespace
} // namespace tessarin::test
