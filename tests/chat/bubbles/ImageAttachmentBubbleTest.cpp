/*
 * Checks how image attachments appear in a chat, both as a single bubble and as a collapsed stack
 * of cards. The widgets run against a real thumbnail loader, mostly with small image files written
 * to a temporary folder. Decodes end through the event loop, so a typical check builds the inputs,
 * shows the widget, waits until no load is in flight, and only then reads its state or the pixels
 * it grabbed. The helpers in the namespace supply the inputs, records, files and waiting. Each
 * test declares its loader before the widgets that hold a pointer to it, so the loader is
 * destroyed after them.
 */
#include "Tessarin/Chat/Bubbles/AttachmentBubble.h"
#include "Tessarin/Chat/Bubbles/ImageAttachmentBubble.h"
#include "Tessarin/Chat/Bubbles/StackedImagePreview.h"
#include "Tessarin/Media/LocalImageThumbnailLoader.h"
#include "tests/support/ThreadPoolHold.h"

#include <QFile>
#include <QImage>
#include <QPixmapCache>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace tessarin;

namespace imagebubbletest {

using Content = ImageAttachmentBubble::Content;
using Line = ImageAttachmentBubble::UnavailableLine;

// Leaves record, localURL and previewURL unset, so a caller that adds nothing describes an image
// with no file at all. Without w and h the sender is taken to have stated no size.
ImageAttachmentBubble::Inputs imageInputs(LocalImageThumbnailLoader* thumbnails, std::optional<qint64> w = std::nullopt,
                                          std::optional<qint64> h = std::nullopt)
{
    ImageAttachmentBubble::Inputs inputs;
    inputs.thumbnails = thumbnails;
    // This id and the size 2048 reappear in the version strings that the thumbnail request test
    // expects, so changing either here breaks those literals.
    inputs.attachment.blobId = QStringLiteral("b10b");
    inputs.attachment.sha256 = QStringLiteral("5a5a");
    inputs.attachment.size = 2048;
    inputs.attachment.name = QStringLiteral("夕阳.png");
    inputs.attachment.w = w;
    inputs.attachment.h = h;
    inputs.name = QStringLiteral("夕阳.png");
    return inputs;
}

// The updatedAt value of 1700 is part of the expected request version. Records made here share it,
// so two of them differ only in their state.
AttachmentRecord recordIn(AttachmentState state)
{
    AttachmentRecord record;
    record.state = state;
    record.updatedAt = 1700;
    record.size = 2048;
    return record;
}

// Format_RGB32 has no alpha channel, so images written here are fully opaque. Tests that need
// transparency build their own ARGB32 image. A second call with the same name overwrites the file,
// which the retry test relies on.
QUrl writeImage(const QTemporaryDir& dir, const QString& name, QSize size, QColor color)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    const QString path = dir.filePath(name);
    // An ASSERT cannot be used in a function that returns a value, so a failed save is recorded
    // and the caller carries on with the URL.
    EXPECT_TRUE(image.save(path, "PNG"));
    return QUrl::fromLocalFile(path);
}

// Runs the event loop while waiting, which lets decode results reach the bubble. It returns at
// once when nothing is in flight and gives false after ten seconds, so callers wrap it in
// ASSERT_TRUE before they look at the content.
bool settled(const ImageAttachmentBubble& bubble)
{
    return QTest::qWaitFor([&] { return bubble.loadsInFlight() == 0; }, 10000);
}

} // namespace imagebubbletest

using namespace imagebubbletest;

// The stated size gives only the shape: 100 by 50 at a maximum of 240 becomes 240 by 120, and 10
// by 5 at 160 grows to 160 by 80. For 10000 by 1 the height would scale to 0.024, so it is held at
// 1. A missing, partial or zero size falls back to a square of the maximum.
TEST(ImageAttachmentBubbleTest, SizesFollowTheImageShapeWithTheLongestSideAtTheMaximum)
{
    LocalImageThumbnailLoader thumbnails;
    struct Case {
        const char* name;
        std::optional<qint64> w, h;
        int maximumDimension;
        bool stacked;
        QSize expected;
    };
    const Case cases[] = {
        {"landscape", 100, 50, 240, false, {240, 120}},
        {"portrait", 50, 100, 240, false, {120, 240}},
        {"small images are scaled up", 10, 5, 160, false, {160, 80}},
        {"a very thin image keeps one point", 10000, 1, 240, false, {240, 1}},
        {"no stated size", std::nullopt, std::nullopt, 240, false, {240, 240}},
        {"only a width", 300, std::nullopt, 240, false, {240, 240}},
        {"a zero size", 0, 0, 240, false, {240, 240}},
        {"stacked landscape is a portrait card", 100, 50, 240, true, {173, 240}},
    };
    for (const Case& c : cases) {
        ImageAttachmentBubble::Inputs inputs = imageInputs(&thumbnails, c.w, c.h);
        inputs.maximumDimension = c.maximumDimension;
        inputs.stackedPreview = c.stacked;
        // The case name makes each path different, and no file exists at any of them. As the
        // bubble is never shown, the missing file does not matter and the content stays a
        // placeholder.
        inputs.localURL = QUrl::fromLocalFile(QStringLiteral("/nowhere/%1.png").arg(QLatin1String(c.name)));
        const ImageAttachmentBubble bubble(inputs);
        EXPECT_EQ(bubble.displaySize(), c.expected) << c.name;
        EXPECT_EQ(bubble.content(), Content::placeholder) << c.name;
    }
}

// The full image wins over the preview when both are known. The version joins the blob id, the
// size, the record's update time and a letter, f for the full image or t for the preview, so a
// changed record or a switch of source gives a different version.
TEST(ImageAttachmentBubbleTest, TheThumbnailIsAskedOfTheFullImageOrElseThePreviewAtThePixelsShown)
{
    LocalImageThumbnailLoader thumbnails;
    ImageAttachmentBubble::Inputs inputs = imageInputs(&thumbnails);
    inputs.record = recordIn(AttachmentState::ready);
    // With neither URL set there is nothing to decode, so no request is made even though the
    // record is ready.
    EXPECT_FALSE(ImageAttachmentBubble::thumbnailRequest(inputs, 1));

    const QUrl full = QUrl::fromLocalFile(QStringLiteral("/vault/full.png"));
    const QUrl preview = QUrl::fromLocalFile(QStringLiteral("/vault/preview.jpg"));
    struct Case {
        std::optional<QUrl> local, preview;
        qreal scale;
        QUrl url;
        QString version;
        qint64 pixels;
    };
    // The pixel size is the 240 point maximum times the scale: 480 at scale 2. A scale below 1
    // does not shrink it, so 0.5 still asks for 240 and not 120.
    const Case cases[] = {
        {std::nullopt, preview, 1, preview, QStringLiteral("b10b:2048:1700:t"), 240},
        {full, preview, 2, full, QStringLiteral("b10b:2048:1700:f"), 480},
        {full, std::nullopt, 0.5, full, QStringLiteral("b10b:2048:1700:f"), 240},
    };
    for (const Case& c : cases) {
        inputs.localURL = c.local;
        inputs.previewURL = c.preview;
        const auto request = ImageAttachmentBubble::thumbnailRequest(inputs, c.scale);
        // Must stop the test on failure, because the lines below dereference the optional.
        ASSERT_TRUE(request);
        EXPECT_EQ(request->url, c.url);
        EXPECT_EQ(request->version, c.version);
        EXPECT_EQ(request->maximumPixelSize, c.pixels);
    }
}

// Follows one bubble from placeholder to picture. The square of 240 used for an unknown size gives
// way to the real 2 to 1 shape once the file is decoded, and the spy confirms that the layout is
// told of this exactly once.
TEST(ImageAttachmentBubbleTest, ADecodableFileShowsItsPictureAndTheRowLearnsTheRealSize)
{
    LocalImageThumbnailLoader thumbnails;
    QTemporaryDir dir;
    ImageAttachmentBubble::Inputs inputs = imageInputs(&thumbnails); // the sender stated no size
    inputs.localURL = writeImage(dir, QStringLiteral("wide.png"), {100, 50}, Qt::red);
    int opened = 0;
    inputs.onOpen = [&] { ++opened; };
    ImageAttachmentBubble bubble(inputs);
    QSignalSpy resized(&bubble, &ImageAttachmentBubble::displaySizeChanged);
    // Nothing has been loaded yet: the bubble waits to be shown before it leaves the placeholder,
    // so these three checks need no timing.
    EXPECT_EQ(bubble.content(), Content::placeholder);
    EXPECT_EQ(bubble.accessibleName(), QStringLiteral("正在载入图片预览"));
    EXPECT_EQ(bubble.sizeForWidth(400), QSize(240, 240));

    bubble.show();
    ASSERT_TRUE(settled(bubble));
    ASSERT_EQ(bubble.content(), Content::picture);
    EXPECT_EQ(bubble.picture().pixelColor(10, 10), QColor(Qt::red));
    EXPECT_EQ(bubble.sizeForWidth(400), QSize(240, 120));
    // A row narrower than the maximum limits the width, and the height follows the shape: 120 wide
    // gives 60 high.
    EXPECT_EQ(bubble.sizeForWidth(120), QSize(120, 60));
    EXPECT_EQ(resized.count(), 1);
    EXPECT_EQ(bubble.accessibleName(), QStringLiteral("图片 夕阳.png，点击打开"));
    // No layout is at work here, so the bubble is given its size by hand. The click at (120, 60)
    // then lands in the middle of 240 by 120.
    bubble.resize(bubble.sizeForWidth(400));
    QTest::mouseClick(&bubble, Qt::LeftButton, {}, QPoint(120, 60));
    EXPECT_EQ(opened, 1);

    // Another bubble of the same file knows its size before anything loads.
    const ImageAttachmentBubble again(inputs);
    // This bubble is never shown and its inputs still state no size, so the 2 to 1 shape must have
    // been remembered outside the first bubble.
    EXPECT_EQ(again.sizeForWidth(400), QSize(240, 120));
}

// Covers the whole path of a failed preview: the file card with a retry button, no automatic
// second try, and a manual retry that succeeds. The file is present, so the offer is to retry the
// preview and not to download again.
TEST(ImageAttachmentBubbleTest, AnUndecodableFileFallsBackToTheCardAndRetryLoadsAgain)
{
    LocalImageThumbnailLoader thumbnails;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("broken.png"));
    {
        // The inner scope closes the file, so its bytes are written out before the bubble tries to
        // decode it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not an image at all");
    }
    ImageAttachmentBubble::Inputs inputs = imageInputs(&thumbnails, 100, 50);
    inputs.record = recordIn(AttachmentState::ready);
    inputs.localURL = QUrl::fromLocalFile(path);
    ImageAttachmentBubble bubble(inputs);
    bubble.show();
    ASSERT_TRUE(settled(bubble));
    ASSERT_EQ(bubble.content(), Content::unavailable);
    EXPECT_EQ(bubble.unavailableLine(), Line::previewFailed);
    // Stops here on null, since the next line calls through the pointer.
    ASSERT_NE(bubble.fileCard(), nullptr);
    EXPECT_TRUE(bubble.fileCard()->isVisible());
    EXPECT_TRUE(bubble.retryPreviewButton()->isVisible());
    EXPECT_FALSE(bubble.downloadAgainButton()->isVisible());

    // Hidden and shown again, a failed load is not repeated by itself.
    bubble.hide();
    bubble.show();
    // Passes at once if showing the bubble starts no load. Had it started one, the wait makes sure
    // its outcome is in before the line is checked.
    ASSERT_TRUE(settled(bubble));
    EXPECT_EQ(bubble.unavailableLine(), Line::previewFailed);

    // The same request loads again on "重试预览" and finds the file repaired.
    writeImage(dir, QStringLiteral("broken.png"), {100, 50}, Qt::green);
    // The path, record and blob id are the same as for the failed load, so the retry has to get
    // past whatever was remembered about that failure. Otherwise the repaired file would never be
    // read.
    bubble.retryPreviewButton()->click();
    // The card goes at once; a decode that is already done may even show the picture right away.
    EXPECT_NE(bubble.content(), Content::unavailable);
    ASSERT_TRUE(settled(bubble));
    ASSERT_EQ(bubble.content(), Content::picture);
    EXPECT_EQ(bubble.picture().pixelColor(5, 5), QColor(Qt::green));
    EXPECT_FALSE(bubble.fileCard()->isVisible());
}

// With no URL there is nothing to load, so the card appears as soon as the bubble is shown and no
// wait is needed. Only a ready record offers the download, because one still transferring, or no
// record at all, gives no sign that a file was ever here.
TEST(ImageAttachmentBubbleTest, WithNoFileOnDiskTheCardShowsAndOffersADownloadOnlyForAReadyRecord)
{
    LocalImageThumbnailLoader thumbnails;
    struct Case {
        const char* name;
        std::optional<AttachmentRecord> record;
        Line line;
    };
    const Case cases[] = {
        {"ready but the file is gone", recordIn(AttachmentState::ready), Line::downloadAgain},
        {"still downloading", recordIn(AttachmentState::transferring), Line::none},
        {"no record", std::nullopt, Line::none},
    };
    for (const Case& c : cases) {
        ImageAttachmentBubble::Inputs inputs = imageInputs(&thumbnails, 100, 50);
        inputs.record = c.record;
        int retries = 0;
        inputs.onRetry = [&] { ++retries; };
        ImageAttachmentBubble bubble(inputs);
        bubble.show();
        EXPECT_EQ(bubble.content(), Content::unavailable) << c.name;
        EXPECT_EQ(bubble.unavailableLine(), c.line) << c.name;
        ASSERT_NE(bubble.fileCard(), nullptr);
        EXPECT_TRUE(bubble.fileCard()->isVisible()) << c.name;
        EXPECT_EQ(bubble.downloadAgainButton()->isVisible(), c.line == Line::downloadAgain) << c.name;
        // The extra line adds height below the card. The bubble is 240 wide at most, so its height
        // at 400 is compared with the card's own height at 240: greater when a line is shown, and
        // not greater when there is none.
        EXPECT_EQ(bubble.sizeForWidth(400).height() > bubble.fileCard()->sizeForWidth(240).height(),
                  c.line != Line::none) << c.name;
        if (c.line == Line::downloadAgain) {
            bubble.downloadAgainButton()->click();
            EXPECT_EQ(retries, 1);
        }
        EXPECT_EQ(bubble.loadsInFlight(), 0) << c.name;
    }
}

// A bubble can change its source or be hidden while a decode is running. In both cases the result
// that comes later must leave its content alone.
TEST(ImageAttachmentBubbleTest, ALateResultOfALoadNoLongerWantedIsIgnored)
{
    LocalImageThumbnailLoader thumbnails;
    QTemporaryDir dir;
    // The old file is large, so its decode usually ends after the new one's.
    const QUrl old = writeImage(dir, QStringLiteral("old.png"), {3000, 3000}, Qt::red);
    const QUrl current = writeImage(dir, QStringLiteral("new.png"), {40, 20}, Qt::blue);

    ImageAttachmentBubble::Inputs inputs = imageInputs(&thumbnails);
    // Only previewURL is set, since a localURL would take precedence and the change of preview
    // would have no effect. The blob id and size are the same for both files, so the URL is what
    // tells the two requests apart.
    inputs.previewURL = old;
    ImageAttachmentBubble replaced(inputs);
    replaced.show();
    // Called straight after show, with no event loop run between, so the result for the old file
    // has not yet been delivered to the bubble.
    replaced.setPreviewURL(current);
    ASSERT_TRUE(settled(replaced));
    ASSERT_EQ(replaced.content(), Content::picture);
    EXPECT_EQ(replaced.picture().pixelColor(2, 2), QColor(Qt::blue));

    // A view that went away while loading records nothing.
    inputs.previewURL = writeImage(dir, QStringLiteral("hidden.png"), {30, 30}, Qt::yellow);
    ImageAttachmentBubble hidden(inputs);
    hidden.show();
    hidden.hide();
    ASSERT_TRUE(settled(hidden));
    // The file itself is valid, so a placeholder and a null picture here mean that the result was
    // dropped and not that the decode failed.
    EXPECT_EQ(hidden.content(), Content::placeholder);
    EXPECT_TRUE(hidden.picture().isNull());
}

// The four inputs cover a picture, a file not yet downloaded, a file that cannot be decoded and
// one layer too many. Layer 0 is the top card. Layers 1 and 2 have no picture for different
// reasons and both end with a null one.
TEST(StackedImagePreviewTest, ACollapsedGroupShowsThePicturesItHasAndANameCardForTheRest)
{
    LocalImageThumbnailLoader thumbnails;
    QTemporaryDir dir;
    const QColor red(220, 20, 20);
    // Each layer gets its own blob id, so that the layers count as different attachments even
    // though the other inputs are alike.
    auto layer = [&](const QString& name, std::optional<QUrl> url) {
        ImageAttachmentBubble::Inputs inputs = imageInputs(&thumbnails, 400, 300);
        inputs.attachment.blobId = name;
        inputs.name = name;
        inputs.localURL = std::move(url);
        return inputs;
    };
    QFile notAPicture(dir.filePath(QStringLiteral("fake.png")));
    ASSERT_TRUE(notAPicture.open(QIODevice::WriteOnly));
    notAPicture.write("this is not a picture");
    // Closing writes the buffered text to disk before the stack tries to read the file.
    notAPicture.close();
    StackedImagePreview stack({layer(QStringLiteral("red.png"), writeImage(dir, QStringLiteral("red.png"), {400, 300}, red)),
                               layer(QStringLiteral("not-downloaded.png"), std::nullopt),
                               layer(QStringLiteral("fake.png"), QUrl::fromLocalFile(notAPicture.fileName())),
                               layer(QStringLiteral("fourth.png"), std::nullopt)});
    // Four inputs give three layers, so the fourth is left out.
    EXPECT_EQ(stack.layerCount(), 3);
    // Portrait cards, whatever the pictures' shape, with the layers beneath overhanging by 18.
    EXPECT_EQ(stack.sizeForWidth(1000), QSize(173 + 18, 240 + 18));

    stack.resize(stack.sizeForWidth(1000));
    stack.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return stack.loadsInFlight() == 0; }, 10000));
    EXPECT_FALSE(stack.layerPicture(0).isNull());
    EXPECT_TRUE(stack.layerPicture(1).isNull());
    EXPECT_TRUE(stack.layerPicture(2).isNull());
    const QImage shown = stack.grab().toImage();
    // The top card is 173 by 240, so (86, 120) is its middle, away from the edges where blending
    // could alter the colour. The comparison is exact.
    EXPECT_EQ(shown.pixelColor(86, 120), red);

    stack.hide();
    // Hiding drops the picture that the layer held. Showing the group again has to fetch it from
    // the loader once more.
    EXPECT_TRUE(stack.layerPicture(0).isNull());
}

// A group scrolled past takes back the decodes it asked for: none is left waiting for the decoder.
TEST(StackedImagePreviewTest, AGroupThatHidesTakesBackThePicturesItAskedFor)
{
    LocalImageThumbnailLoader thumbnails;
    QTemporaryDir dir;
    auto layer = [&](const QString& name) {
        ImageAttachmentBubble::Inputs inputs = imageInputs(&thumbnails, 400, 300);
        inputs.attachment.blobId = name;
        inputs.name = name;
        inputs.localURL = writeImage(dir, name, {400, 300}, Qt::green);
        return inputs;
    };
    // Taken as a base so that the checks below measure only the change this group causes: two more
    // after it is shown, none after it is hidden.
    const int before = thumbnails.decodingCount();
    StackedImagePreview stack({layer(QStringLiteral("one.png")), layer(QStringLiteral("two.png"))});
    stack.resize(stack.sizeForWidth(1000));
    {
        // Held, the decoders finish nothing the group asked for before it hides.
        ThreadPoolHold hold(&thumbnails.decoders());
        stack.show();
        ASSERT_EQ(thumbnails.decodingCount(), before + 2);
        stack.hide();
        EXPECT_EQ(thumbnails.decodingCount(), before);
    }
    // The hold ended with the scope above, so the decoders can run again and anything still
    // counted as in flight can finish. Waiting inside that scope could block until the timeout.
    ASSERT_TRUE(QTest::qWaitFor([&] { return stack.loadsInFlight() == 0; }, 10000));
    // The decoders have been let go by now, and still no picture may turn up in the hidden group.
    EXPECT_TRUE(stack.layerPicture(0).isNull());
}

// Each card is drawn on its own and the group from the cards: a picture arriving must show on its
// own card from the next paint on, the other cards as they were, whatever order they arrive in.
TEST(StackedImagePreviewTest, EachLayerShowsItsPictureFromThePaintAfterItArrives)
{
    LocalImageThumbnailLoader thumbnails;
    QTemporaryDir dir;
    // The colours are far apart: red and green differ by 340 when the channel differences are
    // added up, against a tolerance of 6 in the comparison below. One card can therefore not be
    // mistaken for another.
    const QColor colors[] = {QColor(220, 20, 20), QColor(20, 160, 20), QColor(20, 20, 220)};
    // Sizes apart, so the decodes tend to end one at a time.
    const QSize sizes[] = {{2400, 1800}, {400, 300}, {1200, 900}};
    QList<ImageAttachmentBubble::Inputs> layers;
    for (int k = 0; k < 3; ++k) {
        const QString name = QStringLiteral("layer-%1.png").arg(k);
        ImageAttachmentBubble::Inputs inputs = imageInputs(&thumbnails, 400, 300);
        inputs.attachment.blobId = name;
        inputs.name = name;
        inputs.localURL = writeImage(dir, name, sizes[k], colors[k]);
        layers.append(inputs);
    }
    StackedImagePreview stack(layers);
    stack.resize(stack.sizeForWidth(1000));
    // A point 4 points inside each card's trailing edge, where no card in front covers it.
    const QSize card = stack.sizeForWidth(1000) - QSize(StackedImagePreview::trailingPadding, StackedImagePreview::trailingPadding);
    // Gives the place in the grabbed image where a point of card k ends up. QTransform applies the
    // last call first, so the card's centre is moved to the origin, turned there, and moved back
    // with the layer's offset. That turns the card about its own centre. A 173 by 240 card with no
    // offset and no turn would give (169, 120).
    auto probe = [&](int k) {
        QTransform turn;
        const QPoint offset = StackedImagePreview::layerOffset(k);
        turn.translate(offset.x() + card.width() / 2.0, offset.y() + card.height() / 2.0);
        turn.rotate(StackedImagePreview::layerRotation(k));
        turn.translate(-card.width() / 2.0, -card.height() / 2.0);
        return turn.map(QPointF(card.width() - 4, card.height() / 2.0)).toPoint();
    };
    // Adds up the differences of the three channels, which leaves room for slight changes from
    // drawing a turned card. (218, 22, 22) still matches (220, 20, 20), with a sum of exactly 6.
    auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) <= 6;
    };
    QList<bool> seen;
    // Tests both directions at once: a loaded layer must show its colour at its probe point, and a
    // layer without a picture must not. The second half catches a card drawn from something stale.
    auto check = [&](const char* when) {
        const QImage shown = stack.grab().toImage();
        for (int k = 0; k < 3; ++k) {
            const bool loaded = !stack.layerPicture(k).isNull();
            EXPECT_EQ(near(shown.pixelColor(probe(k)), colors[k]), loaded) << when << ", layer " << k;
        }
    };
    auto loadedNow = [&] {
        QList<bool> loaded;
        for (int k = 0; k < 3; ++k)
            loaded.append(!stack.layerPicture(k).isNull());
        return loaded;
    };
    stack.show();
    check("first paint");
    // Remembers which layers had pictures at the first paint, so that the loop can notice the next
    // arrival. If nothing is in flight by then, the loop is skipped and this is the value compared
    // at the end.
    seen = loadedNow();
    while (stack.loadsInFlight() > 0) {
        // Wakes on a change in the set of loaded layers, or when the last load ends without one.
        // Two pictures that arrive together are seen as a single change and checked in the same
        // pass.
        ASSERT_TRUE(QTest::qWaitFor([&] { return loadedNow() != seen || stack.loadsInFlight() == 0; }, 10000));
        seen = loadedNow();
        check("after an arrival");
    }
    EXPECT_EQ(seen, QList<bool>({true, true, true}));

    // Shown again, the pictures come from the loader's cache and the cards are drawn again.
    stack.hide();
    stack.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return stack.loadsInFlight() == 0; }, 10000));
    // Hiding dropped the pictures, so this paint shows whether the cards are built anew and not
    // left as empty ones.
    check("shown again");
    EXPECT_EQ(loadedNow(), QList<bool>({true, true, true}));
}

// The cards beneath are drawn only where an opaque top card leaves them to be seen: through a
// top picture with transparent parts they show as well.
TEST(StackedImagePreviewTest, ACardBeneathShowsWhereTheTopCardLetsItBeSeen)
{
    LocalImageThumbnailLoader thumbnails;
    QTemporaryDir dir;
    const QColor red(220, 20, 20), blue(20, 20, 220);
    // Large, so the card beneath usually arrives first and is drawn while the top still counts as opaque.
    QImage clear(2400, 1800, QImage::Format_ARGB32);
    // A new QImage has undefined pixels, so it must be filled. With every pixel transparent,
    // whatever shows in the middle comes from beneath.
    clear.fill(Qt::transparent);
    ASSERT_TRUE(clear.save(dir.filePath(QStringLiteral("clear.png")), "PNG"));
    struct Case {
        const char* name;
        QUrl top;
        bool beneathSeenInTheMiddle;
    };
    const Case cases[] = {
        {"an opaque top picture", writeImage(dir, QStringLiteral("blue.png"), {400, 300}, blue), false},
        {"a transparent top picture", QUrl::fromLocalFile(dir.filePath(QStringLiteral("clear.png"))), true},
    };
    for (const Case& c : cases) {
        auto layer = [&](const QString& name, QUrl url) {
            ImageAttachmentBubble::Inputs inputs = imageInputs(&thumbnails, 400, 300);
            // The case name is part of the id, so the top card of the second round is a different
            // attachment from that of the first and cannot be taken for it.
            inputs.attachment.blobId = name + QString::fromUtf8(c.name);
            inputs.name = name;
            inputs.localURL = std::move(url);
            return inputs;
        };
        StackedImagePreview stack({layer(QStringLiteral("top.png"), c.top),
                                   layer(QStringLiteral("red.png"), writeImage(dir, QStringLiteral("red.png"), {400, 300}, red))});
        stack.resize(stack.sizeForWidth(1000));
        stack.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return stack.loadsInFlight() == 0; }, 10000)) << c.name;
        // Both pictures must be there before pixels are compared. Otherwise a missing top picture
        // could pass for a wrongly drawn one.
        ASSERT_FALSE(stack.layerPicture(0).isNull()) << c.name;
        ASSERT_FALSE(stack.layerPicture(1).isNull()) << c.name;
        const QImage shown = stack.grab().toImage();
        // The middle of the top card, and the strip of the card beneath along its trailing edge.
        EXPECT_EQ(shown.pixelColor(86, 120) == red, c.beneathSeenInTheMiddle) << c.name;
        EXPECT_EQ(shown.pixelColor(86, 120) == blue, !c.beneathSeenInTheMiddle) << c.name;
        // At x 177 the point lies past the top card's right edge at 173, so the card beneath shows
        // there in both cases.
        EXPECT_EQ(shown.pixelColor(177, 131), red) << c.name;
    }
}

// A picture that arrives while the group is shown has its card turned on another thread; one the
// loader already has is drawn with the group's first paint. Both must give the same pixels.
TEST(StackedImagePreviewTest, ACardTurnedOnAnotherThreadLooksAsOneDrawnAtOnce)
{
    LocalImageThumbnailLoader thumbnails;
    QTemporaryDir dir;
    QImage clear(400, 300, QImage::Format_ARGB32);
    // An alpha of 90 out of 255 lets the cards beneath shine through, so their colours mix with
    // the top one. A difference in the order or way of blending between the two drawing paths
    // would change the pixels.
    clear.fill(QColor(20, 20, 220, 90));
    ASSERT_TRUE(clear.save(dir.filePath(QStringLiteral("see-through.png")), "PNG"));
    struct Case {
        const char* name;
        QUrl top;
    };
    const Case cases[] = {
        {"an opaque top picture", writeImage(dir, QStringLiteral("opaque.png"), {400, 300}, QColor(20, 20, 220))},
        {"a top picture with transparent parts", QUrl::fromLocalFile(dir.filePath(QStringLiteral("see-through.png")))},
    };
    for (const Case& c : cases) {
        QList<ImageAttachmentBubble::Inputs> layers;
        const QUrl files[] = {c.top, writeImage(dir, QStringLiteral("red.png"), {300, 400}, QColor(220, 20, 20)),
                              writeImage(dir, QStringLiteral("green.png"), {500, 200}, QColor(20, 160, 20))};
        // All three layers state 400 by 300 although the files have other shapes, so the
        // comparison also covers pictures that do not match their stated size.
        for (int k = 0; k < 3; ++k) {
            ImageAttachmentBubble::Inputs inputs = imageInputs(&thumbnails, 400, 300);
            inputs.attachment.blobId = QString::fromUtf8(c.name) + QString::number(k);
            inputs.name = QStringLiteral("layer-%1.png").arg(k);
            inputs.localURL = files[k];
            layers.append(inputs);
        }
        StackedImagePreview stack(layers);
        stack.resize(stack.sizeForWidth(1000));
        stack.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return stack.loadsInFlight() == 0; }, 10000)) << c.name;
        const QImage turnedAway = stack.grab().toImage();

        // Shown again with nothing of the group drawn: the loader has the pictures at hand.
        stack.hide();
        // Drops pixmaps kept from the first showing. Without this, the second grab could reuse the
        // same drawn cards and the comparison would prove nothing.
        QPixmapCache::clear();
        stack.show();
        // Checked right after show with no event loop run, so the pictures must have been handed
        // over during the call itself. A load in flight would mean that the next grab takes the
        // other path again.
        EXPECT_EQ(stack.loadsInFlight(), 0) << c.name;
        const QImage drawnAtOnce = stack.grab().toImage();
        // QImage compares pixel by pixel with no tolerance, so even a rounding difference in a
        // turned edge fails here.
        EXPECT_TRUE(drawnAtOnce == turnedAway) << c.name;
        for (int k = 0; k < 3; ++k)
            EXPECT_FALSE(stack.layerPicture(k).isNull()) << c.name << ", layer " << k;
    }
}
