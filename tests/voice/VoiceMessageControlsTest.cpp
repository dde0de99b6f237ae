/*
 * Checks the recording strip and the composer's tool button by sending them synthetic pointer
 * events and reading back callbacks, accessible names, tooltips and pixels. The strip gets its
 * whole state in one setInputs call, so a change of phase is a second call with new values. Time
 * text and meter heights are static functions and are tested without a widget.
 */
#include "Tessarin/Voice/ComposerToolButton.h"
#include "Tessarin/Voice/VoiceMessageControls.h"
#include "tests/support/SwitchedScreens.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

using namespace tessarin;

namespace {

TEST(VoiceMessageControls, ElapsedTimeReadsMinutesAndSeconds)
{
    // Milliseconds are cut, not rounded, so 59999 still reads 0:59. Only the seconds are padded to
    // two digits, and a negative time reads as 0:00.
    const std::pair<qint64, const char*> cases[] = {
        {0, "0:00"}, {999, "0:00"}, {5432, "0:05"}, {59999, "0:59"}, {65432, "1:05"}, {600000, "10:00"}, {-5, "0:00"},
    };
    for (const auto& [ms, text] : cases)
        EXPECT_EQ(VoiceMessageControls::elapsedText(ms), QString::fromLatin1(text)) << ms;
}

TEST(VoiceMessageControls, MeterBarsFollowTheLevel)
{
    for (int bar = 0; bar < VoiceMessageControls::meterBars; ++bar) {
        EXPECT_EQ(VoiceMessageControls::meterBarHeight(bar, 0), 4);
        // At full level even bars reach 18 and odd ones 13, so neighbours differ in height; at
        // zero both rest at 4.
        EXPECT_EQ(VoiceMessageControls::meterBarHeight(bar, 1), bar % 2 == 0 ? 18 : 13);
        EXPECT_EQ(VoiceMessageControls::meterBarHeight(bar, 7), bar % 2 == 0 ? 18 : 13); // never past full
    }
    // Halfway between the resting and the full height: 4 + 0.5 * (18 - 4) = 11.
    EXPECT_EQ(VoiceMessageControls::meterBarHeight(0, 0.5), 11);
    // NaN has to fall back to the resting height, since it would pass through ordinary arithmetic
    // into the drawn size.
    EXPECT_EQ(VoiceMessageControls::meterBarHeight(1, std::nan("")), 4);
}

TEST(VoiceMessageControls, SendWaitsForTheMicrophoneWhileCancelAlwaysWorks)
{
    int cancels = 0, sends = 0;
    VoiceMessageControls strip;
    strip.resize(400, VoiceMessageControls::height);
    // The leading true means the microphone is still opening: a click on send must not reach its
    // callback, while cancel must.
    strip.setInputs({true, QStringLiteral("0:00"), 0, [&] { ++cancels; }, [&] { ++sends; }});
    strip.show();
    QTest::mouseClick(strip.sendButton(), Qt::LeftButton);
    EXPECT_EQ(sends, 0);
    EXPECT_EQ(strip.sendButton()->accessibleName(), QStringLiteral("正在开启麦克风"));
    QTest::mouseClick(strip.cancelButton(), Qt::LeftButton);
    EXPECT_EQ(cancels, 1);

    strip.setInputs({false, QStringLiteral("0:07"), 0.3, [&] { ++cancels; }, [&] { ++sends; }});
    EXPECT_EQ(strip.sendButton()->accessibleName(), QStringLiteral("发送语音消息"));
    // The running time goes into the description, so the accessible name stays the same while the
    // seconds count.
    EXPECT_EQ(strip.sendButton()->accessibleDescription(), QStringLiteral("0:07"));
    EXPECT_EQ(strip.sendButton()->toolTip(), QStringLiteral("结束录音并发送语音消息"));
    EXPECT_EQ(strip.cancelButton()->toolTip(), QStringLiteral("取消录音，保留文字草稿"));
    EXPECT_LE(strip.sendButton()->width(), VoiceMessageControls::sendMaximumWidth);
    QTest::mouseClick(strip.sendButton(), Qt::LeftButton);
    EXPECT_EQ(sends, 1);
}

// The strip on screen while the appearance switches looks like one made after it: its cancel
// circle, the send capsule, the elapsed time and the meter.
TEST(VoiceMessageControls, AStripShownDuringASwitchLooksLikeOneMadeAfterIt)
{
    // The callbacks stay empty because nothing is clicked. Each call builds a strip with the same
    // inputs, so the images can be compared pixel for pixel.
    const test::ScreenMakers screens{{"recording strip", [] {
        auto strip = std::make_unique<VoiceMessageControls>();
        strip->resize(400, VoiceMessageControls::height);
        strip->setInputs({false, QStringLiteral("0:07"), 0.6, {}, {}});
        return std::unique_ptr<QWidget>(std::move(strip));
    }}};
    test::compareSwitchedWithMade(screens, [](QWidget& switched, QWidget& made) {
        EXPECT_EQ(switched.grab().toImage(), made.grab().toImage());
    });
}

TEST(VoiceMessageControls, ThePointerOverSendTurnsItIntoTheSendLabel)
{
    VoiceMessageControls strip;
    strip.resize(400, VoiceMessageControls::height);
    strip.setInputs({false, QStringLiteral("0:03"), 0.5, {}, {}});
    strip.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&strip));
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
    // Sent straight to the button, so the result does not depend on where the real pointer is.
    QApplication::sendEvent(strip.sendButton(), &enter);
    EXPECT_TRUE(strip.hoveringSend());
    // The capsule turns green under the pointer.
    const QImage lit = strip.sendButton()->grab().toImage();
    const QColor middle = lit.pixelColor(lit.width() / 2, 3 * lit.height() / 4);
    // Bounds instead of one exact colour, so the shade may change as long as it stays clearly
    // green.
    EXPECT_GT(middle.green(), 150);
    EXPECT_LT(middle.red(), 60);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(strip.sendButton(), &leave);
    EXPECT_FALSE(strip.hoveringSend());
    // Shown again, it starts without the pointer.
    QApplication::sendEvent(strip.sendButton(), &enter);
    // No Leave event is sent here, so the strip has to drop the hover state itself when it is
    // hidden or shown.
    strip.hide();
    strip.show();
    EXPECT_FALSE(strip.hoveringSend());
}

} // namespace

namespace {

TEST(ComposerToolButton, TitleIsTheTooltipAndThePointerLightsItsSquare)
{
    int clicks = 0;
    ComposerToolButton button(QStringLiteral("语音输入文字"), AppIcon::mic);
    QObject::connect(&button, &QAbstractButton::clicked, [&] { ++clicks; });
    button.show();
    EXPECT_EQ(button.size(), QSize(32, 32));
    EXPECT_EQ(button.toolTip(), QStringLiteral("语音输入文字"));
    EXPECT_EQ(button.accessibleName(), QStringLiteral("语音输入文字"));
    // Renders onto a transparent image without DrawWindowBackground, so the pixel's alpha is above
    // zero only if the button itself paints there.
    const auto cornerAlpha = [&] {
        QImage image(button.size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        button.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return qAlpha(image.pixel(16, 2)); // inside the square, clear of the glyph
    };
    EXPECT_EQ(cornerAlpha(), 0);
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&button, &enter);
    EXPECT_TRUE(button.hovering());
    EXPECT_GT(cornerAlpha(), 0);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
}

} // namespace
