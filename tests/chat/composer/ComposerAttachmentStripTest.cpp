/*
 * Exercises the row of attachment chips, both as a control and as pixels. The strip is given a
 * draft, and user actions come back as a changed draft in a signal; the fixture stores that draft
 * and hands it to the strip again, so each step starts from the result of the one before.
 * Selection, menu and clipboard tests use that loop, while the others set a draft directly and
 * inspect labels, painted colours, thumbnails or icon lookups. Several of them need the strip
 * sized, shown or repainted before they look.
 */
#include "Tessarin/Chat/Composer/ComposerAttachmentStrip.h"
#include "tests/support/AppearanceRestore.h"
#include "tests/support/TempFolder.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace tessarin;

namespace {

// Finds an action by its exact visible text, so a changed menu title gives null here and fails the
// test in choose().
QAction* item(QMenu* menu, const QString& title)
{
    for (QAction* action : menu->actions())
        if (action->text() == title)
            return action;
    return nullptr;
}

struct StripFixture : ::testing::Test {
    ComposerAttachmentStrip strip;
    ComposerAttachmentDraft draft;
    QList<QUuid> ids;

    // The ids are noted before any action, so a test can still name a chip after it has been
    // removed. The connection closes the loop: without the setDraft() call the strip would not be
    // handed the draft it has just announced.
    StripFixture()
    {
        draft.add({QUrl::fromLocalFile("/n/a.txt"), QUrl::fromLocalFile("/n/b.txt"), QUrl::fromLocalFile("/n/c.txt")});
        for (const auto& i : draft.items)
            ids.append(i.id);
        strip.setDraft(draft);
        QObject::connect(&strip, &ComposerAttachmentStrip::draftChanged,
                         [this](const ComposerAttachmentDraft& d) { draft = d; strip.setDraft(d); });
    }

    // Builds a fresh menu for each choice and owns it through the unique_ptr, since it is created
    // without a parent. A missing title ends only this helper, not the calling test, though the
    // failure is still recorded.
    void choose(const QUuid& id, const QString& title)
    {
        std::unique_ptr<QMenu> menu(strip.contextMenu(id, nullptr));
        QAction* action = item(menu.get(), title);
        ASSERT_TRUE(action) << title.toStdString();
        action->trigger();
    }
};

TEST(ComposerAttachmentStrip, SizeLabels)
{
    const struct {
        qint64 bytes;
        const char* text;
    } cases[] = {{0, ""}, {-5, ""}, {512, "512B"}, {1536, "1.5K"}, {2048, "2.0K"}, {10239, "10.0K"}, {10240, "10K"},
                 {1048575, "1024K"}, {1048576, "1.0M"}, {qint64(3) << 40, "3072G"}};
    // The unit is picked before rounding: 1048575 is still under 1M, so it reads "1024K" and not
    // "1.0M". Likewise 10239 bytes is 9.999K, below ten, and keeps its decimal as "10.0K", while
    // 10240 is exactly ten and loses it. G is the largest unit here, so 3 << 40 gives "3072G".
    // Zero and negative sizes give no text.
    for (const auto& c : cases)
        EXPECT_EQ(ComposerAttachmentStrip::sizeLabel(c.bytes), QString(c.text)) << c.bytes;
}

// The strip lies on the composer's panel: around its chips the panel (and its rounded edge)
// shows through, not a box of the window's colour.
TEST(ComposerAttachmentStrip, PaintsNoBackgroundAroundItsChips)
{
    struct Panel : QWidget {
        void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::red); }
    } panel;
    // The panel owns the strip as its child, and grabbing the panel draws both, so any fill by the
    // strip would cover the red.
    auto* strip = new ComposerAttachmentStrip(&panel);
    ComposerAttachmentDraft draft;
    draft.add({QUrl::fromLocalFile("/n/a.txt")});
    strip->setDraft(draft);
    panel.resize(400, 100);
    strip->resize(400, strip->height());
    const QImage painted = panel.grab().toImage();
    // The strip sits at the panel's origin, so these points mean the same in both. One lies in the
    // top left margin, the other near the right end of the scrolled row.
    EXPECT_EQ(painted.pixelColor(2, 2), QColor(Qt::red));
    EXPECT_EQ(painted.pixelColor(strip->widget()->width() - 2, 2), QColor(Qt::red));
}

TEST_F(StripFixture, ClicksSelectAndCtrlToggles)
{
    strip.select(ids[1], Qt::NoModifier);
    EXPECT_EQ(draft.selection, QSet<QUuid>{ids[1]});
    // Ctrl on the only selected chip clears it. Ctrl on 0 and 2 then builds {0, 2}, and a plain
    // click on 2 narrows that to {2} without toggling it off.
    strip.select(ids[1], Qt::ControlModifier);
    EXPECT_TRUE(draft.selection.isEmpty());
    strip.select(ids[0], Qt::ControlModifier);
    strip.select(ids[2], Qt::ControlModifier);
    strip.select(ids[2], Qt::NoModifier);
    EXPECT_EQ(draft.selection, QSet<QUuid>{ids[2]});

    // A click inside the second chip's rectangle reaches select().
    strip.resize(600, 76);
    // QRect::bottomRight() is the last pixel inside the rectangle; one more pixel inwards keeps
    // the click off the very edge.
    QTest::mouseClick(strip.row(), Qt::LeftButton, Qt::NoModifier, strip.chipRects()[1].bottomRight() - QPoint(1, 1));
    EXPECT_EQ(draft.selection, QSet<QUuid>{ids[1]});
}

TEST_F(StripFixture, DeleteOnAnUnselectedChipRemovesOnlyIt)
{
    strip.select(ids[0], Qt::NoModifier);
    strip.select(ids[1], Qt::ControlModifier);
    // Chips 0 and 1 are selected, but the menu is opened on chip 2, so they are not deleted. The
    // selection still ends up empty: it does not go back to the earlier pair.
    choose(ids[2], "删除");
    EXPECT_EQ(draft.items.size(), 2);
    EXPECT_TRUE(draft.selection.isEmpty());
}

TEST_F(StripFixture, CutOnASelectedChipTakesTheWholeSelection)
{
    // Ctrl adds each chip in turn until all three are selected. The cut is then made from the
    // middle one, and the clipboard lists the files in draft order.
    for (const QUuid& id : ids)
        strip.select(id, Qt::ControlModifier);
    choose(ids[1], "剪切");
    EXPECT_TRUE(draft.items.isEmpty());
    EXPECT_EQ(QApplication::clipboard()->mimeData()->urls(),
              (QList<QUrl>{QUrl::fromLocalFile("/n/a.txt"), QUrl::fromLocalFile("/n/b.txt"), QUrl::fromLocalFile("/n/c.txt")}));
}

TEST_F(StripFixture, MenuOrderCopyAndPaste)
{
    std::unique_ptr<QMenu> menu(strip.contextMenu(ids[0], nullptr));
    QStringList titles;
    for (QAction* action : menu->actions())
        titles << (action->isSeparator() ? "-" : action->text());
    EXPECT_EQ(titles, (QStringList{"剪切", "复制", "粘贴", "-", "删除"}));

    // Paste on an unselected chip only emits the request and leaves the selection on chip 2,
    // whereas copy moves the selection to the chip it was chosen on and puts just that file on the
    // clipboard.
    strip.select(ids[2], Qt::NoModifier);
    QSignalSpy paste(&strip, &ComposerAttachmentStrip::pasteRequested);
    choose(ids[0], "粘贴");
    EXPECT_EQ(paste.count(), 1);
    EXPECT_EQ(draft.selection, QSet<QUuid>{ids[2]});

    choose(ids[0], "复制");
    EXPECT_EQ(draft.selection, QSet<QUuid>{ids[0]});
    EXPECT_EQ(draft.items.size(), 3);
    EXPECT_EQ(QApplication::clipboard()->mimeData()->urls(), QList<QUrl>{QUrl::fromLocalFile("/n/a.txt")});
}

TEST(ComposerAttachmentStripThumbnails, ImageChipsLoadAThumbnailOrKeepThePlaceholder)
{
    test::TempFolder folder;
    QImage image(400, 200, QImage::Format_RGB32);
    image.fill(Qt::green);
    // Of the three files, two count as images by name. The missing one is expected to signal as
    // well, so a failed load also reports that it has finished.
    image.save(folder.filePath("pic.png"));
    ComposerAttachmentDraft draft;
    draft.add({QUrl::fromLocalFile(folder.filePath("pic.png")), QUrl::fromLocalFile(folder.filePath("missing.jpg")),
               QUrl::fromLocalFile(folder.filePath("notes.txt"))});
    ComposerAttachmentStrip strip;
    QSignalSpy loaded(&strip, &ComposerAttachmentStrip::thumbnailLoaded);
    strip.setDraft(draft);
    ASSERT_TRUE(loaded.wait(5000));
    // Both signals may arrive during the first wait; waiting again without this check would then
    // time out and fail.
    if (loaded.count() < 2) {
        ASSERT_TRUE(loaded.wait(5000));
    }
    EXPECT_TRUE(strip.hasThumbnail(QUrl::fromLocalFile(folder.filePath("pic.png"))));
    const auto rects = strip.chipRects();
    // An image chip is a fixed square with or without its picture, while a file chip's width is
    // only bounded from above.
    EXPECT_EQ(rects[0].size(), QSize(60, 60));
    EXPECT_LE(rects[2].width(), 190);
    EXPECT_LE(strip.height(), 76);
}

// A selected chip is the green of a sent bubble in either appearance: its name and size are
// written in the dark ink that green takes, in dark too, not in the dark appearance's white.
TEST(ComposerAttachmentStrip, ASelectedChipKeepsDarkInkOnItsGreen)
{
    // Declared first, so it is destroyed last, after the strip has gone.
    test::AppearanceRestore restore;
    ComposerAttachmentDraft draft;
    draft.add({QUrl::fromLocalFile("/n/季度报告.pdf"), QUrl::fromLocalFile("/n/notes.txt")});
    draft.selection = {draft.items[0].id};
    ComposerAttachmentStrip strip;
    strip.resize(400, 76);
    strip.setDraft(draft);
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        SCOPED_TRACE(appearance == Appearance::dark ? "dark" : "light");
        switchAppearance(appearance);
        const QImage drawn = strip.row()->grab().toImage();
        const QRect chip = strip.chipRects()[0];
        // The text column, left of the icon.
        int darkest = 255;
        // Looks for the darkest pixel on a scale from 0 (black) to 255 (white). Starting at 255
        // means that white text, or no text at all, cannot pass the limit of 100.
        for (int y = chip.top() + 4; y < chip.bottom() - 4; ++y)
            for (int x = chip.left() + 8; x < chip.right() - 8 - 26 - 8; ++x)
                darkest = std::min(darkest, drawn.pixelColor(x, y).lightness());
        EXPECT_LT(darkest, 100);
    }
}

// Ninety-nine files make a row far wider than the strip: only the chips in view are painted, and a
// chip's file icon is looked up when it first comes into view.
TEST(ComposerAttachmentStripIcons, OnlyTheChipsInViewArePainted)
{
    ComposerAttachmentDraft draft;
    QList<QUrl> urls;
    for (int i = 0; i < ComposerAttachmentDraft::maximumItems; ++i)
        urls.append(QUrl::fromLocalFile(QStringLiteral("/n/文件-%1.txt").arg(i)));
    draft.add(urls);
    ComposerAttachmentStrip strip;
    strip.resize(400, 76);
    strip.setDraft(draft);
    // Icons are looked up while painting, so the strip must really be on screen and its events
    // handled before the lookups are counted.
    strip.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&strip));
    QCoreApplication::processEvents();

    // The chips whose icon was looked up, and those in view.
    QList<int> lookedUp, inView;
    // The viewport expressed in the row's coordinates. Scrolling moves the row to a negative x, so
    // negating it gives the left edge in view; unscrolled, that is 0.
    const QRect shown(-strip.row()->x(), 0, strip.viewport()->width(), strip.row()->height());
    for (int i = 0; i < urls.size(); ++i) {
        if (strip.hasFileIcon(urls[i]))
            lookedUp.append(i);
        if (strip.chipRects()[i].intersects(shown))
            inView.append(i);
    }
    // Equality checks both directions: no visible chip lacks its icon, and no hidden one was
    // looked up early.
    EXPECT_EQ(lookedUp, inView);
    EXPECT_TRUE(inView.contains(0));
    EXPECT_LT(inView.size(), 10);

    // Scrolled to the far end, the last chips show; those scrolled past keep their icon.
    strip.horizontalScrollBar()->setValue(strip.horizontalScrollBar()->maximum());
    // repaint() draws at once, without waiting for the event loop. The jump goes straight to the
    // end, so chip 50 is never in view and still has no icon afterwards.
    strip.row()->repaint();
    EXPECT_TRUE(strip.hasFileIcon(urls.back()));
    EXPECT_TRUE(strip.hasFileIcon(urls.front()));
    EXPECT_FALSE(strip.hasFileIcon(urls[50]));
}

} // namespace
