/*
 * Drives a chat page as a person would and checks what it shows and what reaches the fakes behind
 * it: selection, deletion, drops, mentions, reading aloud, sending and the sheets. A typical test
 * stores messages, opens the conversation, waits until the model's window holds them and only then
 * makes the page, because rows are looked up by message id right afterwards. Work that ends later
 * is awaited with waitUntil or settle; results are read from the page's state, the model, or the
 * lists kept by `services` and `fake`. The group tests build on the direct chat fixture, while the
 * sending and sheet tests start from ConversationFixture itself. The application's palette
 * outlives a test, so the tests that switch it put it back.
 */
#include "tests/chat/conversation/ConversationFixture.h"

#include "Tessarin/Chat/Bubbles/MessageBubble.h"
#include "Tessarin/Chat/Bubbles/MessageSendFooter.h"
#include "Tessarin/Chat/Composer/MentionPicker.h"
#include "Tessarin/Chat/Conversation/ChatComposerController.h"
#include "Tessarin/Chat/Conversation/ChatHeaderBar.h"
#include "Tessarin/Chat/Conversation/ChatHeaderButton.h"
#include "Tessarin/Chat/Conversation/ChatMessageRow.h"
#include "Tessarin/Chat/Conversation/ChatPresence.h"
#include "Tessarin/Chat/Conversation/ChatPresentations.h"
#include "Tessarin/Chat/Conversation/ChatSelectionActions.h"
#include "Tessarin/Chat/Conversation/ChatTimelineController.h"
#include "Tessarin/Chat/Conversation/ChatViewport.h"
#include "Tessarin/Chat/Conversation/Composer.h"
#include "Tessarin/Chat/ReadAloud/MessageReadAloud.h"
#include "Tessarin/Chat/Selection/MacMessageSelection.h"
#include "Tessarin/Chat/Selection/MacSelectionExports.h"
#include "Tessarin/Chat/Selection/MacSelectionToolbar.h"
#include "Tessarin/Chat/Timeline/QuoteBlock.h"
#include "Tessarin/Editor/MessageEditor.h"
#include "TessarinKit/Payload/MessagePayload.h"
#include "TessarinKit/Session/SessionError.h"
#include "TessarinStorage/ChatStore/Records/GroupNotice.h"

#include "Tessarin/Chat/Composer/ComposerAttachmentStrip.h"
#include "Tessarin/Contacts/GroupInfoPanel.h"
#include "Tessarin/Contacts/NewGroupSheet.h"
#include "Tessarin/Design/AppearanceSwitch.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/TextHead.h"
#include "Tessarin/Editor/ComposerPaste.h"
#include "TessarinStorage/ChatStore/ChatStore.h"
#include "tests/support/DirectionScope.h"
#include "tests/support/EncodedPicture.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QDragEnterEvent>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <limits>

namespace tessarin::test {
namespace {

// Fixture for the tests on the direct chat with bob. Its helpers keep the stored records in
// `window`, so a test can name a message by its position and still compare ids with what the page
// or the fakes report.
class ChatViewBehaviourTest : public ConversationFixture {
protected:
    // Three text messages, the middle one recalled.
    void storeThree()
    {
        for (int i = 0; i < 3; ++i) {
            MessageRecord m = message(i, QStringLiteral("m%1").arg(i));
            // Just the flag is set: the record handed to the store still has the body "m1". A test
            // that expects "m0\nm2" therefore shows that the row is left out for being recalled
            // and not for having no text.
            m.recalled = i == 1;
            store(m);
            window.push_back(m);
        }
        open();
        // The writes reach the model's window later than store() returns. Tests make the page next
        // and look up rows for all three ids, so the window has to be filled before this helper
        // ends.
        waitForWindow(3);
    }
    // A small file of each name in `dir`.
    static QList<QUrl> writeFiles(const QTemporaryDir& dir, std::initializer_list<const char*> names)
    {
        // The files live as long as `dir`, which deletes its contents when it goes out of scope,
        // so the caller keeps it for as long as the URLs are used. Failures are reported with
        // EXPECT because a function that returns a value cannot use ASSERT.
        QList<QUrl> urls;
        for (const char* name : names) {
            // The file is closed at the end of each turn by the destructor, which puts the byte on
            // disk before a test uses the URL.
            QFile file(dir.filePath(QString::fromLatin1(name)));
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("x");
            urls.append(QUrl::fromLocalFile(file.fileName()));
        }
        return urls;
    }
    // Clicks the button with exactly this text. A null box or an unknown text is a fatal failure,
    // but that returns from this helper alone: the calling test goes on, so what it checks
    // afterwards must hold up without the click.
    void clickButton(QMessageBox* box, const QString& text)
    {
        ASSERT_TRUE(box);
        for (QAbstractButton* button : box->buttons()) {
            if (button->text() == text) {
                // The click may close the box, so the helper returns at once instead of going on
                // to the remaining buttons.
                button->click();
                return;
            }
        }
        FAIL() << "no button " << text.toStdString();
    }
    // The records as they were stored, in time order. Later changes in the store do not show here,
    // and storeThree() appends without clearing, so a test that stores several sets has to empty
    // it in between.
    std::vector<MessageRecord> window;
};

TEST_F(ChatViewBehaviourTest, SelectionCheckboxesShiftRangeAndRecalledRows)
{
    storeThree();
    makeView();
    ChatMessageRow* first = view->row(window[0].msgID);
    ChatMessageRow* recalled = view->row(window[1].msgID);
    ChatMessageRow* last = view->row(window[2].msgID);
    ASSERT_TRUE(first && recalled && last);
    first->click(Qt::NoModifier); // selection mode off: nothing
    EXPECT_FALSE(view->selection()->isActive());
    EXPECT_FALSE(first->checkbox()->isVisible());

    // Calls the callback the bubble was given, with no menu in between. This one call has to both
    // turn selection mode on and select the message, after which the composer makes way and the
    // header counts.
    first->bubble()->inputs().onSelect(window[0]);
    EXPECT_TRUE(view->selection()->isActive());
    EXPECT_TRUE(first->checkbox()->isVisible());
    EXPECT_TRUE(first->checkbox()->isChecked());
    EXPECT_FALSE(recalled->checkbox()->isVisible());
    EXPECT_TRUE(view->composer()->isHidden());
    EXPECT_EQ(view->header()->selectionCountLabel()->text(), QStringLiteral("已选择 1 条消息"));

    recalled->click(Qt::NoModifier); // recalled rows ignore clicks
    EXPECT_EQ(view->selection()->selected().size(), 1);
    // The range starts at m0, since the click on the recalled row changed nothing. It covers m0,
    // m1 and m2, which gives three selected ids, while the header says two: three less the
    // recalled one. The selection and the count are thus different numbers on purpose, and code
    // that acts on messages has to go through the filtered list.
    last->click(Qt::ShiftModifier); // the range includes the recalled row's id
    EXPECT_EQ(view->selection()->selected().size(), 3);
    EXPECT_EQ(view->header()->selectionCountLabel()->text(), QStringLiteral("已选择 2 条消息")); // not the recalled one
    // A plain click on a selected row takes that row out again.
    last->click(Qt::NoModifier);
    EXPECT_FALSE(view->selection()->selected().contains(window[2].msgID));

    // Cancelling has to empty the selection as well as end the mode; otherwise the old ids would
    // still be selected the next time the mode is turned on.
    view->header()->cancelSelectionButton()->click();
    EXPECT_FALSE(view->selection()->isActive());
    EXPECT_TRUE(view->selection()->selected().isEmpty());
    EXPECT_FALSE(view->composer()->isHidden());
}

// Walks through the actions of the selection toolbar. An action that did its work ends selection
// mode, one that had nothing to work on or was cancelled leaves it on, and this is why the mode is
// turned on again before most steps.
TEST_F(ChatViewBehaviourTest, CopyForwardFavoriteAndBatchDelete)
{
    storeThree();
    makeView();
    view->selection()->setActive(true);
    view->selection()->setSelected({window[1].msgID}); // only a recalled message
    // The id is in the selection, yet no message comes out of it: recalled messages are dropped
    // when the selection is turned into messages. The toolbar's buttons are disabled for the same
    // reason, and the copy called directly answers with a banner.
    EXPECT_TRUE(view->selectionActions()->selectedMessages().empty());
    for (QAbstractButton* button : view->selectionToolbar()->buttons())
        EXPECT_FALSE(button->isEnabled());
    view->selectionActions()->copySelection();
    ASSERT_TRUE(model->banner());
    EXPECT_EQ(model->banner()->text, QStringLiteral("所选消息没有可复制的文字"));
    EXPECT_TRUE(view->selection()->isActive());

    // The ids are given last first. The clipboard still has the conversation's order, one message
    // to a line, so the copy follows the messages and not the way they were picked.
    view->selection()->setSelected({window[2].msgID, window[0].msgID});
    view->selectionActions()->copySelection();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("m0\nm2"));
    EXPECT_FALSE(view->selection()->isActive());

    view->selection()->setActive(true);
    view->selection()->setSelected({window[0].msgID});
    view->selectionActions()->forwardSelection();
    ASSERT_EQ(services->forwarded.size(), 1u);
    EXPECT_FALSE(view->selection()->isActive());

    view->selection()->setActive(true);
    view->selection()->setSelected({window[0].msgID, window[2].msgID});
    view->selectionActions()->favoriteSelection();
    EXPECT_FALSE(view->selection()->isActive());
    // The favorites are saved after the call returns, so their number is awaited, whereas
    // selection mode is expected to end at once.
    ASSERT_TRUE(waitUntil([&] { return services->favorited.size() == 2; }));

    view->selection()->setActive(true);
    // Three ids are selected, one of them recalled: the title speaks of two messages and the
    // deletion below receives exactly m0 and m2, in that order.
    view->selection()->setSelected({window[0].msgID, window[1].msgID, window[2].msgID});
    view->selectionActions()->requestBatchDelete();
    ASSERT_TRUE(view->presentations()->openConfirmation());
    EXPECT_EQ(view->presentations()->openConfirmation()->text(), QStringLiteral("只删除本机的这些消息，对方和你的其他设备仍会保留。"));
    EXPECT_EQ(view->presentations()->openConfirmation()->windowTitle(), QStringLiteral("删除 2 条消息？")); // the recalled one is not counted
    // Cancelling closes the question and resets its flag but keeps the selection, so the person
    // can change it and ask again. The second request below relies on that: it has to open a box
    // of its own.
    clickButton(view->presentations()->openConfirmation(), QStringLiteral("取消"));
    EXPECT_TRUE(view->selection()->isActive());
    EXPECT_FALSE(view->state().confirmingBatchDelete);
    view->selectionActions()->requestBatchDelete();
    clickButton(view->presentations()->openConfirmation(), QStringLiteral("删除"));
    EXPECT_FALSE(view->selection()->isActive());
    ASSERT_TRUE(waitUntil([&] { return services->deleted.size() == 1; }));
    EXPECT_EQ(services->deleted.front(), (QList<MessageID>{window[0].msgID, window[2].msgID}));
}

// The favorites of a selection are saved one after the other, each with its file going up: a
// message recalled before its turn must not be kept with the text it had.
TEST_F(ChatViewBehaviourTest, AMessageRecalledWhileTheSelectionIsFavoritedIsLeftOut)
{
    // Each case changes the second of three selected messages in the store while the first one is
    // being saved, and `kept` tells whether the second is still expected among the favorites.
    const struct {
        const char* name;
        std::function<void(ChatStore&, const MessageID&)> change;
        bool kept;
    } cases[] = {
        {"recalled", [](ChatStore& store, const MessageID& id) { store.recallMessage(id); }, false},
        {"deleted here: the person chose both",
         [](ChatStore& store, const MessageID& id) { store.deleteMessages({id}); }, true},
    };
    storeThree();
    makeView();
    // Runs on over both cases, so the new messages come after those already there: the first case
    // uses 10 and 11, the second 12 and 13. Within a case `changed` thereby stands before `last`,
    // which fixes the order of saving.
    double seconds = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        services->favorited.clear();
        const MessageRecord changed = message(seconds++, QStringLiteral("changed"));
        const MessageRecord last = message(seconds++, QStringLiteral("last"));
        // The window grows from case to case, so the wait is relative to what it holds now: 3 at
        // the start of the first case, hence 5 once the two new messages are in.
        const size_t shown = model->messages().size();
        store(changed);
        store(last);
        waitForWindow(shown + 2);
        // Runs inside the saving of a favorite. Acting while m0 is being saved puts the change at
        // the one moment that matters: after the selection was taken, before the turn of
        // `changed`.
        services->whileFavoriting = [&](const MessageRecord& saving) {
            if (saving.msgID == window[0].msgID)
                c.change(model->store(), changed.msgID);
        };
        view->selection()->setActive(true);
        view->selection()->setSelected({window[0].msgID, changed.msgID, last.msgID});
        view->selectionActions()->favoriteSelection();
        // Waits for the last message and not for a number, because the number differs: two
        // favorites when the recalled message is left out, three when the deleted one is kept.
        ASSERT_TRUE(waitUntil(
            [&] { return !services->favorited.empty() && services->favorited.back().msgID == last.msgID; }));
        std::vector<MessageID> saved;
        for (const MessageRecord& m : services->favorited)
            saved.push_back(m.msgID);
        // Comes to m0 and last for the recalled case, and to m0, changed and last for the deleted
        // one.
        std::vector<MessageID> expected{window[0].msgID};
        if (c.kept)
            expected.push_back(changed.msgID);
        expected.push_back(last.msgID);
        EXPECT_EQ(saved, expected);
        // The hook holds references to this turn's records, which are gone when the turn ends, so
        // it must not be left in place for the next one.
        services->whileFavoriting = nullptr;
        settle();
    }
}

// The 更多 menu stays open as long as the person likes: a selected message recalled or deleted
// meanwhile must not end up in the mail or the saved transcript.
TEST_F(ChatViewBehaviourTest, SelectionExportsLeaveOutMessagesRecalledOrDeletedWhileTheMenuIsOpen)
{
    struct Case {
        const char* name;
        std::function<void(ChatStore&, const MessageID&)> change;
    };
    const Case cases[] = {
        {"recalled", [](ChatStore& store, const MessageID& id) { store.recallMessage(id); }},
        {"deleted", [](ChatStore& store, const MessageID& id) { store.deleteMessages({id}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new conversation and a new page. `window` then indexes this case's two
        // messages, and the exports object found under the page cannot be the one from the case
        // before.
        window.clear();
        view.reset();
        const ConversationID chat = ConversationID::random();
        model->store().saveConversation(ConversationRecord::make(chat, ConversationKind::direct, bob));
        for (int i = 0; i < 2; ++i) {
            // The texts are 第0条 and 第1条, so a look for one of them in the transcript cannot match
            // the other.
            MessageRecord m = message(i, QStringLiteral("第%1条").arg(i), false, chat);
            store(m);
            window.push_back(m);
        }
        open(chat);
        waitForWindow(2);
        makeView();
        view->selection()->setActive(true);
        view->selection()->setSelected({window[0].msgID, window[1].msgID});
        view->selectionActions()->presentSelectionExports();
        auto* exports = view->findChild<MacSelectionExports*>();
        ASSERT_TRUE(exports);
        // Establishes that the second message is in the transcript while nothing has changed.
        // Without this, finding it absent below would prove nothing.
        EXPECT_TRUE(exports->transcript().contains(QStringLiteral("第1条")));

        c.change(model->store(), window[1].msgID);
        ASSERT_TRUE(waitUntil([&] { return view->selectionActions()->selectedMessages().size() == 1; }));
        // Asked of the same object as before the change: the transcript has to be made from the
        // messages still selected at the moment of asking, not from a copy taken when the sheet
        // opened. The first message must still be in it, so an empty transcript does not pass.
        const QString transcript = exports->transcript();
        EXPECT_TRUE(transcript.contains(QStringLiteral("第0条"))) << transcript.toStdString();
        EXPECT_FALSE(transcript.contains(QStringLiteral("第1条"))) << transcript.toStdString();
        // Closes the sheet's window, so the next case does not begin with this one still open.
        exports->window()->close();
    }
}

// The 更多 sheet hangs off the window, not the page: the page can go under it (made again for the
// other layout, its conversation deleted) and the sheet must still close.
TEST_F(ChatViewBehaviourTest, TheMoreSheetStillClosesOnceItsPageIsGone)
{
    storeThree();
    // Both buttons end the sheet by different ways, one by giving up and one by handing the
    // messages on, and both have to work without the page. Each gets a host and a page of its own.
    for (const char* title : {"取消", "添加至邮件"}) {
        SCOPED_TRACE(title);
        QWidget host;
        host.resize(800, 600);
        makeView();
        view->setParent(&host);
        // Giving a widget a new parent hides it, so the page has to be shown again before the host
        // is.
        view->show();
        host.show();
        view->selection()->setActive(true);
        view->selection()->setSelected({window[0].msgID});
        view->selectionActions()->presentSelectionExports();
        // Looked up under the host, since that is where the sheet hangs. The guarded pointer
        // becomes null if the sheet is deleted, which matters because the page goes before the
        // sheet is used again.
        QPointer<MacSelectionExports> exports = host.findChild<MacSelectionExports*>();
        ASSERT_TRUE(exports);
        ASSERT_TRUE(exports->window()->isVisible());

        // Deletes the page while the sheet is open, which is the situation under test. It also has
        // to happen before `host` goes out of scope: a QWidget deletes its children, and the page
        // belongs to `view`.
        view.reset();
        QPushButton* button = nullptr;
        // The buttons are searched after the page is gone, so they are those of the sheet as the
        // person finds it then.
        for (QPushButton* candidate : exports->findChildren<QPushButton*>())
            if (candidate->text() == QString::fromUtf8(title))
                button = candidate;
        ASSERT_TRUE(button);
        button->click();
        EXPECT_FALSE(exports->window()->isVisible());
    }
}

TEST_F(ChatViewBehaviourTest, SingleDeleteAskesFirstAndClearsItsTargetHoweverItCloses)
{
    storeThree();
    makeView();
    // Asking for a deletion just opens the confirmation and notes the target; nothing reaches
    // `services->deleted` until the button is clicked.
    view->selectionActions()->requestDelete(window[0]);
    ASSERT_TRUE(view->presentations()->openConfirmation());
    EXPECT_EQ(view->presentations()->openConfirmation()->windowTitle(), QStringLiteral("删除这条消息？"));
    EXPECT_EQ(view->presentations()->openConfirmation()->text(), QStringLiteral("只删除本机的这条消息，对方和你的其他设备仍会保留。"));
    // Rejecting stands for every way of closing that is not the delete button, such as Escape. The
    // target has to be cleared here too, or the page would go on holding a message nobody is being
    // asked about.
    view->presentations()->openConfirmation()->reject(); // closed without a button
    EXPECT_FALSE(view->state().deleteTarget);
    EXPECT_TRUE(services->deleted.isEmpty());
    view->selectionActions()->requestDelete(window[1]); // recalled meanwhile: still deleted by id
    clickButton(view->presentations()->openConfirmation(), QStringLiteral("删除"));
    ASSERT_TRUE(waitUntil([&] { return services->deleted.size() == 1; }));
    EXPECT_EQ(services->deleted.front(), QList<MessageID>{window[1].msgID});
    EXPECT_FALSE(view->state().deleteTarget);
}

// Checks the width at which the information panel changes from a column beside the chat to a
// drawer over it: 644 points are enough for the column, 643 are not. Crossing the limit while the
// panel is open changes its form and does not close it.
TEST_F(ChatViewBehaviourTest, InformationPanelInlineFromSixHundredFortyFourPoints)
{
    open();
    makeView({644, 600});
    view->toggleChatInfo();
    ASSERT_TRUE(view->chatInfoPanel());
    EXPECT_TRUE(view->chatInfoInline());
    EXPECT_FALSE(view->drawerDimmer()->isVisible());
    EXPECT_TRUE(view->chatInfoPanel()->isVisible());
    view->resize(643, 600);
    // Lets the layout that follows the resize run before the positions are compared.
    QCoreApplication::processEvents();
    EXPECT_FALSE(view->chatInfoInline());
    EXPECT_TRUE(view->drawerDimmer()->isVisible()); // still open, now as a drawer
    EXPECT_TRUE(view->chatInfoPanel()->isVisible());
    // As a drawer the panel lies flush with the right edge of the area the dimmer covers.
    EXPECT_EQ(view->chatInfoPanel()->geometry().right(), view->drawerDimmer()->geometry().right());
    QTest::mouseClick(view->chatInfoPanel(), Qt::LeftButton); // a click in the panel keeps it
    EXPECT_TRUE(view->state().showingChatInfo);
    // The click goes to a spot near the dimmer's top left corner, away from the panel on the
    // right, and closes the drawer; the same click on the panel just above left it open.
    QTest::mouseClick(view->drawerDimmer(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_FALSE(view->state().showingChatInfo);
    EXPECT_FALSE(view->chatInfoPanel()->isVisible());
}

TEST_F(ChatViewBehaviourTest, ComposerUploadRowsGatingAndBackspaceChips)
{
    open();
    makeView();
    Composer* composer = view->composer();
    // The rows come out with a.pdf first although b.png was given first. A progress of 0 reads as
    // 加密中, and 0.375 makes 37.5, which is cut to 37% and not rounded up.
    composer->setUploads({{QStringLiteral("b.png"), 0.375}, {QStringLiteral("a.pdf"), 0.0}});
    EXPECT_EQ(composer->uploadRowTexts(), (QStringList{"a.pdf 加密中", "b.png 37%"}));
    // Cutting matters most at the end: 0.999 reads 99%, so a transfer still running does not claim
    // to be complete. A progress that is not a number counts as not begun, and an infinite one is
    // held at 100%.
    EXPECT_EQ(Composer::uploadStatusText(0.999), QStringLiteral("99%"));
    EXPECT_EQ(Composer::uploadStatusText(std::nan("")), QStringLiteral("加密中"));
    EXPECT_EQ(Composer::uploadStatusText(std::numeric_limits<double>::infinity()), QStringLiteral("100%"));
    composer->setUploads({});
    EXPECT_TRUE(composer->uploadList()->isHidden());

    QTemporaryDir files;
    QList<QUrl> urls;
    for (const char* name : {"a.txt", "b.txt"}) {
        QFile file(files.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
        urls.append(QUrl::fromLocalFile(file.fileName()));
    }
    // Spaces and a line break do not count as text, so there is nothing to send until the files
    // arrive. The call with an empty list below reports that it took nothing.
    composer->editor()->insertPlainText(QStringLiteral("  \n"));
    EXPECT_TRUE(composer->sendDisabled());
    EXPECT_TRUE(view->composerController()->receiveFiles(urls));
    EXPECT_FALSE(view->composerController()->receiveFiles({}));
    EXPECT_FALSE(composer->sendDisabled()); // blank text with attachments can be sent
    // Empties the text first: in an editor that still has text, Backspace would have characters to
    // delete instead of reaching the chips.
    view->composerController()->editDraft(QString());
    QTest::keyClick(composer->editor(), Qt::Key_Backspace);
    ASSERT_EQ(view->state().attachmentDraft.items.size(), 1); // the last chip went
    EXPECT_EQ(view->state().attachmentDraft.items.front().url, urls[0]);
    // The second Backspace takes the remaining chip. After it the composer reports that it did not
    // use the key, which is what lets the editor handle it as usual.
    QTest::keyClick(composer->editor(), Qt::Key_Backspace);
    EXPECT_TRUE(view->state().attachmentDraft.isEmpty());
    EXPECT_FALSE(composer->removeAttachmentsOnBackspace()); // no chips: the key goes to the editor
}

TEST_F(ChatViewBehaviourTest, EditorDragStaysInBoundsAndTheCursorStackBalances)
{
    open();
    makeView({800, 520}); // maximum editor height 520 × 0.5 − 60 = 200
    Composer* composer = view->composer();
    ASSERT_EQ(view->viewport()->maximumEditorHeight(), 200.0);
    // A negative change makes the editor taller and a positive one shorter. Both are far beyond
    // what fits, so they end at the limits: 200 for this page height and 34 as the smallest.
    composer->dragChanged(-500);
    EXPECT_EQ(composer->shownEditorHeight(), 200.0);
    composer->dragChanged(500);
    EXPECT_EQ(composer->shownEditorHeight(), 34.0);
    // Until now the drag was shown by the composer alone; its end hands the height to the
    // viewport, which keeps it. The second end below comes without a drag and must not overwrite
    // the stored 34.
    composer->dragEnded();
    EXPECT_FALSE(composer->draggingHeight());
    EXPECT_EQ(view->viewport()->requestedEditorHeight(), 34.0);
    composer->dragEnded(); // an end without a change stores nothing
    EXPECT_EQ(view->viewport()->requestedEditorHeight(), 34.0);

    // A stored height may be unusable. One that is not a number falls back to 90, and 10 is raised
    // to the smallest height, 34, by the same limit that holds for a drag.
    composer->applyPreferredHeight(std::nan(""));
    EXPECT_EQ(view->viewport()->requestedEditorHeight(), 90.0);
    composer->applyPreferredHeight(10);
    EXPECT_EQ(view->viewport()->requestedEditorHeight(), 34.0);

    // Qt keeps override cursors on a stack for the whole application. The test notes whether there
    // was one before, enters twice and then deletes the page: had the second entry pushed another,
    // a single pop would leave it on the screen after the page is gone.
    const int depth = QGuiApplication::overrideCursor() ? 1 : 0;
    composer->updateResizeCursor(true);
    composer->updateResizeCursor(true); // entering twice pushes once
    EXPECT_TRUE(composer->cursorPushed());
    view.reset(); // the page goes away while hovered
    EXPECT_EQ(QGuiApplication::overrideCursor() ? 1 : 0, depth);
}

// Adds a group with ann and carl as its stored members and opens the page on it. bob stays a
// contact outside the group, and the user is not in the stored member list either, so a test that
// needs the user as a member has to store the list again.
class GroupChatViewTest : public ChatViewBehaviourTest {
protected:
    void SetUp() override
    {
        ChatViewBehaviourTest::SetUp();
        ann = addContact(QStringLiteral("ann"));
        // carl also gets a note, "Boss", and it is this name that the mention picker and the
        // inserted mentions show for him.
        carl = addContact(QStringLiteral("carl"), QStringLiteral("Boss"));
        runTask(model->reloadContacts());
        group = ConversationID::random();
        model->store().saveConversation(ConversationRecord::make(group, ConversationKind::group, std::nullopt));
        std::vector<GroupMemberRecord> members;
        for (const UserID& user : {ann, carl})
            members.push_back({group, user, 0, std::nullopt, false});
        model->store().replaceGroupMembers(group, members);
        // Two conversations: the direct chat the base fixture already has, and this group. The
        // group has to be known to the model before it can be opened.
        ASSERT_TRUE(waitUntil([&] { return model->conversations().size() == 2; }));
        open(group);
        // The page is made last, once the model has both members, so a test finds names and
        // mention candidates complete from its first line.
        ASSERT_TRUE(waitUntil([&] { return model->groupMembersForSelected().size() == 2; }));
        makeView();
    }
    // The text of the page's line for a notice that someone joined, empty while none is shown.
    QString joinedNoticeLine() const
    {
        // Goes by the end of the line, since the part before it changes when a member's name
        // becomes known. It returns the first match, so the tests that use it keep to one such
        // notice on the page.
        for (const QLabel* label : view->findChildren<QLabel*>()) {
            if (label->text().endsWith(QString::fromUtf8("加入了群聊")))
                return label->text();
        }
        return QString();
    }
    // The notice of `invited` shows the short id until the directory names them.
    void expectNamedOnceTheDirectoryAnswers(const UserID& invited, const QString& name)
    {
        const QString invitedBy = QString::fromUtf8("ann邀请"), joined = QString::fromUtf8("加入了群聊");
        // The line is put together from who invited, who was invited and the fixed ending. Waiting
        // for the short id first makes sure that the later change comes from the directory and
        // that the name was not there all along.
        ASSERT_TRUE(waitUntil([&] { return joinedNoticeLine() == invitedBy + invited.shortHex() + joined; }))
            << qPrintable(joinedNoticeLine());
        // The directory's answer is prepared before it is asked for, as the lookup in the next
        // line is what fetches it.
        fake->directoryNames.insert(invited, name);
        model->lookUpMemberNames({invited});
        EXPECT_TRUE(waitUntil([&] { return joinedNoticeLine() == invitedBy + name + joined; })) << qPrintable(joinedNoticeLine());
    }
    // A stored notice that ann added `invited` to the group. It has an empty text: the line on the
    // page is made from the payload, and `kind` is what marks the record as a notice.
    MessageRecord invitation(double seconds, const UserID& invited)
    {
        MessageRecord invite = message(seconds, QString(), false, group);
        invite.senderUserID = ann;
        invite.kind = QStringLiteral("groupNotice");
        invite.payload = GroupNotice{GroupNotice::Operation::add, ann, {invited}, std::nullopt, 2}.toJson();
        return invite;
    }
    UserID ann, carl;
    ConversationID group;
};

TEST_F(GroupChatViewTest, ThePanelsAddActionOffersContactsNotYetInTheGroup)
{
    // The sheet offers the contacts without the group's members, so it must not open before the
    // model has read them, or ann and carl would be offered as well.
    ASSERT_TRUE(waitUntil([&] { return model->groupMembers().size() == 2; }));
    view->toggleChatInfo();
    view->presentations()->requestAddMembers();
    NewGroupSheet* sheet = view->presentations()->openGroupSheet();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(view->state().showingAddMembers);
    EXPECT_FALSE(view->state().showingNewGroup);
    // The contacts are bob, ann and carl; less the two members this leaves bob. Nobody is
    // preselected, unlike in a group started from a direct chat.
    ASSERT_EQ(sheet->uniqueCandidates().size(), 1u);
    EXPECT_EQ(sheet->uniqueCandidates().front().userID, bob);
    EXPECT_TRUE(sheet->selectedIDs().isEmpty());
    sheet->toggle(bob);
    sheet->confirm();
    // The fake notes an operation as text: here one user added to this group. The flag and the
    // sheet have to be gone once it went through.
    ASSERT_TRUE(waitUntil([&] { return fake->groupOperations.contains(QStringLiteral("add 1 ") + group.shortHex()); }));
    EXPECT_FALSE(view->state().showingAddMembers);
    EXPECT_FALSE(view->presentations()->openGroupSheet());
}

// A member removed from the group learns it when a send is refused: the group then shows the
// former member's state and its failed messages offer no retry, which could not succeed.
TEST_F(GroupChatViewTest, ASendRefusedAfterTheRemovalOffersNoRetryAndThePanelTellsIt)
{
    const UserID me = model->identity()->userID;
    // Replaces the whole member list and makes the model read it again, so the test decides
    // exactly whom the page takes for a member.
    auto members = [&](QList<UserID> users) {
        std::vector<GroupMemberRecord> rows;
        for (const UserID& user : users)
            rows.push_back({group, user, 0, std::nullopt, false});
        model->store().replaceGroupMembers(group, rows);
        runTask(model->refreshGroupState(group));
        settle();
    };
    // The user has to be put in explicitly. The fixture's list has ann and carl, with which the
    // page would take the user for a former member from the start and the retry button could not
    // be seen to disappear.
    members({ann, carl, me});
    EXPECT_FALSE(view->timelineController()->isFormerGroupMember());
    MessageRecord mine = message(1, QStringLiteral("还在吗"), true, group);
    mine.state = MessageState::failed;
    store(mine);
    waitForWindow(1);
    // Finds the button anew on each call, because the row and its footer may be made again when
    // the state changes. It gives null when there is no row or no footer, which the callers check
    // first.
    auto retry = [&]() -> QPushButton* {
        ChatMessageRow* row = view->row(mine.msgID);
        auto* footer = row ? qobject_cast<MessageSendFooter*>(row->bubble()->footerWidget()) : nullptr;
        return footer ? footer->retryButton() : nullptr;
    };
    ASSERT_TRUE(retry());
    // isVisibleTo() asks whether the button would show with the page, so the answer does not
    // depend on whether the page itself is on the screen.
    EXPECT_TRUE(retry()->isVisibleTo(view.get()));

    // Removed meanwhile: the chain that the refused send brought along no longer lists the user,
    // which the open view has not read yet.
    model->store().replaceGroupMembers(group, {{group, ann, 0, std::nullopt, false}, {group, carl, 0, std::nullopt, false}});
    // Makes the next delivery fail the way the session reports a user who is no longer a member.
    // The model turns this into the banner and reads the group again, and that is how the page
    // learns of the removal.
    fake->deliverError = std::make_exception_ptr(SessionError::notGroupMember(group));
    runTask(model->deliverMessage(mine.msgID));
    ASSERT_TRUE(model->banner());
    EXPECT_EQ(model->banner()->text, QString::fromUtf8("你已不在此群聊中，无法发送消息。"));
    ASSERT_TRUE(waitUntil([&] { return view->timelineController()->isFormerGroupMember(); }));
    settle();
    // The button still exists but is hidden, and the footer goes on saying that the message was
    // not sent: the person loses the useless action, not the information.
    ASSERT_TRUE(retry());
    EXPECT_FALSE(retry()->isVisibleTo(view.get()));
    EXPECT_EQ(qobject_cast<MessageSendFooter*>(view->row(mine.msgID)->bubble()->footerWidget())->text(),
              QString::fromUtf8("发送失败"));
    // The panel is opened after the removal, so it has to show the former member's state from its
    // first layout.
    view->toggleChatInfo();
    settle();
    auto* panel = view->findChild<GroupInfoPanel*>();
    ASSERT_TRUE(panel);
    ASSERT_TRUE(panel->notMemberLabel());
    EXPECT_TRUE(panel->notMemberLabel()->isVisibleTo(panel));
}

// Switching the appearance with a group chat and its information panel open: the header, the
// bubbles and the panel take the new appearance's colours, as a page opened afterwards would.
// A member this device never met is named in the group's notices once the directory answers,
// as in the group's picture.
TEST_F(GroupChatViewTest, NoticesNameAMemberNeverMetOnceTheDirectoryAnswers)
{
    // A random id belongs to no contact, so the device has no name for it and the notice has to
    // begin with the short id.
    const UserID dora = UserID::random();
    store(invitation(1, dora));
    waitForWindow(1);
    expectNamedOnceTheDirectoryAnswers(dora, QStringLiteral("dora"));
}

// The same for a notice that came with a page of older messages.
TEST_F(GroupChatViewTest, ANoticeOnAnOlderPageNamesAMemberNeverMetOnceTheDirectoryAnswers)
{
    const UserID dora = UserID::random();
    store(invitation(1, dora));
    // The notice is the oldest message, at second 1, followed by a hundred at seconds 2 to 101.
    // That makes 101 in all, one more than the first window holds, so the notice falls on the
    // older page.
    for (int i = 0; i < 100; ++i) {
        MessageRecord later = message(2 + i, QStringLiteral("消息 %1").arg(i), false, group);
        later.senderUserID = ann;
        store(later);
    }
    // The open window is read again after each of these writes, so a read that ran between two
    // of them holds a hundred messages and no older page: the wait is for the last one.
    ASSERT_TRUE(waitUntil([&] {
        return model->messages().size() == 100 && model->hasOlderMessages() && !model->isLoadingMessagePage();
    }));
    settle();
    // Brings in the remaining message, which makes 101, and with it the notice.
    model->loadMoreMessages(true);
    waitForWindow(101);
    // The notice is now the first entry. At offset 0 its row is in view, so its label exists and
    // can be found among the page's children.
    view->timeline()->scrollToOffset(0, false);
    settle();
    expectNamedOnceTheDirectoryAnswers(dora, QStringLiteral("dora"));
}

// A notice's line is drawn in the secondary colour of the appearance, not in the text colour.
TEST_F(GroupChatViewTest, ANoticeLineIsDrawnInTheSecondaryColour)
{
    const QPalette before = QApplication::palette();
    store(invitation(1, carl));
    waitForWindow(1);
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        SCOPED_TRACE(appearance == Appearance::dark ? "dark" : "light");
        switchAppearance(appearance);
        settle();
        // The label is searched again for both appearances instead of being kept, as a switch may
        // make the row anew.
        const QLabel* line = nullptr;
        for (const QLabel* label : view->findChildren<QLabel*>())
            if (label->text().endsWith(QString::fromUtf8("加入了群聊")))
                line = label;
        ASSERT_TRUE(line);
        // Asks the label which role it draws its text with and compares that role's colour. A
        // check of a fixed role would pass or fail regardless of the colour really used for the
        // line.
        EXPECT_EQ(line->palette().color(line->foregroundRole()), DesignTokens::secondaryLabel().resolve(appearance));
    }
    // The palette belongs to the application and not to the test, so the next test would start in
    // the dark appearance without this.
    QApplication::setPalette(before);
}

TEST_F(GroupChatViewTest, AnOpenChatAndItsPanelFollowASwitchOfAppearance)
{
    const QPalette before = QApplication::palette();
    // Starts from a known appearance, so the first switch, to dark, is a real change and the open
    // page has to follow it.
    QApplication::setPalette(DesignTokens::palette(Appearance::light));
    MessageRecord incoming = message(1, QStringLiteral("你好"), false, group);
    incoming.senderUserID = ann;
    store(incoming);
    waitForWindow(1);
    view->toggleChatInfo();
    settle();
    auto* panel = view->findChild<GroupInfoPanel*>();
    ASSERT_TRUE(panel);
    ChatMessageRow* row = view->row(incoming.msgID);
    ASSERT_TRUE(row);
    auto text = [](const QWidget* w) { return w->palette().color(QPalette::WindowText); };
    // Goes there, back and there again: a colour taken over once and then kept would pass the
    // first turn and fail the second.
    for (const Appearance appearance : {Appearance::dark, Appearance::light, Appearance::dark}) {
        switchAppearance(appearance);
        settle();
        // The row is fetched again after the switch, since the one from before may have been
        // replaced.
        row = view->row(incoming.msgID);
        ASSERT_TRUE(row);
        EXPECT_EQ(text(view->header()->titleLabel()), DesignTokens::primaryLabel().resolve(appearance));
        EXPECT_EQ(row->bubble()->fillColor(), DesignTokens::incomingBubble().resolve(appearance));
        EXPECT_EQ(DesignTokens::appearanceOf(panel), appearance);
        // Every text on the page, in the panel and under the style sheets of buttons included.
        for (QLabel* label : view->findChildren<QLabel*>()) {
            // Hidden and empty labels are passed over: the check is about text that a person can
            // read on the page.
            if (label->isVisibleTo(view.get()) && !label->text().isEmpty()) {
                EXPECT_EQ(DesignTokens::appearanceOf(label), appearance) << label->text().toStdString();
            }
        }
    }
    QApplication::setPalette(before);
}

TEST_F(GroupChatViewTest, MentionPickerFollowsTheDraftAndAPickIsSentSorted)
{
    MessageEditor* editor = view->composer()->editor();
    // The @ opens the picker with both members. Down moves through them and begins again at the
    // top, and since there are two, the second press is already the one that wraps.
    QTest::keyClicks(editor, QStringLiteral("hi @"));
    EXPECT_TRUE(view->composerController()->mentionPickerVisible());
    EXPECT_EQ(view->composerController()->mentionCandidates().size(), 2u);
    EXPECT_EQ(view->composerController()->highlightedMention()->userID, carl); // the model lists "Boss" before "ann"
    QTest::keyClick(editor, Qt::Key_Down);
    EXPECT_EQ(view->composerController()->highlightedMention()->userID, ann);
    QTest::keyClick(editor, Qt::Key_Down); // wraps
    EXPECT_EQ(view->composerController()->highlightedMention()->userID, carl);
    // Escape closes the picker but leaves the text, so typing on after the @ opens it again with
    // what was typed as the filter. "bo" finds carl by his note "Boss", whatever the case of the
    // letters.
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_FALSE(view->composerController()->mentionPickerVisible());
    QTest::keyClicks(editor, QStringLiteral("bo"));
    ASSERT_TRUE(view->composerController()->mentionPickerVisible());
    EXPECT_EQ(view->composerController()->mentionCandidates().size(), 1u);
    QTest::keyClick(editor, Qt::Key_Return); // picks instead of sending
    // The pick replaces the typed "@bo" by the full name and a space. The user is kept next to the
    // text in `mentionedUsers`, which is where the ids to send come from.
    EXPECT_EQ(view->state().draft, QStringLiteral("hi @Boss "));
    EXPECT_FALSE(view->composerController()->mentionPickerVisible());
    EXPECT_EQ(view->state().mentionedUsers, QSet<UserID>{carl});
    QTest::keyClicks(editor, QStringLiteral("@an")); // "a" alone would also match carl
    view->composerController()->mentionSelect();
    EXPECT_EQ(view->state().draft, QStringLiteral("hi @Boss @ann "));
    EXPECT_EQ(view->state().mentionedUsers, (QSet<UserID>{carl, ann}));
    // Return was pressed once by now and went to the picker. Nothing may have been sent by it.
    EXPECT_TRUE(fake->savedTexts.empty());

    // With the picker closed the same key sends. The wait is also for the end of the staging,
    // because the draft and the mentions checked below are cleared by the send.
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !fake->savedTexts.empty() && !view->state().stagingMessage; }));
    const auto sent = fake->savedTexts.front();
    ASSERT_TRUE(sent.mentions);
    // Which of the two ids comes first depends on their values, so the test sorts the hex forms
    // itself instead of naming an order.
    QStringList expected{ann.hex(), carl.hex()};
    expected.sort();
    EXPECT_EQ(*sent.mentions, expected);
    EXPECT_TRUE(view->state().mentionedUsers.isEmpty());
    EXPECT_TRUE(view->state().draft.isEmpty());
}

TEST_F(GroupChatViewTest, DeletingAnInsertedNamePrunesItAndRetypingDoesNotAddItBack)
{
    MessageEditor* editor = view->composer()->editor();
    QTest::keyClicks(editor, QStringLiteral("@"));
    // Needs an open picker, since the highlighted mention is taken out of its optional. The @
    // typed just before sees to that.
    view->composerController()->insertMention(*view->composerController()->highlightedMention());
    EXPECT_EQ(view->state().mentionedUsers.size(), 1);
    // A mention counts for as long as its inserted text is whole, the space after the name
    // included. Taking the space away drops the user from the set, and typing it again restores
    // the same text but not the mention: only another pick adds the user.
    QTest::keyClick(editor, Qt::Key_Backspace); // the trailing space
    EXPECT_TRUE(view->state().mentionedUsers.isEmpty());
    QTest::keyClicks(editor, QStringLiteral(" "));
    EXPECT_TRUE(view->state().mentionedUsers.isEmpty());
    EXPECT_FALSE(view->header()->callButton()->isVisible()); // groups have no call button
}

TEST_F(ChatViewBehaviourTest, LocateCentresHighlightsAndReleasesAfterTheHold)
{
    storeThree();
    makeView();
    // Setting the highlight makes the page ask the timeline for a scroll to this message at once,
    // which is why the request is checked before settle() lets it run.
    model->setHighlightedMessage(window[2].msgID);
    ASSERT_TRUE(view->state().timelineScrollRequest);
    ASSERT_TRUE(view->state().timelineScrollRequest->item);
    EXPECT_EQ(view->state().timelineScrollRequest->item->messageID, window[2].msgID);
    settle();
    EXPECT_TRUE(view->row(window[2].msgID)->isHighlighted());
    EXPECT_FALSE(view->row(window[0].msgID)->isHighlighted());
    // The band runs to both edges of the timeline, past the 552-point column of the row.
    {
        QWidget* viewport = view->timeline()->viewport();
        // The row's place in the viewport's coordinates, in which the picture below is taken.
        const QRect row(view->row(window[2].msgID)->mapTo(viewport, QPoint()), view->row(window[2].msgID)->size());
        // Makes sure there is room beside the row. Without it the samples near the edges would
        // fall on the row itself and say nothing about the band.
        ASSERT_LT(row.width(), viewport->width() - 100);
        const QImage shot = viewport->grab().toImage();
        const QColor background = DesignTokens::chatBackground().in(view.get());
        // The picture is in device pixels while the geometry is in points, so positions are
        // multiplied by the pixel ratio: at a ratio of 2 a row centred at 100 is sampled at 200.
        const int y = int(row.center().y() * shot.devicePixelRatio());
        const int right = int((viewport->width() - 4) * shot.devicePixelRatio());
        EXPECT_NE(shot.pixelColor(right, y).rgb(), background.rgb());
        EXPECT_NE(shot.pixelColor(2, y).rgb(), background.rgb());
        // Six points below the row the background is back, so the band is as high as the row and
        // does not colour the whole page.
        EXPECT_EQ(shot.pixelColor(right, int((row.bottom() + 6) * shot.devicePixelRatio())).rgb(), background.rgb());
    }
    // The end of the hold is queued by the fixture and not timed, so the test can check its
    // length, 1200 ms, and run it without waiting.
    ASSERT_EQ(scheduled.size(), 1u);
    EXPECT_EQ(scheduled.front().ms, 1200);
    model->setHighlightedMessage(window[0].msgID); // a new locate replaces the old hold
    settle();
    EXPECT_TRUE(view->row(window[0].msgID)->isHighlighted());
    runScheduled();
    EXPECT_FALSE(model->highlightedMessage());
    EXPECT_FALSE(view->row(window[0].msgID)->isHighlighted());

    // There is no row to scroll to for such an id, so the highlight is dropped at once, without a
    // hold.
    model->setHighlightedMessage(MessageID::random()); // not in the window
    EXPECT_FALSE(model->highlightedMessage());
}

TEST_F(ChatViewBehaviourTest, DropTwoFilesThenAPngRefuseTextAndTheAttachmentDrag)
{
    open();
    makeView();
    QTemporaryDir files;
    const QList<QUrl> urls = writeFiles(files, {"one.pdf", "two.txt"});
    const QByteArray png = encodedPicture(4, 4, "PNG");

    QMimeData text;
    text.setText(QStringLiteral("hello"));
    EXPECT_FALSE(view->composerController()->handleDrop(&text));
    // Has the same usable file URLs as the drop further below. The program's own type alone makes
    // the difference: a chip dragged over its own page must not be added again.
    QMimeData own;
    own.setUrls(urls);
    own.setData(QStringLiteral("com.vemlo.tessarin.attachment-drag"), "x");
    EXPECT_FALSE(view->composerController()->handleDrop(&own));
    EXPECT_TRUE(view->state().attachmentDraft.isEmpty());

    // Files that come with a picture of themselves (as a file manager offers): the files alone.
    QMimeData drop;
    drop.setUrls(urls);
    drop.setData(QStringLiteral("image/png"), png);
    EXPECT_TRUE(view->composerController()->handleDrop(&drop));
    EXPECT_EQ(view->state().attachmentDraft.items.size(), 2);
    // An image from a browser: its data, written on a worker thread, after the drop was taken.
    QMimeData browser;
    // The address is not a local file, so it cannot be attached itself; the picture's data that
    // came along is used. The drop reports success before the file exists, hence the wait for the
    // third item.
    browser.setUrls({QUrl(QStringLiteral("https://example.invalid/a.png"))});
    browser.setData(QStringLiteral("image/png"), png);
    EXPECT_TRUE(view->composerController()->handleDrop(&browser));
    ASSERT_TRUE(waitUntil([&] { return view->state().attachmentDraft.items.size() == 3; }));
    const auto items = view->state().attachmentDraft.items;
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0].url, urls[0]);
    EXPECT_EQ(items[1].url, urls[1]);
    EXPECT_TRUE(items[2].url.toLocalFile().endsWith(QStringLiteral(".png")));
    EXPECT_TRUE(view->state().composerFocused);
    QFile written(items[2].url.toLocalFile());
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), png); // PNG data is kept as it is

    QMimeData again; // the same file again is not added twice
    again.setUrls({urls[0]});
    EXPECT_TRUE(view->composerController()->handleDrop(&again));
    EXPECT_EQ(view->state().attachmentDraft.items.size(), 3);

    QMimeData pasteText; // paste without file URLs changes nothing
    pasteText.setText(QStringLiteral("just text"));
    view->composerController()->pasteFiles(&pasteText);
    EXPECT_EQ(view->state().attachmentDraft.items.size(), 3);
    // The composer made this file for the dropped picture, so the test removes it through the
    // composer's own function.
    ComposerPaste::removePastedFile(items[2].url);
}

// A chip's 粘贴 adds the files copied (from the file manager, or a chip's 复制) to the draft.
TEST_F(ChatViewBehaviourTest, AChipsPasteAddsTheCopiedFiles)
{
    open();
    makeView();
    QTemporaryDir files;
    const QList<QUrl> urls = writeFiles(files, {"one.pdf", "two.txt"});
    // One of the two files is in the draft before the paste, so the paste has to add the other and
    // leave this one alone.
    ASSERT_TRUE(view->composerController()->receiveFiles({urls[0]}));
    // Made with new because the clipboard takes ownership of what it is given.
    auto* copied = new QMimeData;
    copied->setUrls(urls);
    QGuiApplication::clipboard()->setMimeData(copied);
    ComposerAttachmentStrip* strip = view->composer()->attachmentStrip();
    // The menu is made without a parent, so the test owns it. Its action is triggered directly and
    // the menu need not be shown.
    std::unique_ptr<QMenu> menu(strip->contextMenu(view->state().attachmentDraft.items.front().id, nullptr));
    for (QAction* action : menu->actions()) {
        if (action->text() == QStringLiteral("粘贴"))
            action->trigger();
    }
    EXPECT_EQ(view->state().attachmentDraft.urls(), urls); // the one already there is not added twice
    EXPECT_EQ(view->composer()->attachments().urls(), urls);
}

// A drag whose data is read only when asked, and that counts what is asked.
class CountingDrag : public QMimeData {
public:
    // Mutable because Qt asks for data through a const function, which has to note the request all
    // the same.
    mutable QStringList reads;

protected:
    // QMimeData fetches its contents through this function, while a question for the formats on
    // offer does not come here. An empty list therefore means that the formats were looked at but
    // no data was read.
    QVariant retrieveData(const QString& type, QMetaType preferred) const override
    {
        reads.append(type);
        return QMimeData::retrieveData(type, preferred);
    }
};

TEST_F(ChatViewBehaviourTest, AHoveringPictureIsNotReadUntilItIsDropped)
{
    open();
    makeView();
    const QByteArray png = encodedPicture(4, 4, "PNG");
    CountingDrag drag;
    drag.setData(QStringLiteral("image/png"), png);
    drag.setData(QStringLiteral("image/tiff"), "tiff");
    const QPoint at(400, 200);
    QDragEnterEvent enter(at, Qt::CopyAction, &drag, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view.get(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_TRUE(view->state().isDropTarget);
    // A drag sends a move for every step of the pointer. Reading the picture each time would make
    // a large one, or one that another program has to produce first, hold up the drag.
    for (int step = 0; step < 5; ++step) {
        QDragMoveEvent move(at + QPoint(0, step), Qt::CopyAction, &drag, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view.get(), &move);
        EXPECT_TRUE(move.isAccepted());
    }
    // After one enter and five moves the drop was accepted each time, yet the decision was made
    // from the offered formats alone.
    EXPECT_EQ(drag.reads, QStringList());

    QDropEvent drop(QPointF(at), Qt::CopyAction, &drag, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view.get(), &drop);
    EXPECT_TRUE(drag.reads.contains(QStringLiteral("image/png")));
    ASSERT_TRUE(waitUntil([&] { return view->state().attachmentDraft.items.size() == 1; }));
    ComposerPaste::removePastedFile(view->state().attachmentDraft.items.front().url);

    // A web link alone is still no drop.
    QMimeData link;
    link.setUrls({QUrl(QStringLiteral("https://example.invalid/page"))});
    QDragEnterEvent linkEnter(at, Qt::CopyAction, &link, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view.get(), &linkEnter);
    EXPECT_FALSE(linkEnter.isAccepted());
    EXPECT_FALSE(view->state().isDropTarget);
}

TEST_F(ChatViewBehaviourTest, TheDropHighlightStaysOnWhileFilesHoverTheEditor)
{
    open();
    makeView();
    // The highlight's visibility is checked, and a child of a page that is not shown does not
    // count as visible.
    view->show();
    MessageEditor* editor = view->composer()->editor();
    const QPoint inside = editor->rect().center();
    // The events go to the editor's viewport, the widget that gets them when the pointer is over
    // the text. The page has to notice them from there, although it does not receive them itself.
    auto dragOver = [&](const QMimeData& data) {
        QDragEnterEvent enter(inside, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(editor->viewport(), &enter);
    };
    auto leave = [&] {
        QDragLeaveEvent left;
        QCoreApplication::sendEvent(editor->viewport(), &left);
    };

    QTemporaryDir files;
    const QString path = files.filePath(QStringLiteral("plan.pdf"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
    file.close();
    QMimeData fileDrag;
    fileDrag.setUrls({QUrl::fromLocalFile(path)});
    dragOver(fileDrag);
    EXPECT_TRUE(view->state().isDropTarget);
    EXPECT_TRUE(view->dropHighlight()->isVisible());
    leave();
    EXPECT_FALSE(view->state().isDropTarget);
    EXPECT_FALSE(view->dropHighlight()->isVisible());

    dragOver(fileDrag); // dropped on the editor: taken, and the highlight goes
    QDropEvent drop(QPointF(inside), Qt::CopyAction, &fileDrag, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(editor->viewport(), &drop);
    EXPECT_FALSE(view->state().isDropTarget);
    ASSERT_EQ(view->state().attachmentDraft.items.size(), 1);
    EXPECT_EQ(view->state().attachmentDraft.items.front().url, QUrl::fromLocalFile(path));

    // Text stays the editor's own, and the program's own attachment drag is no drop at all.
    QMimeData text;
    text.setText(QStringLiteral("hello"));
    // Text dragged over the editor goes into the text at the pointer, so the page must not
    // announce a file drop.
    dragOver(text);
    EXPECT_FALSE(view->state().isDropTarget);
    QMimeData own;
    own.setUrls({QUrl::fromLocalFile(path)});
    own.setData(QStringLiteral("com.vemlo.tessarin.attachment-drag"), "x");
    dragOver(own);
    EXPECT_FALSE(view->state().isDropTarget);
}

// A folder cannot be sent: dragged or pasted alone (even with a picture of it, as a file manager
// offers) it is taken neither by the page nor by the editor, and among files it is left out. It
// used to wait in the composer and fail when sent, as a file that was not found.
TEST_F(ChatViewBehaviourTest, AFolderIsNoDropAndIsLeftOutAmongFiles)
{
    QTemporaryDir files;
    ASSERT_TRUE(QDir(files.path()).mkdir(QStringLiteral("photos")));
    const QUrl folder = QUrl::fromLocalFile(files.filePath(QStringLiteral("photos")));
    const QUrl file = writeFiles(files, {"plan.pdf"}).front();
    // `added` is the whole expectation: with an empty list the drag must be refused and the draft
    // stay empty, otherwise exactly these files are attached.
    const struct {
        const char* label;
        QList<QUrl> urls;
        bool withPicture;
        QList<QUrl> added; // empty: no drop
    } cases[] = {
        {"a folder", {folder}, false, {}},
        {"a folder with a picture of it", {folder}, true, {}},
        {"a folder and a file", {folder, file}, false, {file}},
    };
    open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        QMimeData drag;
        drag.setUrls(c.urls);
        // A file manager may offer an image of what is dragged. Without a check for the folder
        // this data would be taken for a dropped picture and attached.
        if (c.withPicture)
            drag.setData(QStringLiteral("image/png"), encodedPicture(4, 4, "PNG"));
        const bool takes = !c.added.isEmpty();
        for (const bool onEditor : {false, true}) {
            SCOPED_TRACE(onEditor ? "on the editor" : "on the page");
            // A new page for both places, so what one of them took cannot be counted for the
            // other.
            makeView();
            view->show();
            QWidget* target = onEditor ? static_cast<QWidget*>(view->composer()->editor()->viewport()) : view.get();
            const QPoint at = onEditor ? target->rect().center() : QPoint(400, 200);
            QDragEnterEvent enter(at, Qt::CopyAction, &drag, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(target, &enter);
            EXPECT_EQ(enter.isAccepted(), takes);
            EXPECT_EQ(view->state().isDropTarget, takes);
            if (takes) {
                QDropEvent drop(QPointF(at), Qt::CopyAction, &drag, Qt::LeftButton, Qt::NoModifier);
                QCoreApplication::sendEvent(target, &drop);
            } else {
                // The enter was refused, after which no drop is delivered. The call goes straight
                // to the handler to show that it decides by itself and does not lean on the
                // refusal.
                EXPECT_FALSE(view->composerController()->handleDrop(&drag)); // dropped all the same
            }
            // Gives an attachment that arrives late the chance to show up before the draft is
            // compared.
            QCoreApplication::processEvents();
            EXPECT_EQ(view->state().attachmentDraft.urls(), c.added);
            EXPECT_EQ(view->composer()->editor()->text(), QString());
        }
        // Copied in the file manager and pasted with Ctrl+V, it is taken as the drop is: the
        // folder's address used to land in the text.
        SCOPED_TRACE("pasted");
        makeView();
        view->show();
        auto* copied = new QMimeData;
        copied->setUrls(c.urls);
        // The copied folder also comes as text. A paste that falls back to the text would write
        // the path into the message, which the check of the editor below rules out.
        copied->setText(c.urls.front().toLocalFile());
        if (c.withPicture)
            copied->setData(QStringLiteral("image/png"), encodedPicture(4, 4, "PNG"));
        QGuiApplication::clipboard()->setMimeData(copied);
        QTest::keyClick(view->composer()->editor(), Qt::Key_V, Qt::ControlModifier);
        QCoreApplication::processEvents();
        EXPECT_EQ(view->state().attachmentDraft.urls(), c.added);
        EXPECT_EQ(view->composer()->editor()->text(), QString());
    }
}

// A peer's name of any length reaches the row's bubble (its avatar, quote and recall notice) cut
// to the shown length.
TEST_F(ChatViewBehaviourTest, AHugeSenderNameIsCutBeforeTheRowLaysItOut)
{
    const UserID longName = addContact(QString(400'000, QLatin1Char('n')));
    runTask(model->reloadContacts());
    MessageRecord m = message(0, QStringLiteral("你好"));
    m.senderUserID = longName;
    store(m);
    open();
    waitForWindow(1);
    makeView();
    ChatMessageRow* row = view->row(m.msgID);
    ASSERT_TRUE(row && row->bubble());
    // The cut name has the limit's number of characters and then one ellipsis on top of it. The
    // comparison is with what the bubble was given, so the cut happened before any layout of the
    // 400,000 characters.
    EXPECT_EQ(row->bubble()->inputs().senderName, QString(shownCharacterLimit, QLatin1Char('n')) + QChar(0x2026));
}

// A reply's quote shows what became of the message it quotes: the recalled text stayed readable
// in it until the reply itself changed.
TEST_F(ChatViewBehaviourTest, AReplysQuoteFollowsTheQuotedMessage)
{
    // `summary` is what the quote has to read after the change. A recalled message gives the
    // recall notice; a message deleted on this device is no longer there to ask, so the preview
    // sent with the reply is used.
    struct Case {
        const char* name;
        std::function<void(ChatStore&, const MessageID&)> change;
        QString summary;
    };
    const Case cases[] = {
        {"recalled", [](ChatStore& s, const MessageID& id) { s.recallMessage(id); }, QStringLiteral("bob：这条消息已撤回")},
        {"deleted here: the reply's own preview", [](ChatStore& s, const MessageID& id) { s.deleteMessages({id}); },
         QStringLiteral("bob：存下的预览")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MessageRecord quoted = message(0, QStringLiteral("原话"));
        MessageRecord reply = message(1, QStringLiteral("回复"));
        // The preview in the payload differs from the text of the quoted message, which makes it
        // visible from which of the two the quote was drawn.
        reply.payload = MessagePayload::text(*reply.body, MessagePayload::Quote{quoted.msgID.hex(), bob.hex(),
                                                                                QStringLiteral("存下的预览")})
                            .encode();
        store(quoted);
        store(reply);
        open();
        waitForWindow(2);
        makeView();
        // Fetches the quote through the row on each call, because the change under test may
        // replace the row or its quote.
        auto quoteOfReply = [&] {
            ChatMessageRow* row = view->row(reply.msgID);
            return row ? qobject_cast<QuoteBlock*>(row->bubble()->quoteWidget()) : nullptr;
        };
        ASSERT_TRUE(quoteOfReply());
        // While the quoted message is there its own text is shown, and not the preview that came
        // with the reply.
        EXPECT_EQ(quoteOfReply()->summaryText(), QStringLiteral("bob：原话"));
        c.change(model->store(), quoted.msgID);
        // The two changes end differently in the model: a deleted message is no longer found, a
        // recalled one is found with its flag set. Either one means the change has arrived.
        ASSERT_TRUE(waitUntil([&] {
            const std::optional<MessageRecord> now = model->message(quoted.msgID);
            return !now || now->recalled;
        }));
        settle();
        ASSERT_TRUE(quoteOfReply());
        EXPECT_EQ(quoteOfReply()->summaryText(), c.summary);
        // Leaves an empty conversation for the next case; otherwise its wait for two messages
        // could be met by those of this one.
        view.reset();
        model->store().deleteMessages({quoted.msgID, reply.msgID});
        waitForWindow(0);
    }
}

// A note given to a contact while the chat is open reaches its rows: the avatars, recall notices
// and quotes went on naming the contact as before until each row changed.
TEST_F(ChatViewBehaviourTest, AContactsNewNameReachesTheRowsThatNameThem)
{
    // Three rows that name bob in three ways: as the sender of a message, in a recall notice, and
    // in the quote of the user's own reply.
    const MessageRecord quoted = message(0, QStringLiteral("原话"));
    MessageRecord recalled = message(1, QString());
    recalled.recalled = true;
    MessageRecord reply = message(2, QStringLiteral("回复"), true);
    reply.payload = MessagePayload::text(*reply.body, MessagePayload::Quote{quoted.msgID.hex(), bob.hex(),
                                                                            QStringLiteral("原话")})
                        .encode();
    for (const MessageRecord& m : {quoted, recalled, reply})
        store(m);
    open();
    waitForWindow(3);
    makeView();
    // Neither of these two lines touches a message. The rows have to change because the contacts
    // did, not because their own record was written again.
    model->store().setContactNote(bob, QStringLiteral("老王"));
    runTask(model->reloadContacts());
    settle();
    ASSERT_TRUE(view->row(quoted.msgID) && view->row(recalled.msgID) && view->row(reply.msgID));
    EXPECT_EQ(view->row(quoted.msgID)->bubble()->inputs().senderName, QStringLiteral("老王"));
    EXPECT_EQ(view->row(recalled.msgID)->bubble()->recalledNoticeText(), QStringLiteral("老王撤回了一条消息"));
    auto* quote = qobject_cast<QuoteBlock*>(view->row(reply.msgID)->bubble()->quoteWidget());
    ASSERT_TRUE(quote);
    EXPECT_EQ(quote->summaryText(), QStringLiteral("老王：原话"));
}

TEST_F(ChatViewBehaviourTest, ReadingAloudShowsTheBarUntilStoppedAndEndsWhenThePageGoes)
{
    storeThree();
    makeView();
    MessageReadAloud* reader = services->reader.get();
    EXPECT_FALSE(view->readAloudBar()->isVisible());
    // Reading starts at the chosen message and goes on through the following ones. Two remain, m0
    // being spoken and m2 to come, so `remaining` includes the current one and m1 is left out as
    // recalled.
    view->row(window[0].msgID)->bubble()->inputs().onReadAloud(window[0]);
    EXPECT_EQ(services->spoken->spoken, QStringList{"m0"}); // the recalled one is skipped, the rest follow
    EXPECT_EQ(reader->remaining(), 2);
    EXPECT_TRUE(view->readAloudBar()->isVisible());
    view->readAloudBar()->findChild<QPushButton*>(QStringLiteral("stopReadingAloud"))->click();
    EXPECT_FALSE(reader->conversationID());
    EXPECT_FALSE(view->readAloudBar()->isVisible());

    // Another conversation's reading shows no bar here and outlives this page; this one's does not.
    const ConversationID other = ConversationID::random();
    // The reader is shared by the conversations. The page compares the reader's conversation with
    // its own before it shows the bar or, when hidden, ends the reading.
    reader->start({QStringLiteral("elsewhere")}, other);
    EXPECT_FALSE(view->readAloudBar()->isVisible());
    view->hide();
    EXPECT_EQ(reader->conversationID(), other);
    view->show();
    // Starting here takes the reader over from the other conversation, after which hiding the page
    // ends the reading.
    view->row(window[2].msgID)->bubble()->inputs().onReadAloud(window[2]);
    EXPECT_EQ(reader->conversationID(), conversation);
    view->hide();
    EXPECT_FALSE(reader->conversationID());
}

// A recall that comes in during the reading takes the message out of it: the text still to
// come is not spoken, and the one being spoken is cut off.
TEST_F(ChatViewBehaviourTest, AMessageRecalledDuringTheReadingIsNotSpoken)
{
    storeThree();
    makeView();
    MessageReadAloud* reader = services->reader.get();
    view->row(window[0].msgID)->bubble()->inputs().onReadAloud(window[0]);
    ASSERT_EQ(reader->remaining(), 2); // m0 being spoken, m2 to come
    // The message still to come is recalled first, so the reading of m0 can be seen to go on: one
    // remains and the conversation is still set. Recalling m0 as well leaves nothing and ends it.
    model->store().recallMessage(window[2].msgID);
    ASSERT_TRUE(waitUntil([&] { return reader->remaining() == 1; }));
    EXPECT_EQ(reader->conversationID(), conversation);
    model->store().recallMessage(window[0].msgID);
    ASSERT_TRUE(waitUntil([&] { return !reader->conversationID(); }));
    EXPECT_EQ(reader->remaining(), 0);
    // m2 was not spoken at any time; the list still has the one text from the start.
    EXPECT_EQ(services->spoken->spoken, QStringList{"m0"});
    EXPECT_FALSE(view->readAloudBar()->isVisible());
}

// A message that came while another section was in front is read once the chat is on screen
// again; it used to keep its badge on the open chat until another chat was chosen.
TEST_F(ChatViewBehaviourTest, MessagesThatCameWhileHiddenAreReadWhenThePageShowsAgain)
{
    storeThree();
    makeView();
    // The count as the conversation list has it. A conversation not found gives -1 and not 0, so a
    // wait for 0 cannot pass because the record is absent.
    auto unread = [this] {
        for (const ConversationRecord& record : model->conversations()) {
            if (record.convID == conversation)
                return record.unreadCount;
        }
        return qint64(-1);
    };
    ASSERT_TRUE(waitUntil([&] { return unread() == 0; }));
    view->hide();
    EXPECT_FALSE(model->visibleConversation());
    store(message(10, QStringLiteral("while away")));
    waitForWindow(4);
    // Seeing the count go to 1 first shows that the message really arrived unread. Otherwise the
    // last wait for 0 could be met by the count from before.
    ASSERT_TRUE(waitUntil([&] { return unread() == 1; }));
    view->show();
    settle();
    EXPECT_EQ(model->visibleConversation(), conversation);
    EXPECT_TRUE(waitUntil([&] { return unread() == 0; }));
}

// The peer names itself: an override or right-to-left letters in the name turn only the name
// around in the safety warning, never the warning after it.
TEST_F(ChatViewBehaviourTest, TheSafetyWarningReadsInOurDirectionWhateverThePeersName)
{
    open();
    // Pinning these keys marks the contact's identity as changed, which is what brings up the
    // warning. The next test checks that mark on the contact itself.
    model->store().pinContactIdentity(bob, QStringLiteral("bob"), QByteArray(32, 'c'), QByteArray(32, 'd'), std::nullopt,
                                      std::nullopt, QDateTime::currentDateTimeUtc());
    // The name is set as bob's note, and the page is made anew for each one, so the warning is
    // built with that name from the start.
    for (const NameWithDirection& n : namesWithDirection()) {
        SCOPED_TRACE(n.what);
        model->store().setContactNote(bob, n.name);
        runTask(model->reloadContacts());
        makeView();
        ASSERT_TRUE(view->safetyWarning()->isVisible());
        const QLabel* text = view->safetyWarning()->findChild<QLabel*>();
        ASSERT_TRUE(text);
        // The second argument is the fixed part after the name; it has to keep its direction
        // whatever characters the name before it contains.
        EXPECT_TRUE(readsInOurDirection(text->text(), QString::fromUtf8(" 的安全码已变更。")));
    }
}

TEST_F(ChatViewBehaviourTest, SafetyWarningUntilAcknowledged)
{
    open();
    model->store().pinContactIdentity(bob, QStringLiteral("bob"), QByteArray(32, 'c'), QByteArray(32, 'd'), std::nullopt,
                                      std::nullopt, QDateTime::currentDateTimeUtc());
    runTask(model->reloadContacts());
    ASSERT_TRUE(model->peerContact(conversation)->identityChangedAt);
    makeView();
    EXPECT_TRUE(view->safetyWarning()->isVisible());
    EXPECT_EQ(view->header()->statusLabel()->text(), QStringLiteral("安全码已变更"));
    // A banner that has nothing to do with the warning, set so that its disappearance can be seen:
    // acknowledging is expected to clear it too.
    model->setBanner(AppBanner::warning(QStringLiteral("x")));
    view->presentations()->acknowledgeSafetyWarning();
    // The contacts pump may show the acknowledged contact before the acknowledgement's own
    // reload ends and clears the banner.
    EXPECT_TRUE(waitUntil([&] { return !view->safetyWarning()->isVisible() && !model->banner(); }));
    EXPECT_FALSE(view->safetyWarning()->isVisible());
    EXPECT_FALSE(model->banner());
}

} // namespace
} // namespace tessarin::test

namespace tessarin::test {
namespace {

// Fixture for what happens to attachments and text on sending. The files a test writes are in
// `files` and are deleted with it after that test, so a file found gone earlier was removed by the
// code under test.
class ChatViewSendingTest : public ConversationFixture {
protected:
    QUrl writeFile(const QString& name, const QByteArray& data)
    {
        QFile file(files.filePath(name));
        // Reported with EXPECT, since a function that returns a URL cannot use ASSERT. The file is
        // closed, and so complete on disk, when the function returns.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
        return QUrl::fromLocalFile(file.fileName());
    }
    QTemporaryDir files;
};

TEST_F(ChatViewSendingTest, AttachmentsGoAsImageGroupAndFileAndFailuresReturnToTheStrip)
{
    open();
    makeView();
    // The contents are three letters and no real picture, yet both files go out together as one
    // batch of images.
    const QUrl a = writeFile(QStringLiteral("a.png"), "png");
    const QUrl b = writeFile(QStringLiteral("b.png"), "png");
    const QUrl pdf = writeFile(QStringLiteral("plan.pdf"), "pdf");
    ASSERT_TRUE(view->composerController()->receiveFiles({a, b, pdf}));
    view->composerController()->editDraft(QStringLiteral(" \n "));
    // Makes the fake refuse this one path, so a single send has both a part that succeeds and a
    // part that fails.
    fake->failingPaths.append(pdf.toLocalFile());
    view->composerController()->send();
    // The strip is emptied as soon as sending begins, before any result is known. What could not
    // be sent comes back afterwards, and that return is what the wait below looks for.
    EXPECT_TRUE(view->state().attachmentDraft.isEmpty());
    EXPECT_EQ(view->state().draft, QStringLiteral(" \n ")); // blank text stays, nothing else is sent
    ASSERT_TRUE(waitUntil([&] { return !view->state().attachmentDraft.isEmpty(); }));
    EXPECT_EQ(fake->batches, (QList<QStringList>{{a.toLocalFile(), b.toLocalFile()}}));
    EXPECT_EQ(view->state().attachmentDraft.urls(), QList<QUrl>{pdf}); // only the failed one comes back
    EXPECT_TRUE(fake->savedTexts.empty());
    EXPECT_TRUE(QFile::exists(a.toLocalFile())); // the user's own files are never removed
}

TEST_F(ChatViewSendingTest, PastedImagesAreRemovedOnceSentAndEditsDuringTheSendSurvive)
{
    open();
    makeView();
    const QByteArray png = encodedPicture(4, 4, "PNG");
    QMimeData drop;
    drop.setData(QStringLiteral("image/png"), png);
    ASSERT_TRUE(view->composerController()->handleDrop(&drop));
    ASSERT_TRUE(waitUntil([&] { return !view->state().attachmentDraft.isEmpty(); })); // written off the main thread
    const QUrl pasted = view->state().attachmentDraft.items.front().url;
    ASSERT_TRUE(QFile::exists(pasted.toLocalFile()));
    view->composerController()->editDraft(QStringLiteral("look"));
    view->composerController()->send();
    // send() returned while the text was still being stored, so the draft changes in between. The
    // stored text has to be "look", and clearing the draft after the send must not take the newer
    // "look again" with it.
    view->composerController()->editDraft(QStringLiteral("look again")); // edited while the text is stored
    ASSERT_TRUE(waitUntil([&] { return !view->state().stagingMessage && !fake->sentFiles.isEmpty(); }));
    // The pasted picture's file is removed some time after the send itself, so it has a wait of
    // its own.
    ASSERT_TRUE(waitUntil([&] { return !QFile::exists(pasted.toLocalFile()); }));
    EXPECT_EQ(view->state().draft, QStringLiteral("look again"));
    ASSERT_EQ(fake->savedTexts.size(), 1u);
    EXPECT_EQ(fake->savedTexts.front().text, QStringLiteral("look"));
}

TEST_F(ChatViewSendingTest, PastedImagesThatLeaveTheDraftUnsentAreRemoved)
{
    const QByteArray png = encodedPicture(4, 4, "PNG");
    const QUrl own = writeFile(QStringLiteral("own.txt"), "mine");
    // Two ways for a picture to leave the draft unsent. Both act on the page of the current turn,
    // since `view` is read when the step runs and not when the table is built.
    const struct {
        const char* label;
        std::function<void()> leave;
    } cases[] = {
        {"chips taken back with Backspace",
         [&] {
             // One press for each chip: the picture, which came last, goes first and then the
             // user's own file.
             QTest::keyClick(view->composer()->editor(), Qt::Key_Backspace);
             QTest::keyClick(view->composer()->editor(), Qt::Key_Backspace);
         }},
        {"the page goes", [&] { view.reset(); }},
    };
    open();
    for (const auto& c : cases) {
        makeView();
        // The user's own file goes through the same steps as the pasted picture, so the checks can
        // tell a file the composer made, which it deletes, from one it was merely given, which it
        // must leave.
        ASSERT_TRUE(view->composerController()->receiveFiles({own}));
        QMimeData drop;
        drop.setData(QStringLiteral("image/png"), png);
        ASSERT_TRUE(view->composerController()->handleDrop(&drop));
        ASSERT_TRUE(waitUntil([&] { return view->state().attachmentDraft.items.size() == 2; })) << c.label;
        const QUrl pasted = view->state().attachmentDraft.items.back().url;
        ASSERT_TRUE(QFile::exists(pasted.toLocalFile())) << c.label;
        c.leave();
        // In the second case the page is gone by now and has no state to ask.
        if (view) {
            EXPECT_TRUE(view->state().attachmentDraft.isEmpty()) << c.label;
        }
        // Checked without a wait: the file has to be gone as soon as the step is over.
        EXPECT_FALSE(QFile::exists(pasted.toLocalFile())) << c.label;
        EXPECT_TRUE(QFile::exists(own.toLocalFile())) << c.label; // the user's own file stays
    }
    EXPECT_TRUE(fake->batches.isEmpty());
    EXPECT_TRUE(fake->sentFiles.isEmpty());
}

// A pasted picture whose chip is cut keeps its file while the clipboard names it: it can be
// pasted back (or into another program); once other chips are cut or copied in its place, it goes.
TEST_F(ChatViewSendingTest, ACutPastedPictureCanBePastedBack)
{
    open();
    makeView();
    const QUrl own = writeFile(QStringLiteral("own.txt"), "mine");
    ASSERT_TRUE(view->composerController()->receiveFiles({own}));
    QMimeData drop;
    drop.setData(QStringLiteral("image/png"), encodedPicture(4, 4, "PNG"));
    ASSERT_TRUE(view->composerController()->handleDrop(&drop));
    ASSERT_TRUE(waitUntil([&] { return view->state().attachmentDraft.items.size() == 2; }));
    const QUrl pasted = view->state().attachmentDraft.items.back().url;
    auto choose = [&](const QUrl& chip, const QString& title) { chooseOnChip(view.get(), chip, title); };
    // The chip leaves the draft but its file stays, because the clipboard now refers to it.
    // Deleting it here would leave the paste that follows with nothing to attach.
    choose(pasted, QStringLiteral("剪切"));
    EXPECT_EQ(view->state().attachmentDraft.urls(), QList<QUrl>{own});
    EXPECT_TRUE(QFile::exists(pasted.toLocalFile()));
    // Pasting through the other chip's menu puts the picture at the end of the draft.
    choose(own, QStringLiteral("粘贴"));
    EXPECT_EQ(view->state().attachmentDraft.urls(), (QList<QUrl>{own, pasted}));

    choose(pasted, QStringLiteral("剪切"));
    // Copying another chip replaces the clipboard's contents. The cut picture is then in neither
    // the draft nor the clipboard, so nothing can bring it back and its file goes.
    choose(own, QStringLiteral("复制"));
    EXPECT_FALSE(QFile::exists(pasted.toLocalFile()));
    EXPECT_TRUE(QFile::exists(own.toLocalFile())); // the user's own file stays
}

TEST_F(ChatViewSendingTest, QuotedReplyCarriesTheQuoteAndClearsIt)
{
    const MessageRecord original = message(0, QStringLiteral("lunch?"));
    store(original);
    open();
    waitForWindow(1);
    makeView();
    // Calls the callback the bubble was given for quoting, which puts the message into the page's
    // state and shows the bar above the composer.
    view->row(original.msgID)->bubble()->inputs().onQuote(original);
    ASSERT_TRUE(view->state().quoting);
    EXPECT_TRUE(view->quoteBar()->isVisible());
    view->composerController()->editDraft(QStringLiteral("yes"));
    view->composerController()->send();
    // The quote is cleared by the send, so the state is checked once the staging is over and not
    // just when the text was stored.
    ASSERT_TRUE(waitUntil([&] { return !fake->savedTexts.empty() && !view->state().stagingMessage; }));
    ASSERT_TRUE(fake->savedTexts.front().quote);
    EXPECT_FALSE(view->state().quoting);
    EXPECT_FALSE(view->quoteBar()->isVisible());
}

} // namespace
} // namespace tessarin::test

namespace tessarin::test {
namespace {

// Adds nothing to the fixture and serves to group the tests of the sheets and dialogs under a name
// of their own.
class ChatViewSheetsTest : public ConversationFixture {};

TEST_F(ChatViewSheetsTest, FileImporterAddsTheChosenFilesWithoutSending)
{
    QTemporaryDir files;
    QList<QUrl> chosen;
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
        QFile file(files.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        chosen.append(QUrl::fromLocalFile(file.fileName()));
    }
    int asked = 0;
    ChatView::Environment environment;
    // Takes the place of the system's file dialog. It answers before it returns, so everything
    // that follows from the choice has happened when click() is back and the checks below need no
    // wait.
    environment.pickFiles = [&](QWidget*, std::function<void(QList<QUrl>)> done) {
        ++asked;
        done(chosen);
    };
    open();
    makeView({800, 600}, environment);
    // Takes the focus away first, so that the check further down shows the import gave it back to
    // the composer.
    view->presence()->setComposerFocused(false);
    view->composerController()->addImportedFiles({}); // cancelled: nothing
    EXPECT_TRUE(view->state().attachmentDraft.isEmpty());
    QAbstractButton* fileButton = nullptr;
    for (auto* button : view->composer()->toolRow()->findChildren<QAbstractButton*>())
        if (button->accessibleName() == QStringLiteral("发送文件"))
            fileButton = button;
    ASSERT_TRUE(fileButton);
    // The button is found by its accessible name, so the test also depends on that name being set.
    // One click must open the picker once and leave its flag cleared.
    fileButton->click();
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(view->state().showingFileImporter);
    EXPECT_EQ(view->state().attachmentDraft.items.size(), 3);
    EXPECT_TRUE(view->state().composerFocused);
    view->composerController()->addImportedFiles({chosen[1]}); // already in the draft
    EXPECT_EQ(view->state().attachmentDraft.items.size(), 3);
    EXPECT_TRUE(fake->sentFiles.isEmpty());
    EXPECT_TRUE(fake->batches.isEmpty());
}

TEST_F(ChatViewSheetsTest, ThePanelsAddActionInADirectChatStartsAGroupWithThePeer)
{
    const UserID ann = addContact(QStringLiteral("ann"));
    runTask(model->reloadContacts());
    open();
    makeView();
    view->toggleChatInfo();
    auto* add = view->chatInfoPanel()->findChild<QPushButton*>(QStringLiteral("addCell"));
    ASSERT_TRUE(add);
    add->click();
    NewGroupSheet* sheet = view->presentations()->openGroupSheet();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(view->state().showingNewGroup);
    QList<UserID> candidates;
    for (const ContactRecord& contact : sheet->uniqueCandidates())
        candidates.append(contact.userID);
    // Both contacts are offered, and the peer of this chat is already chosen, so confirming would
    // start a group with at least bob.
    EXPECT_EQ(candidates, (QList<UserID>{ann, bob}));
    EXPECT_EQ(sheet->selectedIDs(), QSet<UserID>{bob});
    sheet->reject(); // closing clears the field and creates nothing
    EXPECT_FALSE(view->state().showingNewGroup);
    EXPECT_TRUE(view->state().showingChatInfo);

    // The sheet is opened a second time after being closed, which needs the flag cleared above.
    // ann is added to the preselected bob, and this makes the two in the operation noted by the
    // fake.
    add->click();
    sheet = view->presentations()->openGroupSheet();
    ASSERT_TRUE(sheet);
    sheet->toggle(ann);
    sheet->confirm();
    // The new group has to become the selected conversation, so the wait covers both its creation
    // and the change to it.
    ASSERT_TRUE(waitUntil([&] { return model->selectedConversation() == fake->createdGroup; }));
    EXPECT_EQ(fake->groupOperations.count(QStringLiteral("create  2")), 1);
}

TEST_F(ChatViewSheetsTest, ClearHistoryEmptiesDraftAndQuoteOnlyWhenConfirmed)
{
    const MessageRecord m = message(0, QStringLiteral("old"));
    store(m);
    open();
    waitForWindow(1);
    makeView();
    // Something in both places that clearing touches, so that the rejected question can be seen to
    // leave the draft alone and the confirmed one to empty draft and quote.
    view->composerController()->editDraft(QStringLiteral("draft"));
    view->composerController()->quote(m);
    view->presentations()->requestClearHistory();
    ASSERT_TRUE(view->presentations()->openConfirmation());
    EXPECT_EQ(view->presentations()->openConfirmation()->windowTitle(), QStringLiteral("清空聊天记录？"));
    view->presentations()->openConfirmation()->reject();
    EXPECT_FALSE(view->state().confirmingClearHistory);
    EXPECT_EQ(view->state().draft, QStringLiteral("draft"));
    view->presentations()->requestClearHistory();
    // Nothing is clicked if no button has this text; the wait for an empty draft then fails.
    for (QAbstractButton* button : view->presentations()->openConfirmation()->buttons())
        if (button->text() == QStringLiteral("清空"))
            button->click();
    ASSERT_TRUE(waitUntil([&] { return view->state().draft.isEmpty(); }));
    EXPECT_FALSE(view->state().quoting);
    // The messages go from the model's window later than the draft from the page, so they are
    // awaited separately.
    ASSERT_TRUE(waitUntil([&] { return model->messages().empty(); }));
}

} // namespace
} // namespace tessarin::test
