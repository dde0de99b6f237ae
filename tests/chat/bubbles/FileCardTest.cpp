/*
 * Checks the file card of a chat message, from the kind read out of the file name to the bubble
 * that paints the card and takes the click. The first tests work on plain values: kind, icon
 * colours and paths, size text, state line and name layout. The later ones build an
 * AttachmentBubble from fileCardInputs and give it the size it asks for before they read its
 * geometry, click it or grab its picture. The name comes from a peer, so several cases feed in
 * names that are huge, hold line breaks or look like markup.
 */
#include "Tessarin/Attachments/FileKind.h"
#include "Tessarin/Attachments/FileMessageCard.h"
#include "Tessarin/Attachments/FileTypeIcon.h"
#include "Tessarin/Chat/Bubbles/AttachmentBubble.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/ShownMessageBody.h"
#include "Tessarin/Design/Spinner.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace tessarin;

namespace {

// Without a state the inputs carry no record at all, which is a different case from a pending
// record. The local path is just a string, and no file is created for it. The size of 2048 bytes
// is what the card writes as "2KB".
AttachmentBubble::Inputs fileCardInputs(std::optional<AttachmentState> state, bool onDisk = false)
{
    AttachmentBubble::Inputs inputs;
    inputs.name = QStringLiteral("季度报告.pdf");
    inputs.size = 2048;
    if (state) {
        AttachmentRecord record;
        record.blobID = BlobID::random();
        record.state = *state;
        inputs.record = record;
    }
    if (onDisk)
        inputs.localURL = QUrl::fromLocalFile(QStringLiteral("/vault/a/report.pdf"));
    return inputs;
}

} // namespace

// The text after the last dot decides, so "backup.tar.gz" counts as "gz" and is an archive. Dots
// in a directory do not count: "release.notes/readme" has no extension. Nothing is trimmed, so
// "jpg" followed by a space matches no kind. The known extensions are a fixed set, and the unknown
// rows pin near misses such as "heif" beside "tiff".
TEST(FileCardTest, FileKindsFollowTheLowerCasedLastExtensionOfTheLastComponent)
{
    struct Case {
        std::optional<QString> name;
        FileKind kind;
    };
    const Case cases[] = {
        {std::nullopt, FileKind::unknown},
        {QString(), FileKind::unknown},
        {QStringLiteral("README"), FileKind::unknown},
        {QStringLiteral("name."), FileKind::unknown},
        {QStringLiteral("Report.PDF"), FileKind::pdf},
        {QStringLiteral("backup.tar.gz"), FileKind::archive},
        {QStringLiteral("memo.pages"), FileKind::word},
        {QStringLiteral("data.csv"), FileKind::excel},
        {QStringLiteral("sheet.numbers"), FileKind::excel},
        {QStringLiteral("talk.key"), FileKind::powerpoint},
        {QStringLiteral("notes.md"), FileKind::text},
        {QStringLiteral("photo.tiff"), FileKind::image},
        {QStringLiteral("voice.amr"), FileKind::audio},
        {QStringLiteral("clip.wmv"), FileKind::video},
        {QStringLiteral("photo.heif"), FileKind::unknown},
        {QStringLiteral("clip.webm"), FileKind::unknown},
        {QStringLiteral("clip.mpeg"), FileKind::unknown},
        {QStringLiteral("sheet.ods"), FileKind::unknown},
        {QStringLiteral("talk.odp"), FileKind::unknown},
        {QStringLiteral("photo.jpg "), FileKind::unknown},
        {QStringLiteral("release.notes/readme"), FileKind::unknown},
    };
    for (const Case& c : cases) {
        // A failure names the file name that caused it, and an absent name stays distinct from an
        // empty one in the trace.
        SCOPED_TRACE(c.name.value_or(QStringLiteral("(absent)")).toStdString());
        EXPECT_EQ(fileKind(c.name), c.kind);
    }
    EXPECT_EQ(fileKindColor(FileKind::pdf), QColor(0xCE, 0x55, 0x50));
    EXPECT_EQ(fileKindColor(FileKind::unknown), QColor(0xDD, 0xE0, 0xEA));
}

// A PDF that is not downloaded has a faint red page with a red glyph, and a downloaded one has a
// solid page with a white glyph. The unknown kind gives the same colours for both values of
// downloaded.
TEST(FileCardTest, TheIconIsPaleUntilDownloadedExceptForUnknownFiles)
{
    struct Case {
        FileKind kind;
        bool downloaded;
        double pageAlpha, foldAlpha;
        QColor glyph;
    };
    const QColor red(0xCE, 0x55, 0x50);
    const Case cases[] = {
        {FileKind::pdf, false, 0.18, 0.28, red},
        {FileKind::pdf, true, 1.0, 0.35, Qt::white},
        {FileKind::unknown, false, 1.0, 0.55, QColor(0x8C, 0x94, 0xAA)},
        {FileKind::unknown, true, 1.0, 0.55, QColor(0x8C, 0x94, 0xAA)},
    };
    for (const Case& c : cases) {
        const FileTypeIcon::Colors colours = FileTypeIcon{c.kind, c.downloaded, 37}.colors();
        // QColor keeps alpha as an integer, so the fraction read back can differ slightly from the
        // one that was set.
        EXPECT_NEAR(colours.page.alphaF(), c.pageAlpha, 0.01);
        EXPECT_NEAR(colours.fold.alphaF(), c.foldAlpha, 0.01);
        EXPECT_EQ(colours.glyph, c.glyph);
    }
    // Unknown files keep their light grey page, a white fold over it.
    EXPECT_EQ((FileTypeIcon{FileKind::unknown, false, 37}.colors().fold.rgb()), QColor(Qt::white).rgb());
    // rgb() leaves the alpha out, so the faint page still compares equal to the solid red.
    EXPECT_EQ((FileTypeIcon{FileKind::pdf, false, 37}.colors().page.rgb()), red.rgb());
}

TEST(FileCardTest, TheIconGeometryAndLabelsScaleWithItsWidth)
{
    const FileTypeIcon icon{FileKind::word, true, 37};
    EXPECT_DOUBLE_EQ(icon.height(), 46);
    const QRectF frame(0, 0, 37, 46);
    // The fold measures 0.3 of the width, 11.1 here, so the straight top edge ends at x = 25.9 and
    // the cut begins there.
    const QPainterPath page = FileTypeIcon::pagePath(frame, 0.3 * 37);
    // The cut corner leaves the top-right point outside and the page's own corners rounded.
    EXPECT_FALSE(page.contains(QPointF(36.5, 0.5)));
    // Half a unit left of the cut, at x = 25.4, the point is still on the page.
    EXPECT_TRUE(page.contains(QPointF(37 - 11.1 - 0.5, 0.5)));
    EXPECT_FALSE(page.contains(QPointF(0.2, 45.8)));
    EXPECT_TRUE(page.contains(QPointF(2.96, 43)));
    // The fold fills the square that the cut leaves open, so it must start at x = 25.9 and end at
    // y = 11.1. A gap or overlap would show as a seam on the icon.
    const QPainterPath fold = FileTypeIcon::foldPath(frame, 11.1);
    EXPECT_NEAR(fold.boundingRect().left(), 37 - 11.1, 1e-9);
    EXPECT_NEAR(fold.boundingRect().bottom(), 11.1, 1e-9);

    struct Label {
        FileKind kind;
        QString text;
        double size;
    };
    // One letter is set at 0.46 of the width and a three-letter label at 0.30, so "PDF" fits the
    // page that "W" fills alone.
    for (const Label& l : {Label{FileKind::word, "W", 0.46 * 37}, Label{FileKind::excel, "X", 0.46 * 37},
                           Label{FileKind::powerpoint, "P", 0.46 * 37}, Label{FileKind::unknown, "?", 0.46 * 37},
                           Label{FileKind::pdf, "PDF", 0.30 * 37}, Label{FileKind::text, "TXT", 0.30 * 37},
                           Label{FileKind::archive, "", 0.30 * 37}, Label{FileKind::image, "", 0.30 * 37}}) {
        const FileTypeIcon labelled{l.kind, false, 37};
        EXPECT_EQ(labelled.label(), l.text);
        // Archives and images carry no text, so their font size is not compared.
        if (!l.text.isEmpty()) {
            EXPECT_DOUBLE_EQ(labelled.labelSize(), l.size);
        }
    }

    const QRectF zipperFrame(0, 0, 10, 30);
    const QPainterPath zipper = FileTypeIcon::zipperPath(zipperFrame);
    // Six teeth share the upper 62 percent of the frame: 0.62 * 30 / 6 = 3.1 for each. The probes
    // at half a step and one and a half steps, y = 1.55 and 4.65, fall in the middle of the first
    // and second tooth.
    const double step = 0.62 * 30 / 6;
    // Teeth alternate: the first on the left half, the second on the right half.
    EXPECT_TRUE(zipper.contains(QPointF(2, step * 0.5)));
    EXPECT_FALSE(zipper.contains(QPointF(8, step * 0.5)));
    EXPECT_TRUE(zipper.contains(QPointF(8, step * 1.5)));
    // The teeth end at y = 18.6, so a hit at 28 belongs to the part drawn below them.
    EXPECT_TRUE(zipper.contains(QPointF(5, 28)));
}

// The unit is chosen before rounding, which is why 1048575 bytes read "1024KB" and not "1MB".
// Rounding goes to the nearest whole number: 1535 / 1024 is just under 1.5 and gives 1, while 1536
// gives 2. Gigabytes keep one decimal, and a negative size reads as zero.
TEST(FileCardTest, SizesAreWrittenInBinaryUnitsWithoutASpace)
{
    const std::pair<qint64, const char*> cases[] = {
        {-5, "0B"},         {0, "0B"},           {1023, "1023B"},        {1024, "1KB"},
        {1535, "1KB"},      {1536, "2KB"},       {1048575, "1024KB"},    {1048576, "1MB"},
        {1073741824, "1.0GB"}, {1610612736, "1.5GB"},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(FileMessageCard::formatBytes(bytes), QString::fromUtf8(text)) << bytes;
}

// The line is the size followed by the state, except that a ready file shows the size alone and an
// expired one drops the size. The same state drives the icon and the progress display, so all
// three are checked together for each state.
TEST(FileCardTest, TheStateLineAndSpokenLabelFollowTheTransferState)
{
    struct Case {
        AttachmentState state;
        const char* line;
    };
    for (const Case& c : {Case{AttachmentState::pending, "2KB 未下载"}, Case{AttachmentState::transferring, "2KB 下载中…"},
                          Case{AttachmentState::ready, "2KB"}, Case{AttachmentState::failed, "2KB 下载失败，点击重试"},
                          Case{AttachmentState::expired, "已过期"}}) {
        EXPECT_EQ(FileMessageCard::stateText(2048, c.state), QString::fromUtf8(c.line));
        const FileMessageCard card{QStringLiteral("a.pdf"), 2048, c.state, 260};
        EXPECT_EQ(card.icon().downloaded, c.state == AttachmentState::ready);
        EXPECT_EQ(card.showsProgress(), c.state == AttachmentState::transferring);
    }
    const FileMessageCard unnamed{std::nullopt, 0, AttachmentState::pending, 260};
    EXPECT_EQ(unnamed.displayName(), QStringLiteral("未命名文件"));
    EXPECT_EQ(unnamed.icon().kind, FileKind::unknown);
    // The spoken text is the word for file, the displayed name, and the state line after a comma.
    EXPECT_EQ(unnamed.accessibilityText(), QStringLiteral("文件 未命名文件，0B 未下载"));
    // A name that is there but empty stays empty: only an absent name gets the placeholder.
    EXPECT_EQ((FileMessageCard{QString(), 0, AttachmentState::pending, 260}.displayName()), QString());
}

TEST(FileCardTest, ALongNameKeepsItsBeginningAndExtensionOnTwoLines)
{
    const QString name = QStringLiteral("第三季度区域销售数据汇总与下一季度预算规划以及各部门人员安排和会议纪要的最终确认版本.xlsx");
    const FileMessageCard card{name, 1, AttachmentState::ready, 260};
    const QStringList lines = card.nameLines();
    // The ASSERT stops the test here, since the checks below make sense just for a name that was
    // really split.
    ASSERT_EQ(lines.size(), 2);
    const QString shown = lines.join(QString());
    EXPECT_TRUE(shown.startsWith(QStringLiteral("第三季度")));
    EXPECT_TRUE(shown.endsWith(QStringLiteral(".xlsx")));
    // U+2026 is the ellipsis. It stands in the middle, so the reader still sees the extension that
    // tells what kind of file this is.
    EXPECT_TRUE(shown.contains(QChar(0x2026)));
    // A peer's name of a million characters is cut before it is laid out, still with both ends.
    const QString huge = QStringLiteral("开头") + QString(1'000'000, QLatin1Char('x')) + QStringLiteral("😀.docx");
    // The name has 1,000,009 UTF-16 units and must come back with fewer than 300. The emoji before
    // the extension is a surrogate pair, so the endsWith check below also shows that the cut did
    // not split it.
    const QString shownHuge = shownName(huge);
    EXPECT_LT(shownHuge.size(), 300);
    EXPECT_TRUE(shownHuge.startsWith(QStringLiteral("开头")));
    EXPECT_TRUE(shownHuge.endsWith(QStringLiteral("😀.docx")));
    const QStringList hugeLines = FileMessageCard{huge, 1, AttachmentState::ready, 260}.nameLines();
    ASSERT_EQ(hugeLines.size(), 2);
    EXPECT_TRUE(hugeLines.last().endsWith(QStringLiteral(".docx")));
    const FileMessageCard shortName{QStringLiteral("a.pdf"), 1, AttachmentState::ready, 260};
    EXPECT_EQ(shortName.nameLines(), QStringList{QStringLiteral("a.pdf")});
    // The height follows the number of name lines: two for the long name, one for "a.pdf".
    EXPECT_GT(card.height(), shortName.height());
}

TEST(FileCardTest, ANameWithLineBreaksIsShownOnOneLine)
{
    // Every character that ends a line, as a peer may put it into a file name.
    const QString breaks[] = {QStringLiteral("\n"), QStringLiteral("\r\n"), QStringLiteral("\v"), QStringLiteral("\f"),
                              QStringLiteral("\u0085"), QStringLiteral("\u2028"), QStringLiteral("\u2029")};
    for (const QString& lineBreak : breaks) {
        const QString name = QStringLiteral("a") + lineBreak + QStringLiteral("b.pdf");
        SCOPED_TRACE(name.toStdString());
        const QString shown = FileMessageCard::oneLineName(name);
        // Each UTF-16 unit of the break turns into one space, so "\r\n" leaves two spaces and the
        // name keeps its length.
        EXPECT_EQ(shown, QStringLiteral("a") + QString(lineBreak.size(), QLatin1Char(' ')) + QStringLiteral("b.pdf"));
        EXPECT_EQ(FileMessageCard(name, 1, AttachmentState::ready, 260).nameLines(), QStringList{shown});
    }
}

// The fields of a card can be changed from outside after nameLines() has run, so a layout kept
// from the earlier call must not be given out again. Each case lays out the long name, changes one
// field and compares the card with a new one that has the same fields.
TEST(FileCardTest, ACardChangedAfterItsNameWasLaidOutLaysOutTheNewName)
{
    const QString longName = QStringLiteral("第三季度区域销售数据汇总与下一季度预算规划以及各部门人员安排和会议纪要的最终确认版本.xlsx");
    // Built from the four fields and not copied from the card, because a copy could bring an
    // already computed layout with it.
    const auto fresh = [](const FileMessageCard& card) {
        return FileMessageCard{card.name, card.sizeBytes, card.state, card.width};
    };
    struct Case {
        const char* change;
        std::function<void(FileMessageCard&)> apply;
    };
    const Case cases[] = {
        {"a shorter name", [](FileMessageCard& card) { card.name = QStringLiteral("a.pdf"); }},
        {"no name", [](FileMessageCard& card) { card.name.reset(); }},
        {"a wider card", [](FileMessageCard& card) { card.width = 900; }},
        {"a narrower card", [](FileMessageCard& card) { card.width = 120; }},
    };
    for (const Case& c : cases) {
        FileMessageCard card{longName, 1, AttachmentState::ready, 260};
        ASSERT_EQ(card.nameLines().size(), 2);
        const int heightBefore = card.height();
        c.apply(card);
        EXPECT_EQ(card.nameLines(), fresh(card).nameLines()) << c.change;
        EXPECT_EQ(card.height(), fresh(card).height()) << c.change;
        EXPECT_EQ(card.iconRect(), fresh(card).iconRect()) << c.change;
        // A shorter or absent name needs fewer lines, so the card must shrink. A new width gives
        // no such promise, as the long name may still take two lines.
        if (card.name != longName) {
            EXPECT_LT(card.height(), heightBefore) << c.change;
        }
    }
}

// Preview comes first where it is offered, for a missing record, a pending file and a ready one. A
// failed download retries even when a preview is offered. While a transfer runs, and after the
// file has expired, a click does nothing.
TEST(FileCardTest, AClickDoesWhatTheTransferStateCallsFor)
{
    struct Case {
        std::optional<AttachmentState> state;
        bool withPreview;
        const char* expected;
    };
    const Case cases[] = {
        {std::nullopt, true, "preview"},
        {std::nullopt, false, "retry"},
        {AttachmentState::pending, true, "preview"},
        {AttachmentState::pending, false, "retry"},
        {AttachmentState::transferring, true, ""},
        {AttachmentState::ready, true, "preview"},
        {AttachmentState::ready, false, "open"},
        {AttachmentState::failed, true, "retry"},
        {AttachmentState::expired, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.expected) + (c.withPreview ? " with preview" : ""));
        QString done;
        // The ready cases also get a local path, so there is a file for the open action to refer
        // to.
        AttachmentBubble::Inputs inputs = fileCardInputs(c.state, c.state == AttachmentState::ready);
        // The handlers append to the string, so a click that fired two actions, or one twice,
        // would give a text such as "openopen" and fail.
        inputs.onOpen = [&done] { done += QStringLiteral("open"); };
        inputs.onRetry = [&done] { done += QStringLiteral("retry"); };
        if (c.withPreview)
            inputs.onPreview = [&done] { done += QStringLiteral("preview"); };
        AttachmentBubble bubble(inputs);
        // The size has to be set first, because the click position is computed from bodyRect().
        bubble.resize(bubble.sizeForWidth(400));
        QTest::mouseClick(&bubble, Qt::LeftButton, Qt::NoModifier, bubble.bodyRect().center());
        EXPECT_EQ(done, QString::fromUtf8(c.expected));
    }
}

// A ready file with a local path shows that path; the other cases get a sentence with the name and
// what a click does or why it does nothing. A missing record reads like a pending one. An absent
// name is replaced by a default, while an empty name stays empty and leaves a gap before the
// comma.
TEST(FileCardTest, TheTooltipNamesTheFileAndItsStateOrGivesTheLocalPath)
{
    struct Case {
        std::optional<AttachmentState> state;
        bool onDisk;
        std::optional<QString> name;
        const char* tip;
    };
    const Case cases[] = {
        {AttachmentState::ready, true, QStringLiteral("r.pdf"), "/vault/a/report.pdf"},
        {AttachmentState::ready, false, QStringLiteral("r.pdf"), "文件 r.pdf，点击打开"},
        {std::nullopt, false, QStringLiteral("r.pdf"), "文件 r.pdf，点击下载"},
        {AttachmentState::pending, false, QStringLiteral("r.pdf"), "文件 r.pdf，点击下载"},
        {AttachmentState::transferring, false, QStringLiteral("r.pdf"), "文件 r.pdf，正在下载"},
        {AttachmentState::failed, false, QStringLiteral("r.pdf"), "文件 r.pdf，下载失败，点击重试"},
        {AttachmentState::expired, false, QStringLiteral("r.pdf"), "文件 r.pdf，已在服务器上过期"},
        {AttachmentState::pending, false, std::nullopt, "文件 未命名文件，点击下载"},
        {AttachmentState::pending, false, QString(), "文件 ，点击下载"},
    };
    for (const Case& c : cases) {
        AttachmentBubble::Inputs inputs = fileCardInputs(c.state, c.onDisk);
        inputs.name = c.name;
        const AttachmentBubble bubble(inputs);
        EXPECT_EQ(bubble.helpText(), QString::fromUtf8(c.tip));
    }
    // A name that looks like markup is shown as the characters it is.
    AttachmentBubble::Inputs hostile = fileCardInputs(AttachmentState::pending);
    // Qt renders a tooltip that looks like rich text as markup, so the tooltip must hold the name
    // with its angle brackets escaped.
    hostile.name = QStringLiteral("<img src=\"/etc/x\">.pdf");
    const AttachmentBubble bubble(hostile);
    EXPECT_FALSE(bubble.toolTip().contains(QStringLiteral("<img")));
    EXPECT_TRUE(bubble.toolTip().contains(QStringLiteral("&lt;img")));
}

TEST(FileCardTest, TheTailLiesOutsideTheSendersEdgeAndASpinnerShowsOnlyWhileDownloading)
{
    for (const bool outgoing : {true, false}) {
        AttachmentBubble::Inputs inputs = fileCardInputs(AttachmentState::transferring);
        inputs.outgoing = outgoing;
        AttachmentBubble bubble(inputs);
        bubble.resize(bubble.sizeForWidth(400));
        // QRect::right() is the last column inside the rectangle, so body.right() + 1 is the first
        // one outside and the tail touches the body without covering it.
        const QRect body = bubble.bodyRect(), tail = bubble.tailRect();
        EXPECT_EQ(body.width(), AttachmentBubble::cardWidth);
        EXPECT_EQ(tail.size(), QSize(5, 10));
        EXPECT_EQ(tail.top(), body.top() + 12);
        if (outgoing)
            EXPECT_EQ(tail.left(), body.right() + 1);
        else
            EXPECT_EQ(tail.right(), body.left() - 1);
        // A child or painted part beyond the widget's own rectangle would be clipped, so the
        // bubble has to reserve room for the tail.
        EXPECT_TRUE(bubble.rect().contains(tail));
        const auto* spinner = bubble.findChild<Spinner*>();
        ASSERT_NE(spinner, nullptr);
        // iconRect() is relative to the card, so it is moved by the body's corner. For an incoming
        // message the tail takes up columns on the left, and without the shift the centres would
        // not meet.
        const QRectF icon = FileMessageCard{inputs.name, inputs.size, AttachmentState::transferring, 260}
                                .iconRect()
                                .translated(body.topLeft());
        // Widget geometry is in whole pixels while the icon rectangle may be fractional, hence the
        // tolerance of one pixel.
        EXPECT_NEAR(QRectF(spinner->geometry()).center().x(), icon.center().x(), 1.0);
        EXPECT_NEAR(QRectF(spinner->geometry()).center().y(), icon.center().y(), 1.0);
    }
    for (const AttachmentState state : {AttachmentState::pending, AttachmentState::ready, AttachmentState::failed,
                                        AttachmentState::expired}) {
        const AttachmentBubble bubble(fileCardInputs(state));
        EXPECT_EQ(bubble.findChild<Spinner*>(), nullptr);
    }
    // A narrower frame keeps the card's own width, on its background.
    AttachmentBubble::Inputs narrow = fileCardInputs(AttachmentState::ready);
    narrow.width = 160;
    // The asked width of 160 does not shrink the card; the 5 is the width of the tail.
    EXPECT_EQ(AttachmentBubble(narrow).sizeForWidth(400).width(), AttachmentBubble::cardWidth + 5);
}

TEST(FileCardTest, AFailedDownloadIsWrittenInRed)
{
    const auto stateLinePixels = [](AttachmentState state) {
        AttachmentBubble bubble(fileCardInputs(state));
        // The palette is set here so that the colours do not depend on the desktop the test runs
        // on.
        bubble.setPalette(DesignTokens::palette(Appearance::light));
        bubble.resize(bubble.sizeForWidth(400));
        const QImage image = bubble.grab().toImage();
        int red = 0;
        // The last 60 columns are left out. The label of a PDF icon that is not downloaded is
        // itself red, (206, 85, 80), and would pass the thresholds below, so a pending card could
        // not give 0.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width() - 60; ++x) {
                const QColor c = image.pixelColor(x, y);
                red += c.red() > 200 && c.green() < 120 && c.blue() < 120;
            }
        return red;
    };
    // A lower bound and not an exact count, since the number of red pixels varies with the font
    // and its smoothing.
    EXPECT_GT(stateLinePixels(AttachmentState::failed), 10);
    EXPECT_EQ(stateLinePixels(AttachmentState::pending), 0);
}
