/*
 * Drives the favorites sheets as live widgets over a model with a fake engine: the note editor,
 * the send sheet, the detail view, and the saved-moment content with its media viewer. A test
 * builds records, stores those the model must know, presses buttons or calls the sheet's methods,
 * then checks the widgets together with what the fake engine received. Saving, sending,
 * downloading and reading finish later, so checks placed straight after an action see the busy
 * state and those after waitUntil see the outcome. The last test compares pixels of sheets that
 * lived through an appearance switch with sheets made after it.
 */
#include "tests/favorites/FavoritesFixture.h"

#include "Tessarin/Chat/Bubbles/SelectableMessageText.h"
#include "Tessarin/Design/AppearanceSwitch.h"
#include "Tessarin/Design/TextHead.h"
#include "Tessarin/Favorites/FavoriteDetailView.h"
#include "Tessarin/Favorites/FavoriteNoteEditor.h"
#include "Tessarin/Favorites/FavoriteSendSheet.h"
#include "Tessarin/Favorites/MomentFavoriteDetailContent.h"
#include "Tessarin/Favorites/MomentFavoriteMediaSheet.h"
#include "Tessarin/Media/LocalImageThumbnailLoader.h"
#include "Tessarin/Media/MediaViewerState.h"
#include "Tessarin/Media/MomentImagePreview.h"
#include "Tessarin/Moments/MomentCommentManagePopover.h"
#include "TessarinStorage/ChatStore/UserCharacters.h"
#include "tests/support/AppearanceRestore.h"
#include "tests/support/ButtonFill.h"
#include "tests/support/LongTexts.h"
#include "tests/support/ThreadPoolHold.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QToolButton>

namespace tessarin::test {
namespace {

// Sheets are mostly locals of a test body, so they are destroyed before the fixture's members,
// including the thumbnail loader they hold a pointer to.
class FavoriteSheetsTest : public FavoritesFixture {
protected:
    LocalImageThumbnailLoader thumbnails; // first: it ends after the screens that wait for it
    // Saves a group chat and returns once the model lists it. A sheet built right after the call
    // can therefore offer the chat or link to it without a further wait.
    ConversationRecord group(const QString& title)
    {
        ConversationRecord record = ConversationRecord::make(ConversationID::random(), ConversationKind::group, std::nullopt);
        record.title = title;
        model->store().saveConversation(record);
        const ConversationID id = record.convID;
        // EXPECT is used because ASSERT returns nothing from the function, which does not compile
        // where a record must be returned. A timeout is reported and the record is still handed
        // back.
        EXPECT_TRUE(waitUntil([&] {
            return std::any_of(model->conversations().begin(), model->conversations().end(),
                               [&](const ConversationRecord& c) { return c.convID == id; });
        }));
        return record;
    }
};

// Takes three editors through saving: a new note that succeeds, a kind the model refuses, and a
// failure thrown by the engine. They differ in where the save stops and in what the user then
// reads.
TEST_F(FavoriteSheetsTest, NoteEditorSavesThroughTheModelAndKeepsRefusals)
{
    // No record means a new note. An editor given a record carries another window title, as the
    // second editor below shows.
    FavoriteNoteEditor editor(model.get(), std::nullopt);
    editor.show();
    EXPECT_EQ(editor.windowTitle(), QStringLiteral("写笔记"));
    EXPECT_FALSE(editor.saveButton()->isEnabled());
    // Space, newline, space is not an empty string, so the button has to judge the text by its
    // visible content and not by its length.
    editor.textEditor()->setPlainText(QStringLiteral(" \n "));
    EXPECT_FALSE(editor.saveButton()->isEnabled()); // a blank body is refused before the model
    // Calling save() directly goes past the disabled button and shows that the method itself
    // refuses a blank body.
    editor.save();
    EXPECT_TRUE(fake->savedFavorites.empty());
    // Typing and taking it back again is no change: Escape closes at once.
    editor.textEditor()->setPlainText(QString());
    // The new note started out empty, so changes are judged against the starting content and not
    // by whether something was typed.
    EXPECT_FALSE(editor.hasChanges());

    // Two spaces and 45 characters make 47, so a 40-character title taken from the body has to be
    // cut: it holds both spaces and 38 of the characters.
    const QString body = QStringLiteral("  ") + QString(45, QChar(0x6C34)); // untrimmed, longer than a title
    // A title of spaces counts as no title, which is what makes the editor take one from the body.
    editor.titleField()->setText(QStringLiteral("   "));
    editor.textEditor()->setPlainText(body);
    ASSERT_TRUE(editor.saveButton()->isEnabled());
    editor.save();
    // No event has been processed since save(), so the busy state is still there to be read.
    // Cancel is locked meanwhile, along with the changed button text.
    EXPECT_TRUE(editor.isSaving());
    EXPECT_EQ(editor.saveButton()->text(), QStringLiteral("保存中…"));
    EXPECT_FALSE(editor.cancelButton()->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return editor.result() == QDialog::Accepted; }));
    // Exactly one record also shows that the earlier save() with the blank body left nothing
    // behind.
    ASSERT_EQ(fake->savedFavorites.size(), 1u);
    const FavoriteRecord saved = fake->savedFavorites.back().record;
    EXPECT_EQ(saved.kind, FavoriteKind::text);
    // The body arrives with its leading spaces. Blankness is tested on the text, but the text
    // itself is not trimmed before saving.
    EXPECT_EQ(saved.body, body);
    EXPECT_EQ(saved.title, UserCharacters::left(body, 40));
    EXPECT_FALSE(editor.isVisible());

    // A kind without text: the model refuses and the sheet stays with the reason.
    FavoriteRecord picture = favorite(FavoriteKind::image, QStringLiteral("照片"));
    // The editor opens for a picture as well. The refusal comes from the model once save() runs,
    // so it has to travel back into the open sheet.
    FavoriteNoteEditor refused(model.get(), picture);
    refused.show();
    EXPECT_EQ(refused.windowTitle(), QStringLiteral("编辑收藏"));
    refused.textEditor()->setPlainText(QStringLiteral("说明"));
    refused.save();
    // A refused sheet is not accepted, so the end of saving is awaited here instead of the dialog
    // result.
    ASSERT_TRUE(waitUntil([&] { return !refused.isSaving(); }));
    EXPECT_TRUE(refused.isVisible());
    EXPECT_FALSE(refused.errorLabel()->isHidden());
    EXPECT_EQ(refused.errorLabel()->text(), QStringLiteral("保存失败：此类收藏不支持文本操作"));
    // What was typed must survive the refusal, or the user would lose it together with the failed
    // save.
    EXPECT_EQ(refused.textEditor()->toPlainText(), QStringLiteral("说明"));
    // A new save clears the line; the engine's own failure reads as the model's text.
    fake->favoriteError = std::make_exception_ptr(std::runtime_error("disk"));
    FavoriteRecord note = favorite(FavoriteKind::text, QStringLiteral("便签"), QStringLiteral("旧"));
    FavoriteNoteEditor failing(model.get(), note);
    failing.show();
    failing.textEditor()->setPlainText(QStringLiteral("新"));
    failing.save();
    // The failure is delivered later through the event loop, so right after save() there is no
    // error to read yet.
    EXPECT_FALSE(failing.error());
    ASSERT_TRUE(waitUntil([&] { return !failing.isSaving(); }));
    // The exception carries the word "disk", which must not reach the user. The label shows the
    // fixed prefix and the model's general wording.
    EXPECT_EQ(failing.errorLabel()->text(), QStringLiteral("保存失败：操作未完成，请重试。"));
}

// Tries three ways out of a changed editor: reject(), the window's close and cancel(). Leaving
// takes an explicit answer to the question, and nothing is saved on the way.
TEST_F(FavoriteSheetsTest, NoteEditorAsksBeforeDroppingChanges)
{
    FavoriteRecord note = favorite(FavoriteKind::link, std::nullopt, QStringLiteral("https://example.org"));
    FavoriteNoteEditor editor(model.get(), note);
    editor.show();
    // A favorite without a title opens with an empty field. That difference between no title and
    // an empty one must not count as a change, or closing an untouched editor would ask.
    EXPECT_EQ(editor.titleField()->text(), QString());
    EXPECT_FALSE(editor.hasChanges());
    editor.titleField()->setText(QStringLiteral("例子"));
    ASSERT_TRUE(editor.hasChanges());
    editor.reject(); // Escape
    // With changes present, reject() puts up a question and leaves the dialog open. The answer
    // decides what happens next.
    ASSERT_TRUE(editor.discardConfirmation());
    EXPECT_EQ(editor.discardConfirmation()->text(), QStringLiteral("放弃未保存的内容？"));
    clickButton(editor.discardConfirmation(), QStringLiteral("继续编辑"));
    EXPECT_TRUE(editor.isVisible());
    // Going back to editing keeps the typed title, so the question itself changes nothing in the
    // fields.
    EXPECT_EQ(editor.titleField()->text(), QStringLiteral("例子"));
    editor.close(); // the window's own close is refused while changed
    EXPECT_TRUE(editor.isVisible());
    QCoreApplication::processEvents();
    editor.cancel();
    clickButton(editor.discardConfirmation(), QStringLiteral("放弃修改"));
    EXPECT_FALSE(editor.isVisible());
    // Discarding closes the editor without handing anything to the engine.
    EXPECT_TRUE(fake->savedFavorites.empty());
}

// Follows one send from search to banner. The record is passed to the sheet directly and does not
// have to be stored first.
TEST_F(FavoriteSheetsTest, SendSheetSendsToTheChosenChat)
{
    const FavoriteRecord note = favorite(FavoriteKind::text, QStringLiteral("便签"), QStringLiteral("周末一起爬山"));
    {
        // This sheet must be built before the groups are created, since it shows the state with no
        // chat to choose from.
        FavoriteSendSheet empty(model.get(), nullptr, note);
        EXPECT_TRUE(empty.showsEmptyList());
        EXPECT_EQ(empty.emptyLabel()->text(), QStringLiteral("没有可选聊天"));
        EXPECT_FALSE(empty.sendButton()->isEnabled());
    }
    const ConversationRecord hiking = group(QStringLiteral("Hiking Club"));
    const ConversationRecord family = group(QStringLiteral("家人"));
    FavoriteSendSheet sheet(model.get(), nullptr, note);
    sheet.show();
    EXPECT_EQ(sheet.previewLabel()->text(), QStringLiteral("周末一起爬山"));
    EXPECT_EQ(sheet.filteredConversations().size(), 2u);
    // The lower-case "club" finds "Hiking Club" but not the other title, so the search ignores
    // case and matches inside the title.
    sheet.searchField()->setText(QStringLiteral("club"));
    ASSERT_EQ(sheet.filteredConversations().size(), 1u);
    EXPECT_EQ(sheet.filteredConversations().front().convID, hiking.convID);
    // Row 0 counts within the filtered list, where it is the hiking group whatever its place in
    // the full list.
    const QModelIndex row = sheet.list()->model()->index(0, 0);
    // Emitting the view's signal stands in for a mouse click and runs the sheet's own selection
    // handler.
    sheet.list()->clicked(row);
    EXPECT_EQ(sheet.selectedID(), hiking.convID);
    // A search that hides the choice keeps it, and sending still goes there.
    sheet.searchField()->setText(QStringLiteral("没有"));
    EXPECT_TRUE(sheet.showsEmptyList());
    // The button follows the selected chat and not the visible rows, so an empty search result
    // does not disable it.
    EXPECT_TRUE(sheet.sendButton()->isEnabled());
    sheet.send();
    // Read before events run, while the message is still on its way. Cancel is locked for the same
    // time.
    EXPECT_EQ(sheet.sendButton()->text(), QStringLiteral("发送中…"));
    EXPECT_FALSE(sheet.cancelButton()->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return sheet.result() == QDialog::Accepted; }));
    ASSERT_EQ(fake->savedTexts.size(), 1u);
    EXPECT_EQ(fake->savedTexts.back().conversationID, hiking.convID);
    // The body is what goes out. The title of the favorite is not part of the message.
    EXPECT_EQ(fake->savedTexts.back().text, QStringLiteral("周末一起爬山"));
    // The sheet has been accepted by now, so success is reported by the model's banner.
    ASSERT_TRUE(model->banner());
    EXPECT_EQ(model->banner()->text, QStringLiteral("已发送"));
    EXPECT_EQ(model->banner()->kind, AppModel::Banner::Kind::success);
    (void)family;
}

// A send button that cannot be pressed must not look like the green one that can: before a
// chat is chosen, and again while the favorite goes out.
TEST_F(FavoriteSheetsTest, TheSendButtonLooksDisabledUntilAChatIsChosen)
{
    const ConversationRecord chat = group(QStringLiteral("家人"));
    FavoriteSendSheet sheet(model.get(), nullptr, favorite(FavoriteKind::text, QStringLiteral("便签"), QStringLiteral("你好")));
    sheet.show();
    QPushButton* send = sheet.sendButton();
    ASSERT_FALSE(send->isEnabled());
    // The disabled fill has to be taken before select(), because the same button is compared with
    // itself in its enabled state.
    const QColor disabled = buttonFill(send);
    sheet.select(chat.convID);
    ASSERT_TRUE(send->isEnabled());
    // The two fills are compared with each other and not with fixed colours, so the check does not
    // depend on a particular shade of green.
    expectWashedOut(disabled, buttonFill(send));
}

// Each case is refused for another reason: no body, a kind that cannot be sent as text, and a chat
// the model does not know.
TEST_F(FavoriteSheetsTest, SendSheetShowsRefusalsAndStaysOpen)
{
    const ConversationRecord chat = group(QStringLiteral("家人"));
    struct Case {
        FavoriteRecord favorite;
        bool removeChat;
        const char* line;
    };
    // The first record has a title but no body, and the title does not stand in for it. The second
    // has a body, so its kind alone causes the refusal.
    const std::vector<Case> cases{
        {favorite(FavoriteKind::text, QStringLiteral("空"), std::nullopt), false, "发送失败：收藏正文不能为空"},
        {favorite(FavoriteKind::file, QStringLiteral("文件"), QStringLiteral("x")), false, "发送失败：此类收藏不支持文本操作"},
        {favorite(FavoriteKind::text, QStringLiteral("便签"), QStringLiteral("x")), true, "发送失败：所选聊天已不存在"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        FavoriteSendSheet sheet(model.get(), nullptr, c.favorite);
        sheet.show();
        // A chat that is gone is imitated by selecting a random id no conversation has. The real
        // group stays in place for the other cases.
        sheet.select(c.removeChat ? ConversationID::random() : chat.convID);
        sheet.send();
        ASSERT_TRUE(waitUntil([&] { return !sheet.isSending(); }));
        EXPECT_TRUE(sheet.isVisible());
        EXPECT_EQ(sheet.errorLabel()->text(), QString::fromUtf8(c.line));
        // The button comes back after a refusal, so the user can choose again and retry in the
        // same sheet.
        EXPECT_TRUE(sheet.sendButton()->isEnabled());
    }
    // Checked after all cases: no text reached the engine, and the reason stands in the sheet
    // without a banner beside it.
    EXPECT_TRUE(fake->savedTexts.empty());
    EXPECT_FALSE(model->banner());
}

// The preview holds a shortened start of the body. The test proves the cut cannot be seen by
// drawing the label with the short text and again with the whole body.
TEST_F(FavoriteSheetsTest, SendSheetPreviewShowsTheLinesOfTheWholeBody)
{
    for (const NamedText& c : previewTexts()) {
        SCOPED_TRACE(c.name);
        FavoriteSendSheet sheet(model.get(), nullptr, favorite(FavoriteKind::text, QStringLiteral("便签"), c.text));
        sheet.show();
        QLabel* preview = sheet.previewLabel();
        // The limit bounds the work of laying out the label, and the prefix check below ensures
        // that nothing is reworded or appended to the shortened text.
        EXPECT_LE(preview->text().size(), previewCharacterLimit);
        EXPECT_TRUE(c.text.startsWith(preview->text()));
        // The width is fixed once, so both texts are wrapped at the same place and their heights
        // can be compared.
        const int width = preview->width();
        // The label cannot grow past its maximum height. With a maximum of 60, texts needing 200
        // and 900 pixels both count as 60, while a text cut too short would come out lower.
        const int shownHeight = std::min(preview->heightForWidth(width), preview->maximumHeight());
        // Grabbed before setText(), which replaces the text in this same label.
        const QImage shown = preview->grab().toImage();
        preview->setText(c.text);
        // Equal heights alone could hide a different last line, so the pixels are compared as
        // well.
        EXPECT_EQ(std::min(preview->heightForWidth(width), preview->maximumHeight()), shownHeight);
        EXPECT_TRUE(preview->grab().toImage() == shown) << "the preview shows other lines than the whole body";
    }
}

// Runs one record of each sort through the detail view and checks which parts exist. The row is
// decided by the kind, by whether a local file or a pin is present, and by whether the source chat
// is known.
TEST_F(FavoriteSheetsTest, DetailShowsEachKindWithItsActions)
{
    const ConversationRecord chat = group(QStringLiteral("家人"));
    // A blank body keeps the text actions but disables sending, which tells "not offered" apart
    // from "offered but not possible".
    FavoriteRecord note = favorite(FavoriteKind::text, QStringLiteral("便签"), QStringLiteral("  "));
    note.sourceConvID = chat.convID;
    FavoriteRecord gone = favorite(FavoriteKind::link, std::nullopt, QStringLiteral("https://example.org"));
    // This id belongs to no conversation, so the detail view has no chat to lead to and makes no
    // source button.
    gone.sourceConvID = ConversationID::random();
    FavoriteRecord local = favorite(FavoriteKind::voice, QStringLiteral("语音"));
    local.localPath = QStringLiteral("favorites/v.png");
    // The file has to exist for the open and reveal buttons. Its content is a picture even for
    // this voice record, since nothing here plays it.
    vaultFile(*local.localPath);
    FavoriteRecord remote = favorite(FavoriteKind::image, QStringLiteral("照片"));
    // A pin without a local path means the content can still be fetched, so the view offers a
    // download.
    remote.pin = QByteArrayLiteral("{}");
    remote.sizeBytes = 2048;
    // With neither a local path nor a pin there is nothing to open or fetch, and the expired line
    // appears.
    const FavoriteRecord expired = favorite(FavoriteKind::file, QStringLiteral("旧文件"));
    store({note, gone, local, remote, expired});

    // An empty string in a case means that the part is absent: no body text, or no open button and
    // then no reveal button either.
    struct Case {
        FavoriteRecord favorite;
        QString title, body, open, source;
        bool textActions, sendEnabled, download, expired, sourceLink;
    };
    const std::vector<Case> cases{
        {note, "便签", "  ", {}, "我的笔记", true, false, false, false, true},
        {gone, "链接", "https://example.org", {}, "我的笔记", true, true, false, false, false},
        {local, "语音", {}, "播放语音", "我的笔记", false, false, false, false, false},
        {remote, "照片", {}, {}, "我的笔记", false, false, true, false, false},
        {expired, "旧文件", {}, {}, "我的笔记", false, false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        FavoriteDetailView detail(model.get(), c.favorite, &thumbnails, nullptr, {}, {});
        EXPECT_EQ(detail.titleLabel()->text(), c.title);
        // A missing widget is read as an empty string, so one comparison covers both the absent
        // and the present body.
        EXPECT_EQ(detail.bodyText() ? detail.bodyText()->toPlainText() : QString(), c.body);
        EXPECT_EQ(detail.openButton() ? detail.openButton()->text() : QString(), c.open);
        EXPECT_EQ(detail.revealButton() != nullptr, !c.open.isEmpty());
        EXPECT_EQ(detail.sourceLabel()->text(), c.source);
        // The view is not shown in this loop, so isVisible() would be false throughout.
        // isVisibleTo() tells whether the button would appear once its view does.
        EXPECT_EQ(detail.copyButton()->isVisibleTo(&detail), c.textActions);
        EXPECT_EQ(detail.editButton()->isVisibleTo(&detail), c.textActions);
        EXPECT_EQ(detail.sendButton()->isVisibleTo(&detail), c.textActions);
        // Whether sending is enabled matters just for the rows that offer it, so the other rows
        // skip the check.
        if (c.textActions) {
            EXPECT_EQ(detail.sendButton()->isEnabled(), c.sendEnabled);
        }
        EXPECT_EQ(detail.downloadButton() != nullptr, c.download);
        EXPECT_EQ(detail.expiredLabel() != nullptr, c.expired);
        EXPECT_EQ(detail.sourceButton() != nullptr, c.sourceLink);
        EXPECT_FALSE(detail.momentContent());
    }

    // Copying takes the body, never the title.
    FavoriteDetailView noBody(model.get(), favorite(FavoriteKind::text, QStringLiteral("标题")), &thumbnails, nullptr, {}, {});
    // The clipboard is given other content first. An empty clipboard afterwards then proves that
    // copyText() wrote to it.
    QApplication::clipboard()->setText(QStringLiteral("before"));
    noBody.copyText();
    EXPECT_EQ(QApplication::clipboard()->text(), QString());
    EXPECT_FALSE(noBody.bodyText());

    // Revealing hands the vault file to the file manager.
    FavoriteDetailView voice(model.get(), local, &thumbnails, nullptr, {}, {});
    QList<QUrl> revealed;
    // Replacing the reveal handler catches the URL, so the test does not start a real file
    // manager.
    voice.setReveal([&](const QUrl& url) { revealed.append(url); });
    voice.revealButton()->click();
    EXPECT_EQ(revealed, QList<QUrl>{*model->favoriteLocalFileURL(local)});
}

// Keeps one detail view open while the model changes and its buttons are used, then follows a
// failed and a completed download in a second view.
TEST_F(FavoriteSheetsTest, DetailFollowsTheModelAndHandsBackItsActions)
{
    const ConversationRecord chat = group(QStringLiteral("家人"));
    FavoriteRecord note = favorite(FavoriteKind::text, QStringLiteral("便签"), QStringLiteral("正文"));
    note.sourceConvID = chat.convID;
    FavoriteRecord remote = favorite(FavoriteKind::image, QStringLiteral("照片"));
    remote.pin = QByteArrayLiteral("{}");
    store({note, remote});
    QList<SyncItemID> deleted;
    QList<SyncItemID> sources;
    bool closedBeforeSource = false;
    // Declared before it is built because the source callback captures it by reference and looks
    // at it when called, long after construction.
    std::unique_ptr<FavoriteDetailView> detail;
    detail = std::make_unique<FavoriteDetailView>(
        model.get(), note, &thumbnails,
        nullptr,
        [&](const FavoriteRecord& f) {
            sources.append(f.favID);
            // Records whether the view was already hidden when the callback ran, so the order of
            // closing and navigating can be checked later.
            closedBeforeSource = !detail->isVisible();
        },
        [&](const SyncItemID& id) { deleted.append(id); });
    detail->show();

    // An edit saved elsewhere shows at once.
    FavoriteRecord edited = note;
    // The copy keeps its favID, so storing it replaces the first version, and the open view
    // recognises it as its own.
    edited.title = QStringLiteral("新标题");
    store({edited});
    EXPECT_EQ(detail->titleLabel()->text(), QStringLiteral("新标题"));

    detail->editButton()->click();
    auto* editor = qobject_cast<FavoriteNoteEditor*>(detail->presentedSheet());
    ASSERT_TRUE(editor);
    // The editor starts from the current record. Had it used the one given to the constructor,
    // saving would undo the edit made elsewhere.
    EXPECT_EQ(editor->titleField()->text(), QStringLiteral("新标题"));
    // Nothing was changed in the editor, so it closes without a question and the next sheet can be
    // presented.
    editor->cancel();
    detail->sendButton()->click();
    ASSERT_TRUE(qobject_cast<FavoriteSendSheet*>(detail->presentedSheet()));
    detail->presentedSheet()->reject();

    // Deletion takes two steps: requestDelete() asks, and the confirming answer calls the callback
    // and closes the view. Declining does neither.
    detail->requestDelete();
    clickButton(detail->deleteConfirmation(), QStringLiteral("取消"));
    EXPECT_TRUE(deleted.isEmpty());
    EXPECT_TRUE(detail->isVisible());
    detail->requestDelete();
    clickButton(detail->deleteConfirmation(), QStringLiteral("删除收藏"));
    // The view hands out the id and leaves the deletion to its owner.
    EXPECT_EQ(deleted, QList<SyncItemID>{note.favID});
    EXPECT_FALSE(detail->isVisible());

    // The callback here merely notes the id, so the record still exists and the same view can be
    // shown again.
    detail->show();
    detail->sourceButton()->click();
    EXPECT_EQ(sources, QList<SyncItemID>{note.favID});
    // The view must be gone before the chat is opened, or it would stand in front of it.
    EXPECT_TRUE(closedBeforeSource);

    // Downloading: the button waits for the model, then offers the download again after a failure.
    fake->favoriteError = std::make_exception_ptr(std::runtime_error("gone"));
    FavoriteDetailView picture(model.get(), remote, &thumbnails, nullptr, {}, {});
    picture.downloadButton()->click();
    // The error is already set, but it arrives through the event loop, so the view is still busy
    // at this point.
    EXPECT_TRUE(picture.isDownloading());
    EXPECT_EQ(picture.downloadButton()->text(), QStringLiteral("下载中…"));
    EXPECT_FALSE(picture.downloadButton()->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return !picture.isDownloading(); }));
    EXPECT_EQ(picture.downloadButton()->text(), QStringLiteral("下载并打开"));
    // After a failure the button has its first text back and can be pressed again. The reason goes
    // to the banner.
    EXPECT_TRUE(picture.downloadButton()->isEnabled());
    ASSERT_TRUE(model->banner());
    EXPECT_EQ(model->banner()->text, QStringLiteral("下载失败：操作未完成，请重试。"));
    // Once the download records a local file, the picture and the file row appear in place.
    FavoriteRecord downloaded = remote;
    // Sets the path as a finished download would. The pin stays in the record, so the local path
    // has to take precedence over it.
    downloaded.localPath = QStringLiteral("favorites/p.png");
    vaultFile(*downloaded.localPath);
    store({downloaded});
    ASSERT_TRUE(waitUntil([&] { return picture.imagePreview() != nullptr; })); // decoded off the main thread
    ASSERT_TRUE(picture.openButton());
    EXPECT_EQ(picture.openButton()->text(), QStringLiteral("打开文件"));
    // With a local file present the download button goes, and the open button takes its place.
    EXPECT_FALSE(picture.downloadButton());
}

// The picture is decoded once, off the main thread, and shrunk to the sheet: a rebuild (any edit
// or store change) neither reads the file again nor blocks on it.
TEST_F(FavoriteSheetsTest, DetailDecodesItsPictureOnceOffTheMainThread)
{
    FavoriteRecord picture = favorite(FavoriteKind::image, QStringLiteral("照片"));
    picture.localPath = QStringLiteral("favorites/big.png");
    const QString file = model->vault().url(*picture.localPath);
    // At 3000 by 2000 the source is much larger than the sheet, so a picture kept at full size
    // would fail the width checks.
    writeImage(file, Qt::green, {3000, 2000});
    store({picture});
    FavoriteDetailView detail(model.get(), picture, &thumbnails, nullptr, {}, {});
    ASSERT_TRUE(waitUntil([&] { return detail.imagePreview() != nullptr; }));
    EXPECT_LE(detail.imagePreview()->width(), FavoriteDetailView::sheetWidth);
    // Twice the sheet's width leaves room for a screen with two device pixels to each layout unit.
    EXPECT_LE(detail.imagePreview()->pixmap().width(), 2 * FavoriteDetailView::sheetWidth); // not the full 3000 pixels

    // The file now holds other bytes; a rebuild keeps the picture it decoded.
    QFile::remove(file);
    // The new bytes do not decode as a picture. If the rebuild read the file again, the preview
    // would be lost.
    writeBytes(file);
    FavoriteRecord renamed = picture;
    renamed.title = QStringLiteral("新照片");
    store({renamed});
    // The new title proves that the rebuild took place, which gives the check on the preview its
    // meaning.
    EXPECT_EQ(detail.titleLabel()->text(), QStringLiteral("新照片"));
    ASSERT_TRUE(detail.imagePreview());
}

// For a moment the detail view shows the archived copy instead of the favorite's own body, and the
// text actions are not offered.
TEST_F(FavoriteSheetsTest, DetailOfASavedMomentShowsItsCopy)
{
    FavoriteRecord moment = savedMoment({medium(QStringLiteral("a.png"), MomentFavoriteSnapshot::Media::Kind::image)});
    // This text must not appear anywhere while the copy can be read.
    moment.body = QStringLiteral("不显示");
    store({moment});
    FavoriteDetailView detail(model.get(), moment, &thumbnails, nullptr, {}, {});
    ASSERT_TRUE(detail.momentContent());
    // The snapshot is read in the background, so its text and tiles exist once loading has ended.
    ASSERT_TRUE(waitUntil([&] { return detail.momentContent()->isLoaded(); }));
    ASSERT_TRUE(detail.momentContent()->snapshot());
    EXPECT_EQ(detail.momentContent()->snapshot()->text(), QStringLiteral("山顶的日出"));
    EXPECT_EQ(detail.momentContent()->mediaTiles().size(), 1);
    EXPECT_FALSE(detail.bodyText());
    EXPECT_EQ(detail.sourceLabel()->text(), QStringLiteral("朋友圈收藏"));
    EXPECT_FALSE(detail.copyButton()->isVisibleTo(&detail));

    EXPECT_FALSE(detail.momentContent()->bodyLabel()) << "the favorite's own text only stands in for a missing copy";
    EXPECT_FALSE(detail.momentContent()->loadingRow()->isVisibleTo(detail.momentContent()));
    EXPECT_FALSE(detail.momentContent()->timeLabel()->text().isEmpty());
}

// Covers a favorite without a copy and two whose copy cannot be read. A failed read still ends as
// loaded, so waiting on isLoaded() works for success and failure alike.
TEST_F(FavoriteSheetsTest, AMomentWithoutAReadableCopySaysWhichAndShowsTheFavoritesText)
{
    struct Case {
        const char* what;
        std::optional<QString> localPath;
        std::optional<QString> body;
        QString message;
    };
    // No path at all gives the "not available" line. A path leading out of the archive and one to
    // a file that does not exist give the same "could not be read" line.
    const Case cases[] = {
        {"no copy was kept", std::nullopt, QStringLiteral("山顶的日出，真美"), QStringLiteral("收藏副本不可用")},
        {"a path out of the archive", QStringLiteral("../x/snapshot.json"), QStringLiteral("备注"),
         QStringLiteral("收藏副本读取失败")},
        {"a missing snapshot, no text", QStringLiteral("nothing-here/snapshot.json"), std::nullopt,
         QStringLiteral("收藏副本读取失败")},
    };
    for (const Case& c : cases) {
        FavoriteRecord record = favorite(FavoriteKind::moment, QStringLiteral("小林的朋友圈"), c.body);
        record.localPath = c.localPath;
        MomentFavoriteDetailContent content(model.get(), record, &thumbnails);
        ASSERT_TRUE(waitUntil([&] { return content.isLoaded(); })) << c.what;
        EXPECT_FALSE(content.snapshot()) << c.what;
        ASSERT_TRUE(content.errorLabel()) << c.what;
        EXPECT_EQ(content.errorLabel()->text(), c.message) << c.what;
        EXPECT_FALSE(content.loadingRow()->isVisibleTo(&content)) << c.what;
        // The favorite's own body stands in for the missing copy. Without a body no empty label is
        // made.
        if (c.body) {
            ASSERT_TRUE(content.bodyLabel()) << c.what;
            EXPECT_EQ(content.bodyLabel()->text(), *c.body) << c.what;
        } else {
            EXPECT_FALSE(content.bodyLabel()) << c.what;
        }
    }

    // While the copy is read, the progress line shows.
    const FavoriteRecord moment = savedMoment({});
    // Holding the thread pool keeps the read from finishing, so the loading state can be checked
    // without a race. The moment is saved beforehand, and the hold must be released before the
    // wait, or the wait would time out.
    ThreadPoolHold held;
    MomentFavoriteDetailContent reading(model.get(), moment, &thumbnails);
    EXPECT_FALSE(reading.isLoaded());
    EXPECT_TRUE(reading.loadingRow()->isVisibleTo(&reading));
    EXPECT_EQ(reading.loadingRow()->accessibleName(), QString::fromUtf8("正在读取收藏…"));
    held.release();
    ASSERT_TRUE(waitUntil([&] { return reading.isLoaded(); }));
}

// A link gets a card if its scheme is http or https. The rest of the saved moment loads either
// way.
TEST_F(FavoriteSheetsTest, OnlyAWebLinkOfASavedMomentShowsItsCard)
{
    struct Case {
        QString url;
        std::optional<QString> title;
        bool card;
        QString firstLine;
    };
    // The upper-case scheme still counts as web because QUrl lowers it. Without a title the
    // address itself takes the first line.
    const Case cases[] = {
        {QStringLiteral("HTTPS://example.org/trail"), QStringLiteral("徒步路线"), true, QStringLiteral("徒步路线")},
        {QStringLiteral("http://example.org/a"), std::nullopt, true, QStringLiteral("http://example.org/a")},
        {QStringLiteral("ftp://example.org/file"), QStringLiteral("文件"), false, {}},
        {QStringLiteral("example.org/no-scheme"), QStringLiteral("无"), false, {}},
    };
    for (const Case& c : cases) {
        const FavoriteRecord moment = savedMoment({}, MomentFavoriteSnapshot::Link(QUrl(c.url), c.title, std::nullopt));
        MomentFavoriteDetailContent content(model.get(), moment, &thumbnails);
        ASSERT_TRUE(waitUntil([&] { return content.isLoaded(); })) << c.url.toStdString();
        ASSERT_TRUE(content.snapshot()) << c.url.toStdString();
        EXPECT_EQ(content.linkCard() != nullptr, c.card) << c.url.toStdString();
        if (content.linkCard()) {
            const QStringList lines = content.linkCard()->text().split(u'\n');
            EXPECT_EQ(lines.first(), c.firstLine);
            EXPECT_EQ(lines.last(), QStringLiteral("example.org"));
        }
    }
}

// Opens the viewer from the middle tile, so a selection that merely defaulted to the first medium
// would be noticed.
TEST_F(FavoriteSheetsTest, ASavedMediumOpensTheMediaViewerOnAllOfThem)
{
    using Kind = MomentFavoriteSnapshot::Media::Kind;
    const FavoriteRecord moment = savedMoment({medium(QStringLiteral("a.png"), Kind::image),
                                               medium(QStringLiteral("b.webm"), Kind::video, QStringLiteral("b.png")),
                                               medium(QStringLiteral("c.png"), Kind::image)});
    QWidget window;
    // The content belongs to the window as its child and is deleted with it, so the test does not
    // free it.
    auto* content = new MomentFavoriteDetailContent(model.get(), moment, &thumbnails, &window);
    ASSERT_TRUE(waitUntil([&] { return content->isLoaded(); }));
    ASSERT_TRUE(content->snapshot());
    ASSERT_EQ(content->mediaTiles().size(), 3);
    EXPECT_EQ(content->mediaTiles()[1]->accessibleName(), QString::fromUtf8("查看收藏的视频"));
    EXPECT_EQ(content->mediaTiles()[2]->accessibleName(), QString::fromUtf8("查看收藏的图片"));

    // The second round shows that a click builds a new sheet after the first has been deleted, and
    // does not reuse a dangling one.
    for (int round = 0; round < 2; ++round) {
        static_cast<QAbstractButton*>(content->mediaTiles()[1])->click();
        MomentFavoriteMediaSheet* sheet = content->mediaSheet();
        ASSERT_TRUE(sheet);
        // A reference into the sheet's state, valid until the sheet is deleted at the end of the
        // round.
        const MediaViewerSelection& selection = sheet->state()->selection();
        ASSERT_EQ(selection.media.size(), 3);
        QStringList ids;
        for (const MomentPreviewMedia& medium : selection.media)
            ids.append(medium.id);
        // The relative path in the archive serves as the id, in the snapshot's order, so a medium
        // in the viewer can be traced back to its saved file.
        EXPECT_EQ(ids, (QStringList{content->snapshot()->media()[0].relativePath, content->snapshot()->media()[1].relativePath,
                                    content->snapshot()->media()[2].relativePath}));
        EXPECT_EQ(selection.selectedID, content->snapshot()->media()[1].relativePath);
        EXPECT_EQ(selection.media[1].kind, MomentPreviewMedia::Kind::video);
        EXPECT_TRUE(selection.media[1].url.isLocalFile());
        // The viewer on a saved copy leaves out the actions for adding to favorites and
        // forwarding.
        EXPECT_FALSE(sheet->preview()->actions()->actionTitles().contains(QString::fromUtf8("收藏")));
        EXPECT_FALSE(sheet->preview()->actions()->actionTitles().contains(QString::fromUtf8("转发")));

        // A QPointer turns null when its object is destroyed, so it can be checked after the plain
        // pointer has become invalid.
        QPointer<MomentFavoriteMediaSheet> closing(sheet);
        sheet->preview()->closeButton()->click();
        EXPECT_FALSE(sheet->isVisible()) << "closing the viewer closes its sheet";
        // Deferred deletion normally waits for control to return to the event loop. Sending the
        // posted events of this type carries it out here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(closing) << "and the sheet goes";
    }
}

// Makes a sheet in one appearance, switches, makes the same sheet again and compares chosen parts
// pixel by pixel. A colour fixed at construction and not refreshed shows up as a difference.
TEST_F(FavoriteSheetsTest, ASheetOpenWhileTheAppearanceSwitchesLooksLikeOneMadeInIt)
{
    // Lives to the end of the test, also when an ASSERT returns early, so the switches below do
    // not carry over into other tests.
    const AppearanceRestore restore;
    const ConversationRecord chat = group(QStringLiteral("家人"));
    FavoriteRecord note = favorite(FavoriteKind::text, QStringLiteral("便签"), QStringLiteral("周末一起爬山 https://example.org"));
    // Without a known source chat the detail view has no source button, and the "source link" part
    // would be null.
    note.sourceConvID = chat.convID;
    const FavoriteRecord moment = savedMoment(
        {}, MomentFavoriteSnapshot::Link(QUrl(QStringLiteral("https://example.org/trail")), QStringLiteral("徒步路线"), std::nullopt));
    store({note, moment});
    // Each sheet with the parts whose colours it gave them when it was made; a failure line is
    // written into each sheet alike, as a refusal would.
    using Part = std::function<QWidget*(QWidget*)>;
    // An empty error label would draw no text, and its colour would go unchecked, so both sheets
    // get the same line first.
    const auto failing = [](QLabel* label) {
        label->setText(QStringLiteral("发送失败"));
        return label;
    };
    // Each row pairs a maker with lookups that cast to the type this maker returns, so the two
    // must be changed together. The maker gives up ownership of its widget.
    const struct {
        const char* name;
        std::function<QWidget*()> make;
        std::vector<std::pair<const char*, Part>> parts;
    } sheets[] = {
        {"detail",
         [&] { return new FavoriteDetailView(model.get(), note, &thumbnails, nullptr, {}, {}); },
         {{"background", [](QWidget* w) { return w->findChild<QScrollArea*>(); }},
          {"separator",
           [](QWidget* w) -> QWidget* {
               // The view has several frames, so the separator is found by its shape. If there is
               // none, the null result fails the check in the loop below.
               for (QFrame* frame : w->findChildren<QFrame*>())
                   if (frame->frameShape() == QFrame::HLine)
                       return frame;
               return nullptr;
           }},
          {"body", [](QWidget* w) { return static_cast<FavoriteDetailView*>(w)->bodyText(); }},
          {"delete", [](QWidget* w) { return static_cast<FavoriteDetailView*>(w)->deleteButton(); }},
          {"source link", [](QWidget* w) { return static_cast<FavoriteDetailView*>(w)->sourceButton(); }}}},
        {"saved moment",
         [&] {
             auto* detail = new FavoriteDetailView(model.get(), moment, &thumbnails, nullptr, {}, {});
             // The link card exists after loading. Without this wait the switched sheet might
             // create its card after the switch, in the new colours, and prove nothing.
             EXPECT_TRUE(waitUntil([&] { return detail->momentContent()->isLoaded(); }));
             return detail;
         },
         {{"link card", [](QWidget* w) { return static_cast<FavoriteDetailView*>(w)->momentContent()->linkCard(); }}}},
        {"send",
         [&] { return new FavoriteSendSheet(model.get(), nullptr, note); },
         {{"preview", [](QWidget* w) { return static_cast<FavoriteSendSheet*>(w)->previewLabel(); }},
          {"failure", [&](QWidget* w) { return failing(static_cast<FavoriteSendSheet*>(w)->errorLabel()); }},
          {"send", [](QWidget* w) { return static_cast<FavoriteSendSheet*>(w)->sendButton(); }}}},
        {"send to nobody",
         [&] {
             auto* sheet = new FavoriteSendSheet(model.get(), nullptr, note);
             // A search that matches no chat brings up the empty label, which is the part compared
             // in this row.
             sheet->searchField()->setText(QStringLiteral("没有这个聊天"));
             return sheet;
         },
         {{"empty", [](QWidget* w) { return static_cast<FavoriteSendSheet*>(w)->emptyLabel(); }}}},
        {"note",
         [&] { return new FavoriteNoteEditor(model.get(), note); },
         {{"text", [](QWidget* w) { return static_cast<FavoriteNoteEditor*>(w)->textEditor(); }},
          {"failure", [&](QWidget* w) { return failing(static_cast<FavoriteNoteEditor*>(w)->errorLabel()); }}}},
        {"comment",
         [] { return new MomentCommentManagePopover(true, nullptr); },
         {{"delete", [](QWidget* w) { return static_cast<MomentCommentManagePopover*>(w)->deleteButton(); }}}},
    };
    // Both directions are tried, since a colour that suits both by chance in one direction can
    // still be left stale in the other.
    for (const auto& [from, to] : {std::pair{Appearance::light, Appearance::dark}, {Appearance::dark, Appearance::light}}) {
        for (const auto& sheet : sheets) {
            // Set anew for each sheet, because the previous one left the application in the target
            // appearance.
            switchAppearance(from);
            // A popover is looked at unopened: an open one closes (and deletes itself) when the next opens.
            const auto open = [](QWidget* w) {
                if (w->windowType() != Qt::Popup)
                    w->show();
            };
            // The order is the point of the test: this sheet is made and opened before the switch,
            // and its twin after it.
            const std::unique_ptr<QWidget> switched(sheet.make());
            open(switched.get());
            switchAppearance(to);
            const std::unique_ptr<QWidget> made(sheet.make());
            open(made.get());
            // The lookup runs once on each sheet, so a part that writes a failure line does so in
            // both before they are compared.
            for (const auto& [name, part] : sheet.parts) {
                QWidget* a = part(switched.get());
                QWidget* b = part(made.get());
                ASSERT_TRUE(a && b) << sheet.name << ", " << name;
                // grab() renders the widget with its children, so a stale colour inside a child
                // counts as well.
                EXPECT_EQ(a->grab().toImage(), b->grab().toImage())
                    << sheet.name << ", " << name << " after a switch to " << (to == Appearance::dark ? "dark" : "light");
            }
        }
    }
}

} // namespace
} // namespace tessarin::test
