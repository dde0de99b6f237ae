// Two installations talking through the in-process reference server; ann's side is driven
// through her conversation page.

#include "Platform/Keychain/MemoryKeychainBackend.h"
#include "Tessarin/Chat/Bubbles/MessageBubble.h"
#include "Tessarin/Chat/Bubbles/MessageSendFooter.h"
#include "Tessarin/Chat/Composer/ComposerAttachmentDraft.h"
#include "Tessarin/Chat/Conversation/ChatMessageRow.h"
#include "Tessarin/Chat/Composer/ComposerAttachmentStrip.h"
#include "Tessarin/Chat/Conversation/ChatComposerController.h"
#include "Tessarin/Chat/Conversation/ChatView.h"
#include "Tessarin/Chat/Conversation/Composer.h"
#include "Tessarin/Chat/Conversation/ConversationServices.h"
#include "Tessarin/Chat/Conversation/ConversationTimeline.h"
#include "Tessarin/Chat/Timeline/QuoteBlock.h"
#include "Tessarin/Editor/MessageEditor.h"
#include "Tessarin/Model/AppModel.h"
#include "TessarinKit/Payload/MessagePayload.h"
#include "TessarinStorage/ChatStore/ChatStore.h"
#include "tests/chat/ChatInstallation.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/support/RunTask.h"
#include "tests/support/TempFolder.h"
#include "tools/testserver/TestControl.h"
#include "tools/testserver/TestServer.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QPushButton>
#include <QWheelEvent>
#include <QTest>
#include <QThreadPool>

namespace tessarin::test {
namespace {

using Installation = ChatInstallation;

// Runs a direct conversation in which ann types, scrolls, drops files and quotes on a real
// ChatView while bob acts through his model. SetUp builds the view after the base fixture has
// prepared both installations, and the tests compare what the view shows with what the two models
// store. Message arrival is awaited on the models; scroll positions are read only after settle has
// let the timeline finish its layout. Tests in which bob reads or answers call bobOpens first,
// since his model works on a selected conversation.
class ConversationViewEndToEndTest : public ChatPairTest {
protected:
    void SetUp() override
    {
        ChatPairTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function. Without this check
        // the view would be built on installations that are not ready.
        if (HasFatalFailure())
            return;
        services = std::make_unique<ConversationServices>(ann.model.get(), nullptr, nullptr);
        ChatView::Environment environment;
        view = std::make_unique<ChatView>(ann.model.get(), services.get(), conversation, environment);
        view->resize(700, 420);
        view->show();
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        // The view holds a raw pointer to the services and has to go before them.
        view.reset();
        services.reset();
    }
    // Bob opens his side of the conversation once it is there.
    void bobOpens()
    {
        // front() needs a list that is not empty, hence the wait before it.
        ASSERT_TRUE(waitUntil([&] { return !bob.model->conversations().empty(); }));
        bob.model->setSelectedConversation(bob.model->conversations().front().convID);
    }
    bool nearBottom() const
    {
        NativeChatTimeline* t = view->timeline();
        // Distance from the lower edge of the visible part to the end of the content. With content
        // 1000, visible 400 and offset 560 it is 40 and counts as the bottom; at offset 540 it is
        // 60 and does not.
        return t->contentHeight() - t->scrollOffset() - t->visibleHeight() <= 48;
    }
    void settle()
    {
        // Stops after 500 turns even if the timeline is still busy, without failing the test; the
        // caller's own check decides.
        for (int turn = 0; turn < 500 && !view->timeline()->isSettled(); ++turn) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    void type(const QString& text) { QTest::keyClicks(view->composer()->editor(), text); }
    QUrl writeFile(const QString& name, const QByteArray& data)
    {
        // The file is flushed and closed when this object goes out of scope on return, so the
        // caller's URL points to complete contents.
        QFile file(files.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
        return QUrl::fromLocalFile(file.fileName());
    }
    static QByteArray png(QColor color)
    {
        // Encoded as a real PNG in memory, so the dropped file is an image by content and not just
        // by its name.
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(color);
        QByteArray data;
        QBuffer buffer(&data);
        image.save(&buffer, "PNG");
        return data;
    }

    std::unique_ptr<ConversationServices> services;
    std::unique_ptr<ChatView> view;
    TempFolder files;
};

TEST_F(ConversationViewEndToEndTest, ReturnSendsOnceAndTheReplyFollowsOrWaitsBelow)
{
    type(QStringLiteral("hello bob"));
    QTest::keyClick(view->composer()->editor(), Qt::Key_Return);
    QTest::keyClick(view->composer()->editor(), Qt::Key_Return); // a double press
    bobOpens();
    // Two presses of Return must leave one message: the count is expected to be 1 in bob's store
    // and in ann's.
    ASSERT_TRUE(waitUntil([&] { return bob.stored(QStringLiteral("hello bob")) == 1; }));
    ASSERT_TRUE(waitUntil([&] { return ann.stored(QStringLiteral("hello bob")) == 1; }));
    EXPECT_TRUE(view->state().draft.isEmpty());

    // Bob's reply lands at the bottom while ann follows.
    for (int i = 0; i < 12; ++i)
        runTask(bob.model->sendText(QStringLiteral("line %1").arg(i)));
    // The twelve lines are numbered 0 to 11, so this is the last one sent.
    ASSERT_TRUE(waitUntil([&] { return ann.stored(QStringLiteral("line 11")) == 1; }));
    settle();
    // Makes sure there is room to scroll. If everything fitted into the view, the bottom checks
    // would pass without testing anything.
    ASSERT_GT(view->timeline()->contentHeight(), view->timeline()->visibleHeight() + 200);
    // Settles again on every turn, because a late message can start a new layout after the
    // previous one has finished.
    ASSERT_TRUE(waitUntil([&] {
        settle();
        return nearBottom();
    }));
    EXPECT_FALSE(view->backToLatestButton()->isVisible());

    // Ann scrolls up; the next reply waits below the back-to-latest button.
    QWheelEvent up(QPointF(100, 100), view->timeline()->mapToGlobal(QPointF(100, 100)), {}, QPoint(0, 2400),
                   Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // A scroll area takes wheel input on its viewport. The positive vertical delta moves towards
    // older messages, and 2400 is twenty wheel steps of 120.
    QCoreApplication::sendEvent(view->timeline()->viewport(), &up);
    settle();
    EXPECT_FALSE(view->state().followLatest);
    EXPECT_TRUE(view->backToLatestButton()->isVisible());
    // Kept for an exact comparison: the next reply may lengthen the content below but must not
    // move this offset.
    const double position = view->timeline()->scrollOffset();

    runTask(bob.model->sendText(QStringLiteral("are you there?")));
    ASSERT_TRUE(waitUntil([&] { return ann.stored(QStringLiteral("are you there?")) == 1; }));
    settle();
    EXPECT_EQ(view->timeline()->scrollOffset(), position); // no scrolling while ann reads above
    EXPECT_FALSE(nearBottom());
    EXPECT_TRUE(view->backToLatestButton()->isVisible());
    // The button is the way back: it scrolls to the end, and it must hide once the bottom is
    // reached.
    view->backToLatestButton()->click();
    ASSERT_TRUE(waitUntil([&] {
        settle();
        return nearBottom();
    }));
    EXPECT_FALSE(view->backToLatestButton()->isVisible());
}

// A friend who deregistered: a message to them fails with the reason, and the chat offers no
// retry that could never succeed.
TEST_F(ConversationViewEndToEndTest, AMessageToAFriendWhoDeregisteredSaysWhyAndOffersNoRetry)
{
    // The logout runs to its end before ann types, so her message meets an account that is already
    // gone.
    AppModel::LogoutOptions leaving;
    leaving.confirmDeregister = true;
    runTask(bob.model->performLogout(leaving));
    type(QStringLiteral("still there?"));
    QTest::keyClick(view->composer()->editor(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] {
        return ann.model->banner().value_or(AppBanner{}).text == QStringLiteral("对方的账号已不存在，消息无法送达。");
    }, 30000)) << ann.model->banner().value_or(AppBanner{}).text.toStdString();
    // The failed message stays in ann's store, where its state can be read, and is awaited apart
    // from the banner.
    ASSERT_TRUE(waitUntil([&] {
        const std::optional<MessageRecord> sent = ann.find(QStringLiteral("still there?"));
        return sent && sent->state == MessageState::failed;
    }));
    settle();
    // The row is looked up by the stored message's id, after settle has given the timeline time to
    // show the failure.
    ChatMessageRow* row = view->row(ann.find(QStringLiteral("still there?"))->msgID);
    ASSERT_TRUE(row);
    // The cast relies on a failed message having this kind of footer; the assertion covers only a
    // missing one.
    auto* footer = static_cast<MessageSendFooter*>(row->bubble()->footerWidget());
    ASSERT_TRUE(footer);
    EXPECT_EQ(footer->text(), QStringLiteral("发送失败"));
    // isHidden asks about the button itself. isVisible would also be false if merely a parent were
    // not on screen.
    EXPECT_TRUE(footer->retryButton()->isHidden());
}

TEST_F(ConversationViewEndToEndTest, DroppedImagesGoAsOneGroupAndTheFileOnItsOwn)
{
    QMimeData drop;
    drop.setUrls({writeFile(QStringLiteral("a.png"), png(Qt::red)), writeFile(QStringLiteral("b.png"), png(Qt::blue)),
                  writeFile(QStringLiteral("plan.pdf"), QByteArray("%PDF-1.4 tiny"))});
    ASSERT_TRUE(view->composerController()->handleDrop(&drop));
    // All three files wait in one draft; they are divided into messages only when sent.
    ASSERT_EQ(view->state().attachmentDraft.items.size(), 3);
    view->composer()->sendButton()->click();
    // The strip empties as soon as the button is clicked, without waiting for the uploads.
    EXPECT_TRUE(view->state().attachmentDraft.isEmpty());
    // Three files make two messages. A banner ends the wait early, so a failed send is reported
    // with its text by the next line instead of by a timeout.
    ASSERT_TRUE(waitUntil([&] { return ann.model->messages().size() == 2 || ann.model->banner(); }, 30000));
    ASSERT_FALSE(ann.model->banner()) << ann.model->banner()->text.toStdString();
    bobOpens();
    ASSERT_TRUE(waitUntil([&] { return bob.model->messages().size() == 2; }, 30000));
    QStringList kinds;
    for (const auto& m : bob.model->messages())
        kinds.append(m.kind);
    // The order of the two messages is not part of this test, so the kinds are sorted before
    // comparing.
    kinds.sort();
    EXPECT_EQ(kinds, (QStringList{"file", "image"}));
    ASSERT_TRUE(waitUntil([&] { return bob.model->attachments().size() == 3; }, 30000));
    // Counts attachments by message. The two images share one and the file has its own, which
    // gives the counts 2 and 1.
    QHash<MessageID, int> perMessage;
    for (const auto& a : bob.model->attachments())
        ++perMessage[a.msgID];
    // QHash returns its values in no fixed order, so they are sorted to compare with {1, 2}.
    QList<int> counts = perMessage.values();
    std::sort(counts.begin(), counts.end());
    EXPECT_EQ(counts, (QList<int>{1, 2}));
}

TEST_F(ConversationViewEndToEndTest, AFileWhoseUploadFailsReturnsToTheStrip)
{
    // Set up before the click, so that the upload meets the refusal.
    server.control()->failCalls(QStringLiteral("POST"), QStringLiteral("/v1/blobs"), 400, QStringLiteral("bad_request"), 5);
    const QUrl file = writeFile(QStringLiteral("report.pdf"), QByteArray("%PDF-1.4 tiny"));
    ASSERT_TRUE(view->composerController()->receiveFiles({file}));
    view->composer()->sendButton()->click();
    // The draft has to be seen empty first. Otherwise the wait below would also pass for a file
    // that had never left the strip.
    EXPECT_TRUE(view->state().attachmentDraft.isEmpty());
    ASSERT_TRUE(waitUntil([&] { return !view->state().attachmentDraft.isEmpty(); }, 30000));
    // The same local URL comes back, and only once, so ann can send again without choosing the
    // file anew.
    EXPECT_EQ(view->state().attachmentDraft.urls(), QList<QUrl>{file});
    EXPECT_FALSE(view->composer()->attachmentStrip()->isHidden());
    // Asserted because the next line dereferences the banner.
    ASSERT_TRUE(ann.model->banner());
    EXPECT_TRUE(ann.model->banner()->text.startsWith(QStringLiteral("发送「report.pdf」失败：")));
    EXPECT_TRUE(QFile::exists(file.toLocalFile())); // the user's own file is never removed
}

TEST_F(ConversationViewEndToEndTest, AMessageRecalledWhileQuotedIsNeitherShownNorSentAgain)
{
    // Sent before bobOpens, which waits until bob has a conversation to select.
    runTask(ann.model->sendText(QStringLiteral("hi")));
    bobOpens();
    runTask(bob.model->sendText(QStringLiteral("my pin is 4711")));
    ASSERT_TRUE(waitUntil([&] { return ann.stored(QStringLiteral("my pin is 4711")) == 1; }));
    // A copy from before the recall. It keeps the id for later lookups, while the current state is
    // always read from the model again.
    const MessageRecord quoted = *ann.find(QStringLiteral("my pin is 4711"));
    view->composerController()->quote(quoted);
    type(QStringLiteral("ok"));
    // Searches for the block on each call instead of keeping a pointer, since the bar may rebuild
    // its contents when the message is recalled.
    auto quoteBar = [&] { return view->quoteBar()->findChild<QuoteBlock*>(); };
    ASSERT_TRUE(quoteBar());
    // Shows that the text was there to begin with, which gives the later check for its absence a
    // meaning.
    EXPECT_TRUE(quoteBar()->summaryText().contains(QStringLiteral("4711")));

    // Bob takes it back while ann is still writing her answer.
    ASSERT_TRUE(waitUntil([&] { return bob.accepted(QStringLiteral("my pin is 4711")); }));
    // Recalled by the id in bob's own store; the wait above makes sure that he has the message
    // there.
    runTask(bob.model->recallMessage(bob.find(QStringLiteral("my pin is 4711"))->msgID));
    ASSERT_FALSE(bob.model->banner()) << bob.model->banner()->text.toStdString();
    // Ann's model must know of the recall before the quote bar is checked and before she sends.
    ASSERT_TRUE(waitUntil([&] {
        const auto now = ann.model->message(quoted.msgID);
        return now && now->recalled;
    }));
    ASSERT_TRUE(quoteBar());
    EXPECT_FALSE(quoteBar()->summaryText().contains(QStringLiteral("4711")));
    // The expected text is built from the recalled record as it is now: the sender's name, a
    // full-width colon and the preview that QuoteBlock gives for it.
    EXPECT_EQ(quoteBar()->summaryText(), QStringLiteral("bob：") + QuoteBlock::previewText(*ann.model->message(quoted.msgID)));

    // The quote was set before the recall and is still attached, so this sends the answer with it.
    QTest::keyClick(view->composer()->editor(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return bob.stored(QStringLiteral("ok")) == 1; }));
    // The answer still names what it answers, without its text, on both sides.
    for (const ChatInstallation* side : {&ann, &bob}) {
        const std::optional<MessageRecord> answer = side->find(QStringLiteral("ok"));
        // Both the record and its payload must be present, because the payload is dereferenced for
        // decoding.
        ASSERT_TRUE(answer && answer->payload);
        const MessagePayload payload = MessagePayload::decode(*answer->payload);
        ASSERT_TRUE(payload.quote);
        // The link to the recalled message survives by id, while the preview inside the payload
        // must no longer hold its text.
        EXPECT_EQ(payload.quote->mid, quoted.msgID.hex());
        EXPECT_FALSE(payload.quote->preview.contains(QStringLiteral("4711")));
    }
}

} // namespace
} // namespace tessarin::test
