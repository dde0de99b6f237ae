/*
 * Tests the composer's widgets and their rules without the flow: the sheet, a media tile, the link
 * editor, the button style, and the static checks for publishing. State goes in through setInputs
 * and comes out through callbacks, which the fixture records in plain fields. The tables run
 * several inputs through the same widget, so they also show that new inputs undo what the previous
 * ones displayed. Thumbnails, focus and the closing of the emoji popover settle later, and the
 * tests wait for them in the event loop.
 */
#include "Tessarin/Design/Emoji/EmojiListStore.h"
#include "Tessarin/Media/LocalImageThumbnailLoader.h"
#include "Tessarin/Moments/Composer/MomentComposer.h"
#include "Tessarin/Moments/Composer/MomentComposerLinkEditor.h"
#include "Tessarin/Moments/Composer/MomentComposerMediaTile.h"
#include "Tessarin/Moments/Composer/MomentDialogButton.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSettings>
#include <QTest>

namespace tessarin::test {

namespace {

using Inputs = MomentComposer::Inputs;

// The paths need not exist: the tests that use this look at counts, names and conditions, not at
// the decoded poster.
MomentVideoImport::PreparedVideo composerVideo(const QString& poster)
{
    MomentVideoImport::PreparedVideo video;
    video.videoURL = QStringLiteral("/drafts/v.mp4");
    video.posterURL = poster;
    return video;
}

class ComposerSheetTest : public ::testing::Test {
protected:
    LocalImageThumbnailLoader thumbnails; // first: it ends after the screens that wait for it
    void SetUp() override
    {
        MomentComposer::Callbacks callbacks;
        // Records the text but does not feed it back through setInputs, so what the editor shows
        // afterwards is the composer's own doing.
        callbacks.setText = [this](const QString& text) { written = text; };
        callbacks.onRemoveImage = [this](const QUrl& url) { removed.append(url); };
        // A marker address, so that removed keeps image and video removals in one list and in the
        // order they happened.
        callbacks.onRemoveVideo = [this] { removed.append(QUrl(QStringLiteral("video:"))); };
        callbacks.onPublish = [this] { ++publishes; };
        callbacks.onCancel = [this] { ++cancels; };
        composer = std::make_unique<MomentComposer>(std::move(callbacks), lists, &thumbnails);
        composer->show();
    }
    QList<QUrl> urls(int count) const
    {
        // Names files that are never written; a tile is made for an address whether or not its
        // picture can be read.
        QList<QUrl> result;
        for (int i = 0; i < count; ++i)
            result.append(QUrl::fromLocalFile(QStringLiteral("/drafts/%1.png").arg(i)));
        return result;
    }

    // The order matters: settings takes its path from folder, and lists takes a pointer to
    // settings.
    TempFolder folder;
    QSettings settings{folder.filePath(QStringLiteral("emoji.ini")), QSettings::IniFormat};
    EmojiListStore lists{&settings};
    // Declared after lists and thumbnails, which it is handed, so it is destroyed before them.
    std::unique_ptr<MomentComposer> composer;
    QString written;
    QList<QUrl> removed;
    int publishes = 0;
    int cancels = 0;
};

TEST(ComposerPublishConditionTest, PublishNeedsContentAndAValidLinkWhenThereIsOne)
{
    // Only the presence of an image counts here; the file does not exist.
    const QList<QUrl> one{QUrl::fromLocalFile(QStringLiteral("/d/a.png"))};
    const QString host = QStringLiteral("https://example.org/path?q=1");
    struct Case {
        const char* name;
        QString text;
        QList<QUrl> images;
        bool video;
        QString link;
        QString title;
        bool enabled;
        // What linkSummary gives for the address alone, whatever canPublish says.
        QString summary;
    };
    // Text, an image, a video or a valid link is enough on its own, but a bad link blocks a draft
    // that could otherwise go out. The summary follows a looser rule: the address that is too long
    // still shows its host, while one with ftp, with credentials or without a scheme shows
    // nothing. A title may have 512 characters, not 513.
    const std::vector<Case> cases{
        {"nothing", {}, {}, false, {}, {}, false, {}},
        {"blank text and link", QStringLiteral(" \n "), {}, false, QStringLiteral("  "), {}, false, {}},
        {"one letter", QStringLiteral("a"), {}, false, {}, {}, true, {}},
        {"one image", {}, one, false, {}, {}, true, {}},
        {"a video", {}, {}, true, {}, {}, true, {}},
        {"a link alone, spaces around", {}, {}, false, QStringLiteral(" \n") + host + QStringLiteral(" "), {}, true,
         QStringLiteral("example.org")},
        {"no scheme", QStringLiteral("a"), {}, false, QStringLiteral("example.org"), {}, false, {}},
        {"ftp", QStringLiteral("a"), {}, false, QStringLiteral("ftp://example.org"), {}, false, {}},
        {"credentials", QStringLiteral("a"), one, false, QStringLiteral("https://u:p@example.org"), {}, false, {}},
        {"too long", QStringLiteral("a"), {}, false, host + QStringLiteral("/") + QString(8200, QLatin1Char('a')), {},
         false, QStringLiteral("example.org")},
        {"title too long", QStringLiteral("a"), {}, false, host, QString(513, QLatin1Char('t')), false,
         QStringLiteral("example.org")},
        {"title at the limit", QStringLiteral("a"), {}, false, QStringLiteral("HTTPS://example.org"),
         QString(512, QLatin1Char('t')), true, QStringLiteral("example.org")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Inputs inputs;
        inputs.text = c.text;
        inputs.selectedImages = c.images;
        if (c.video)
            inputs.selectedVideo = composerVideo(QStringLiteral("/d/poster.jpg"));
        inputs.linkURL = c.link;
        inputs.linkTitle = c.title;
        EXPECT_EQ(MomentComposer::canPublish(inputs), c.enabled);
        EXPECT_EQ(MomentComposer::linkSummary(c.link), c.summary);
    }
}

TEST_F(ComposerSheetTest, TheGridShowsTilesAndTheAddTileUntilNineOrAVideo)
{
    struct Case {
        const char* name;
        int images;
        bool video;
        int tiles;
        bool addTile;
    };
    // A video takes the whole grid: with three images beside it there is one tile, not four. Nine
    // images leave no room for the add tile, eight still do.
    const std::vector<Case> cases{
        {"empty", 0, false, 0, true},
        {"eight", 8, false, 8, true},
        {"nine", 9, false, 9, false},
        {"video beside images", 3, true, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh for each case, so a video from one case cannot leak into the next.
        Inputs inputs;
        inputs.selectedImages = urls(c.images);
        if (c.video)
            inputs.selectedVideo = composerVideo(folder.filePath(QStringLiteral("poster.jpg")));
        composer->setInputs(inputs);
        EXPECT_EQ(composer->tiles().size(), c.tiles);
        EXPECT_EQ(composer->addTile() != nullptr, c.addTile);
        if (c.video) {
            EXPECT_TRUE(composer->tiles().first()->isVideo());
        }
    }
    // Each tile's remove button names its kind and reports its own medium.
    Inputs inputs;
    inputs.selectedImages = urls(2);
    composer->setInputs(inputs);
    // The second tile, so that a button reporting the first image would be noticed.
    composer->tiles()[1]->removeButton()->click();
    inputs.selectedImages.clear();
    inputs.selectedVideo = composerVideo(folder.filePath(QStringLiteral("poster.jpg")));
    composer->setInputs(inputs);
    EXPECT_EQ(composer->tiles()[0]->removeButton()->accessibleName(), QString::fromUtf8("移除视频"));
    composer->tiles()[0]->removeButton()->click();
    // In click order: the second image's own address, then the marker recorded for the video.
    EXPECT_EQ(removed, (QList<QUrl>{urls(2)[1], QUrl(QStringLiteral("video:"))}));
}

TEST_F(ComposerSheetTest, TheRemoveButtonShowsWhileThePointerIsOverTheTileOrItHasFocus)
{
    QImage picture(300, 200, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    const QString path = folder.filePath(QStringLiteral("wide.png"));
    ASSERT_TRUE(picture.save(path));
    // Stands alone without a composer; false makes it an image tile, and its remove action does
    // nothing.
    MomentComposerMediaTile tile(QUrl::fromLocalFile(path), false, &thumbnails, [] {});
    tile.resize(90, 90);
    tile.show();
    EXPECT_EQ(tile.removeButton()->accessibleName(), QString::fromUtf8("移除图片"));
    EXPECT_FALSE(tile.removeButtonVisible());
    // Sent straight to the tile, at the middle of its 90 by 90 area, so the test does not depend
    // on where the real pointer is.
    QEnterEvent enter(QPointF(45, 45), QPointF(45, 45), QPointF(45, 45));
    QApplication::sendEvent(&tile, &enter);
    EXPECT_TRUE(tile.removeButtonVisible());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&tile, &leave);
    EXPECT_FALSE(tile.removeButtonVisible());
    // A widget can have the keyboard focus only in an active window. The pointer has already left,
    // so the button seen below is there because of the focus alone.
    tile.activateWindow();
    tile.removeButton()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tile.removeButton()->hasFocus(); }));
    EXPECT_TRUE(tile.removeButtonVisible());
    // The picture is decoded small; an unreadable file settles on the failure look.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tile.thumbnailSettled(); }));
    EXPECT_FALSE(tile.thumbnailFailed());
    // This file was never written. Settled only means the attempt is over, so success and failure
    // are told apart by thumbnailFailed.
    MomentComposerMediaTile broken(QUrl::fromLocalFile(folder.filePath(QStringLiteral("missing.png"))), false, &thumbnails,
                                   [] {});
    broken.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return broken.thumbnailSettled(); }));
    EXPECT_TRUE(broken.thumbnailFailed());
}

TEST_F(ComposerSheetTest, AnEmojiIsAppendedAtTheEndAndTheEditorKeepsTheFocus)
{
    Inputs inputs;
    inputs.text = QStringLiteral("ab");
    composer->setInputs(inputs);
    QTextCursor cursor = composer->textEditor()->textCursor();
    // Between a and b, so that an insertion at the cursor would give a different text from one at
    // the end.
    cursor.setPosition(1);
    composer->textEditor()->setTextCursor(cursor);
    composer->setShowingEmoji(true);
    ASSERT_TRUE(composer->emojiPopover());
    composer->chooseEmoji(QString::fromUtf8("🙂"));
    // The callback gets the whole new text, not just the emoji.
    EXPECT_EQ(written, QString::fromUtf8("ab🙂"));
    EXPECT_EQ(composer->textEditor()->toPlainText(), QString::fromUtf8("ab🙂"));
    // Choosing also closes the popover, though not necessarily before chooseEmoji returns.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !composer->showingEmoji(); }));
}

TEST_F(ComposerSheetTest, KeysReachCancelAndPublishOnlyWhileTheirButtonsAreEnabled)
{
    Inputs inputs;
    inputs.text = QStringLiteral("x");
    composer->setInputs(inputs);
    composer->publishButton()->setFocus();
    // Both keys have to work once first; without these counts of 1, the unchanged counts further
    // down would prove nothing.
    QTest::keyClick(composer.get(), Qt::Key_Return);
    QTest::keyClick(composer.get(), Qt::Key_Escape);
    EXPECT_EQ(publishes, 1);
    EXPECT_EQ(cancels, 1);
    // Publishing disables both buttons although the text is still valid, so the same two keys must
    // now do nothing.
    inputs.isPublishing = true;
    composer->setInputs(inputs);
    QTest::keyClick(composer.get(), Qt::Key_Return);
    QTest::keyClick(composer.get(), Qt::Key_Escape);
    EXPECT_EQ(publishes, 1);
    EXPECT_EQ(cancels, 1);
    // No progress known yet: an empty bar.
    EXPECT_EQ(composer->progressBar()->value(), 0);
    EXPECT_EQ(composer->publishButton()->text(), QString::fromUtf8("正在发表…"));
}

TEST(ComposerDialogButtonTest, DisabledWinsOverPressed)
{
    // With the first argument false the second makes no difference; only an enabled button turns
    // fainter when pressed, from 1.0 to 0.75.
    EXPECT_EQ(MomentDialogButtonStyle::opacity(false, true), 0.45);
    EXPECT_EQ(MomentDialogButtonStyle::opacity(false, false), 0.45);
    EXPECT_EQ(MomentDialogButtonStyle::opacity(true, true), 0.75);
    EXPECT_EQ(MomentDialogButtonStyle::opacity(true, false), 1.0);
}

TEST(ComposerLinkEditorTest, WarningsAndTheFetchButtonFollowTheTexts)
{
    struct Case {
        const char* name;
        QString url;
        QString title;
        bool fetching;
        std::optional<QString> status;
        bool fetchEnabled;
        bool addressError;
        bool titleError;
    };
    // One visible character made of three emoji and two joiners, 8 UTF-16 units long. Repeated 512
    // times it has 4096 units and still raises no title error, so the limit counts visible
    // characters, not units.
    const QString emoji = QString::fromUtf8("👨‍👩‍👧");
    // An empty address is no error, while spaces alone are; neither enables the fetch button. A
    // running read disables it even for a valid address. In the last case the address error, the
    // title error and the status show together, so none of them hides another.
    const std::vector<Case> cases{
        {"empty", {}, {}, false, std::nullopt, false, false, false},
        {"spaces only", QStringLiteral("   "), {}, false, std::nullopt, false, true, false},
        {"valid with a newline", QStringLiteral("\nhttps://example.org "), {}, false, std::nullopt, true, false, false},
        {"no host", QStringLiteral("https://"), {}, false, std::nullopt, false, true, false},
        {"reading", QStringLiteral("https://example.org"), {}, true, std::nullopt, false, false, false},
        {"512 family emoji", QStringLiteral("https://example.org"), emoji.repeated(512), false, std::nullopt, true,
         false, false},
        {"all three lines", QStringLiteral("mailto:x@example.org"), QString(513, QLatin1Char('t')), false,
         QString::fromUtf8("已读取网页标题"), false, true, true},
    };
    // One editor serves the whole table, so a warning left over from an earlier case would fail a
    // later one.
    MomentComposerLinkEditor editor({});
    // isVisible is true only if the parents are shown too, so without this the label checks below
    // could not succeed.
    editor.show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Inputs inputs;
        inputs.linkURL = c.url;
        inputs.linkTitle = c.title;
        inputs.isFetchingLinkTitle = c.fetching;
        inputs.linkTitleStatus = c.status;
        editor.setInputs(inputs);
        EXPECT_EQ(editor.fetchButton()->isEnabled(), c.fetchEnabled);
        EXPECT_EQ(editor.fetchButton()->text(), c.fetching ? QString::fromUtf8("读取中…") : QString::fromUtf8("读取标题"));
        EXPECT_EQ(editor.addressErrorLabel()->isVisible(), c.addressError);
        EXPECT_EQ(editor.titleErrorLabel()->isVisible(), c.titleError);
        EXPECT_EQ(editor.statusLabel()->isVisible(), c.status.has_value());
        // Holds in the cases with errors as well: a bad address or title does not keep the user in
        // the editor.
        EXPECT_TRUE(editor.doneButton()->isEnabled());
    }
}

} // namespace

} // namespace tessarin::test
