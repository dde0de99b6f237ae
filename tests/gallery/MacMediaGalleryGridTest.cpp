#include "tests/gallery/GalleryFixture.h"
#include "tests/support/SampleVideo.h"
#include "tests/support/ThreadPoolHold.h"

#include "Tessarin/Media/MacMediaGalleryGrid.h"
#include "Tessarin/Media/MacMediaGalleryImagePane.h"

#include <QTest>

namespace tessarin::test {
namespace {

class MacMediaGalleryGridTest : public GalleryFixture {
protected:
    void show(MacMediaGalleryGrid& grid)
    {
        grid.resize(700, 500);
        grid.show();
    }
    bool settled(const MacMediaGalleryGrid& grid)
    {
        return waitUntil([&] { return grid.loadsInFlight() == 0; });
    }
};

TEST_F(MacMediaGalleryGridTest, ListsTheItemsInOrderAndReportsTheClickedOne)
{
    MediaGalleryItem unnamed = attachment(QStringLiteral("x.png"));
    unnamed.fileName.reset();
    const QList<MediaGalleryItem> items = {attachment(QStringLiteral("a.png")), unnamed, attachment(QStringLiteral("c.png"))};
    QList<int> clicks;
    MacMediaGalleryGrid grid(model.get(), [&](int index) { clicks.append(index); });
    grid.setInputs(items, items[1].id, {});
    show(grid);
    EXPECT_EQ(grid.accessibleLabel(0), QStringLiteral("a.png"));
    EXPECT_EQ(grid.accessibleLabel(1), QStringLiteral("2 / 3"));
    // Left to right in one row, 120-point tiles 16 apart, the row inside the padding.
    EXPECT_EQ(grid.tileRect(0).size(), QSize(120, 120));
    EXPECT_EQ(grid.tileRect(1).left() - grid.tileRect(0).right() - 1, 16);
    EXPECT_EQ(grid.tileRect(2).top(), grid.tileRect(0).top());
    EXPECT_GE(grid.tileRect(0).left() + grid.viewport()->x(), 24);
    EXPECT_EQ(grid.selectionModel()->selectedRows().value(0).row(), 1);

    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.tileRect(2).center());
    EXPECT_EQ(clicks, QList<int>{2});
}

TEST_F(MacMediaGalleryGridTest, TilesShowAPictureOfTheirFileOrKeepThePlaceholder)
{
    const MediaGalleryItem image = attachment(QStringLiteral("a.png"), Qt::blue);
    const QString clip = folder.path() + QStringLiteral("/clip.webm");
    writeSampleVideo(clip);
    MediaGalleryItem video = looseItem(QStringLiteral("video"), QUrl::fromLocalFile(clip));
    video.kind = MediaGalleryItem::Kind::video;
    MediaGalleryItem videoWithoutFile = video;
    videoWithoutFile.id = QStringLiteral("video without file");
    videoWithoutFile.url.reset();
    const MediaGalleryItem notYetHere = attachment(QStringLiteral("later.png"), std::nullopt);
    MacMediaGalleryGrid grid(model.get(), [](int) {});
    grid.setInputs({image, video, videoWithoutFile, notYetHere}, image.id, {});
    show(grid);
    ASSERT_TRUE(waitUntil([&] { return grid.thumbnail(0) && grid.thumbnail(1); }));
    ASSERT_TRUE(settled(grid));
    EXPECT_EQ(grid.thumbnail(0)->pixelColor(2, 2), QColor(Qt::blue));
    // A first frame, at most 240 pixels on a side.
    EXPECT_EQ(grid.thumbnail(1)->size(), QSize(240, 180));
    EXPECT_FALSE(grid.thumbnail(2));
    EXPECT_FALSE(grid.thumbnail(3));
    EXPECT_TRUE(fake->opened.isEmpty()); // tiles never download

    // The view fetched the missing file: that tile loads again from it.
    const QString later = writeImage(folder.path() + QStringLiteral("/later.png"), Qt::green);
    grid.setInputs({image, video, videoWithoutFile, notYetHere}, image.id, {{notYetHere.id, QUrl::fromLocalFile(later)}});
    EXPECT_EQ(grid.localURL(3), QUrl::fromLocalFile(later));
    ASSERT_TRUE(waitUntil([&] { return grid.thumbnail(3).has_value(); }));
    EXPECT_EQ(grid.thumbnail(3)->pixelColor(1, 1), QColor(Qt::green));
    EXPECT_EQ(grid.thumbnail(0)->pixelColor(2, 2), QColor(Qt::blue));
}

TEST_F(MacMediaGalleryGridTest, TilesKeepTheirPicturesNoLargerThanTheyAreShown)
{
    // Each tile keeps its picture while the gallery is open: a preview decode of every photo
    // would be kept at up to 3072 pixels on a side.
    const struct {
        QSize file;
        QSize kept;
    } cases[] = {
        {{1600, 1200}, {320, 240}},
        {{900, 3000}, {240, 800}},
        {{64, 48}, {64, 48}},
        {{2000, 100}, {2000, 100}},
    };
    QList<MediaGalleryItem> items;
    for (const auto& c : cases) {
        const QString name = QStringLiteral("%1x%2.png").arg(c.file.width()).arg(c.file.height());
        const QString path = writeImage(folder.path() + QLatin1Char('/') + name, Qt::blue, c.file);
        items.append(looseItem(name, QUrl::fromLocalFile(path)));
    }
    MacMediaGalleryGrid grid(model.get(), [](int) {});
    grid.setInputs(items, items[0].id, {});
    show(grid);
    ASSERT_TRUE(waitUntil([&] {
        for (qsizetype i = 0; i < items.size(); ++i) {
            if (!grid.thumbnail(int(i)))
                return false;
        }
        return true;
    }));
    for (qsizetype i = 0; i < items.size(); ++i) {
        EXPECT_EQ(grid.thumbnail(int(i))->size(), cases[i].kept) << items[i].id.toStdString();
        EXPECT_EQ(grid.thumbnail(int(i))->pixelColor(1, 1), QColor(Qt::blue));
    }
}

// A grid hidden behind the opened item takes back the pictures it asked for: their decodes would
// wait in front of the opened item's own. Shown again, it asks anew.
TEST_F(MacMediaGalleryGridTest, AGridThatHidesTakesBackThePicturesItAskedFor)
{
    const QList<MediaGalleryItem> items = {attachment(QStringLiteral("a.png")), attachment(QStringLiteral("b.png"))};
    MacMediaGalleryGrid grid(model.get(), [](int) {});
    grid.setInputs(items, items[0].id, {});
    // Each tile first looks for its stored thumbnail on the pool: held there, none has a picture.
    // Painting needs the pool too, so the grid only gets the call that asks for its tiles.
    ThreadPoolHold hold;
    show(grid);
    QCoreApplication::sendPostedEvents(&grid, QEvent::MetaCall);
    ASSERT_EQ(grid.loadsInFlight(), 2);
    grid.hide();
    hold.release();
    ASSERT_TRUE(settled(grid));
    EXPECT_FALSE(grid.thumbnail(0));
    EXPECT_FALSE(grid.thumbnail(1));

    grid.show();
    EXPECT_TRUE(waitUntil([&] { return grid.thumbnail(0) && grid.thumbnail(1); }));
}

TEST(MacMediaGalleryImagePaneTest, FitsThePictureWithoutEnlargingIt)
{
    const QSizeF pane(900, 628);
    const struct {
        const char* what;
        QSizeF source;
        double scale;
        double zoom;
        bool actualPixels;
        QSizeF shown;
    } cases[] = {
        {"small picture on a double-density display", {400, 300}, 2, 1, false, {200, 150}},
        {"small picture zoomed twice", {400, 300}, 2, 2, false, {400, 300}},
        {"large picture fitted", {6000, 4000}, 2, 1, false, {788, 2000 * 788.0 / 3000}},
        {"large picture at actual pixels", {6000, 4000}, 2, 1, true, {3000, 2000}},
        {"a scale below 1 counts as 1", {400, 300}, 0.5, 1, false, {400, 300}},
    };
    for (const auto& c : cases) {
        const QSizeF shown = MacMediaGalleryImagePane::displaySize(c.source, pane, c.scale, c.zoom, c.actualPixels);
        EXPECT_NEAR(shown.width(), c.shown.width(), 1e-9) << c.what;
        EXPECT_NEAR(shown.height(), c.shown.height(), 1e-9) << c.what;
    }
    // A pane narrower than the margins fits into one point, and nothing is smaller than a point.
    EXPECT_EQ(MacMediaGalleryImagePane::displaySize({6000, 4000}, {100, 600}, 1, 1, false), QSizeF(1, 1));
}

} // namespace
} // namespace tessarin::test
