/*
 * The tests follow a quoted message from the choice of its preview string, through line wrapping,
 * to the reply bar, the inline block and its popover. Wrapped lines are compared with a reference
 * that lays out the complete preview, so LineLimitedText must match it however little text it lays
 * out itself. Blocks are driven by clicks or setShowingPreview, and their parts are mostly found
 * by object name, so renaming a part breaks these lookups.
 */
#include "Tessarin/Chat/Timeline/LineLimitedText.h"
#include "Tessarin/Chat/Timeline/QuoteBlock.h"
#include "Tessarin/Chat/Timeline/QuotePreviewPopover.h"
#include "Tessarin/Design/TextHead.h"
#include "Tessarin/Design/LineBreaks.h"
#include "Tessarin/Design/Typography.h"
#include "TessarinKit/Payload/MessagePayload.h"
#include "tests/support/LongTexts.h"
#include "tests/support/SwitchedScreens.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QTextLayout>
#include <QToolButton>

#include <gtest/gtest.h>

namespace tessarin {
namespace {

MessageRecord record(QString kind, std::optional<QString> body, std::optional<QByteArray> payload, bool recalled = false)
{
    MessageRecord message;
    message.kind = std::move(kind);
    message.body = std::move(body);
    message.payload = std::move(payload);
    message.recalled = recalled;
    return message;
}

// The lines of the whole preview laid out, as shown before only a head of it was.
QStringList wholePreviewLines(const QString& text, const QFont& font, int maximumLines, int width)
{
    QStringList lines;
    QString flat = linePreview(text);
    // QTextLayout breaks at a line separator but not at a plain newline. The swap is one character
    // for one, so line positions still index into flat.
    flat.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(flat, font);
    QTextOption option;
    option.setWrapMode(wrapModeFor(flat));
    layout.setTextOption(option);
    layout.beginLayout();
    const QFontMetrics metrics(font);
    for (int n = 0; n < maximumLines; ++n) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(std::max(1, width));
        QString part = flat.mid(line.textStart(), line.textLength());
        // Only the last allowed line is elided, and only when text remains after it. It is cut
        // from its start through all the remaining text, so the ellipsis falls where the width
        // runs out and not at a word break. Remaining separators become spaces to keep it on one
        // line.
        if (n == maximumLines - 1 && line.textStart() + line.textLength() < flat.size())
            part = metrics.elidedText(flat.mid(line.textStart()).replace(QChar::LineSeparator, QLatin1Char(' ')),
                                      Qt::ElideRight, std::max(1, width));
        // A wrapped line includes the space or separator it broke at, so both are removed.
        lines.append(part.replace(QChar::LineSeparator, QString()).trimmed());
    }
    layout.endLayout();
    return lines;
}

TEST(LineLimitedTextTest, ShowsTheLinesOfTheWholeTextFromWhatFillsThem)
{
    const QFont caption = Typography::font(Typography::Style::caption);
    // Widths one below and one above this advance are tried too, to catch an off-by-one where the
    // two words just fit.
    const int fitting = QFontMetrics(caption).horizontalAdvance(QStringLiteral("aaaa bbbb"));
    for (const test::NamedText& c : test::previewTexts()) {
        for (const int maximumLines : {1, 2, 3}) {
            // One object answers for every width in turn, so lines kept for one width must not
            // leak into the next answer.
            LineLimitedText text(c.text, maximumLines);
            text.setFont(caption);
            for (const int width : {1, 17, 60, fitting - 1, fitting, fitting + 1, 150, 300, 420, 1200})
                EXPECT_EQ(text.visibleLines(width), wholePreviewLines(c.text, caption, maximumLines, width))
                    << c.name << ", " << maximumLines << " lines at " << width;
            // Lines kept from the last width are laid out again in another font.
            const QFont body = Typography::font(Typography::Style::body);
            text.setFont(body);
            EXPECT_EQ(text.visibleLines(1200), wholePreviewLines(c.text, body, maximumLines, 1200))
                << c.name << ", " << maximumLines << " lines in another font";
        }
        // No font is set here, so the hint is measured in the widget's own font. An advance of 200
        // gives a hint of 201, and one of 900 gives 420.
        const LineLimitedText text(c.text, 2);
        const QFontMetrics metrics(text.font());
        // Every text longer than the preview is wider than the widest hint.
        EXPECT_EQ(text.sizeHint().width(), std::min(metrics.horizontalAdvance(linePreview(c.text)) + 1, 420)) << c.name;
    }
}

// Recall wins over body and kind, and a call log shows its label even when it has a body.
// Otherwise a body wins over the payload, a file payload gives its attachment's name, and a
// payload that cannot be parsed, or none at all, leaves the kind in brackets, as in "[image]".
TEST(QuoteBlockTest, PreviewTextTakesTheFirstRuleThatApplies)
{
    MessagePayload file;
    file.t = MessagePayload::Kind::file;
    MessagePayload::Attachment attachment;
    attachment.name = QStringLiteral("报告.pdf");
    file.att = QList<MessagePayload::Attachment>{attachment};
    MessagePayload receipt;
    receipt.t = MessagePayload::Kind::receipt;
    struct Case {
        MessageRecord message;
        QString expected;
    };
    const Case cases[] = {
        {record("text", "你好", std::nullopt, true), "这条消息已撤回"},
        {record("callLog", "通话 3 分钟", std::nullopt, true), "这条消息已撤回"},
        {record("callLog", "通话 3 分钟", std::nullopt), "[语音通话]"},
        {record("text", "你好", MessagePayload::text("别的").encode()), "你好"},
        {record("text", "", MessagePayload::text("载荷里的字").encode()), "载荷里的字"},
        {record("file", std::nullopt, file.encode()), "[文件] 报告.pdf"},
        {record("receipt", std::nullopt, receipt.encode()), ""},
        {record("image", std::nullopt, QByteArray("{not json")), "[image]"},
        {record("voice", std::nullopt, std::nullopt), "[voice]"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QuoteBlock::previewText(c.message), c.expected) << c.message.kind.toStdString();
}

TEST(QuoteBlockTest, TheReplyBarShowsTitleTwoLinesTheNoteAndCancels)
{
    int cancels = 0, locates = 0;
    // Seven characters repeated 60 times make 420, more than two lines of 300 points hold, so the
    // second line must end in an ellipsis.
    const QString longText = QString(QStringLiteral("很长的一句话 ")).repeated(60);
    // The fourth argument marks the message as unavailable. In the reply bar that adds the note
    // but does not stop a click from calling the locate callback.
    QuoteBlock bar(QStringLiteral("bob"), longText, false, true, [&] { ++locates; }, [&] { ++cancels; });
    bar.resize(420, 120);
    bar.show();
    EXPECT_TRUE(bar.isReplyBar());
    EXPECT_EQ(bar.findChild<QLabel*>(QStringLiteral("quoteTitle"))->text(), QStringLiteral("正在回复… bob"));
    auto* preview = bar.findChild<LineLimitedText*>(QStringLiteral("quotePreview"));
    const QStringList lines = preview->visibleLines(300);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines.last().endsWith(QChar(0x2026)));
    EXPECT_NE(bar.findChild<QLabel*>(QStringLiteral("quoteUnavailable")), nullptr);
    EXPECT_LE(bar.maximumWidth(), 420);

    QWidget* quote = bar.findChild<QWidget*>(QStringLiteral("quotePart"));
    QTest::mouseClick(quote, Qt::LeftButton);
    EXPECT_EQ(locates, 1);
    // The accessible name carries the full text, although the visible preview is cut to two lines.
    EXPECT_EQ(quote->accessibleName(), QStringLiteral("查看原文，bob，") + longText);
    bar.findChild<QToolButton*>(QStringLiteral("quoteCancel"))->click();
    EXPECT_EQ(cancels, 1);
}

TEST(QuoteBlockTest, TheInlineQuoteOpensItsPreviewWithTheRightLastLine)
{
    struct Case {
        bool withLocate;
        bool unavailable;
        bool expectButton;
        bool expectNote;
    };
    // A locate callback gives the button even when the message is flagged unavailable. The note
    // needs the flag and no callback, and with neither there is no last line.
    const Case cases[] = {{false, false, false, false}, {true, true, true, false}, {false, true, false, true},
                          {true, false, true, false}};
    for (const Case& c : cases) {
        // Declared before the window, so the counter outlives the block whose callback refers to
        // it. The window owns the block and destroys it at the end of each case.
        int locates = 0;
        std::function<void()> onLocate;
        if (c.withLocate)
            onLocate = [&] { ++locates; };
        QWidget window;
        window.resize(600, 400);
        auto* block = new QuoteBlock(QStringLiteral("ann"), QStringLiteral("第一行\n第二行"), false, c.unavailable,
                                     onLocate, {}, &window);
        block->setGeometry(10, 10, 300, block->height());
        window.show();
        EXPECT_EQ(block->summaryText(), QStringLiteral("ann：第一行\n第二行"));
        QTest::mouseClick(block, Qt::LeftButton);
        // The steps below use the popover, so a preview that failed to open ends the test here.
        ASSERT_TRUE(block->isShowingPreview());
        QuotePreviewPopover* popover = block->previewPopover();
        ASSERT_NE(popover, nullptr);
        EXPECT_EQ(popover->findChild<QLabel*>(QStringLiteral("quotePreviewText"))->text(),
                  QStringLiteral("第一行\n第二行"));
        auto* button = popover->findChild<QPushButton*>(QStringLiteral("quoteLocate"));
        EXPECT_EQ(button != nullptr, c.expectButton);
        EXPECT_EQ(popover->findChild<QLabel*>(QStringLiteral("quoteUnavailable")) != nullptr, c.expectNote);
        if (button) {
            button->click();
            EXPECT_FALSE(block->isShowingPreview()) << "the popover closes before the jump";
            EXPECT_EQ(locates, 1);
        } else {
            QTest::mouseClick(block, Qt::LeftButton); // a second click closes it
            EXPECT_FALSE(block->isShowingPreview());
        }
    }
}

TEST(QuoteBlockTest, ALongPreviewScrollsWithinTheLimitAndThePopoverSitsOnTheBubblesSide)
{
    QWidget window;
    window.resize(800, 600);
    auto* incoming = new QuoteBlock(QStringLiteral("ann"), QString(QStringLiteral("长")).repeated(3000), false, false,
                                    {}, {}, &window);
    // The third argument decides the side the popover lines up with: left edges for the incoming
    // block, right edges for this one, which ends at 380 + 400 = 780 in the window.
    auto* outgoing = new QuoteBlock(QStringLiteral("me"), QStringLiteral("短"), true, false, {}, {}, &window);
    incoming->setGeometry(20, 20, 400, incoming->height());
    outgoing->setGeometry(380, 100, 400, outgoing->height());
    window.show();
    incoming->setShowingPreview(true);
    EXPECT_LE(incoming->previewPopover()->findChild<QScrollArea*>()->height(), 260);
    // Within the few pixels of frame the offscreen platform gives a popup.
    EXPECT_NEAR(incoming->previewPopover()->geometry().x(), incoming->mapToGlobal(QPoint(0, 0)).x(), 3);
    incoming->setShowingPreview(false);
    outgoing->setShowingPreview(true);
    // Popover geometry is in screen coordinates and the block's is relative to its window, so the
    // block's edge goes through mapToGlobal first.
    const QuotePreviewPopover* popover = outgoing->previewPopover();
    EXPECT_NEAR(popover->geometry().x() + popover->width(), outgoing->mapToGlobal(QPoint(outgoing->width(), 0)).x(), 3);
}

TEST(QuotePreviewPopoverTest, AHugeQuotedMessageIsCutBeforeItIsLaidOut)
{
    // The popover need not be shown: the cut is read from its label, which must hold exactly
    // shownCharacterLimit characters and one ellipsis.
    const QuotePreviewPopover popover(QString(400'000, QLatin1Char('q')), false, {});
    EXPECT_EQ(popover.findChild<QLabel*>(QStringLiteral("quotePreviewText"))->text(),
              QString(shownCharacterLimit, QLatin1Char('q')) + QChar(0x2026));
}

// A preview open while the appearance switches looks like one opened after it: its link to the
// message and its note that the message cannot be found kept the old appearance's colours.
TEST(QuotePreviewPopoverTest, APreviewOpenDuringASwitchLooksLikeOneMadeAfterIt)
{
    // The callback gives the link, and the flag without a callback gives the note, so both
    // coloured parts are covered.
    const test::ScreenMakers screens{
        {"locatable", [] { return std::make_unique<QuotePreviewPopover>(QStringLiteral("原文"), false, [] {}); }},
        {"not locatable", [] { return std::make_unique<QuotePreviewPopover>(QStringLiteral("原文"), true, nullptr); }},
    };
    test::compareSwitchedWithMade(screens, [](QWidget& switched, QWidget& made) {
        EXPECT_EQ(switched.grab().toImage(), made.grab().toImage());
    });
}

} // namespace
} // namespace tessarin
