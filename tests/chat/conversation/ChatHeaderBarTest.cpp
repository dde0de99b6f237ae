/*
 * Draws a chat header offscreen and judges the colour of its status line from the pixels. For red
 * and green, in light and dark appearance, it grabs the widget as an image, walks the area of the
 * status label and compares each inked pixel with the expected colour and with the title's text
 * colour.
 */
#include "Tessarin/Chat/Conversation/ChatHeaderBar.h"
#include "Tessarin/Design/DesignTokens.h"
#include "tests/support/InkStrength.h"

#include <QImage>
#include <QLabel>

#include <gtest/gtest.h>

#include <cmath>

namespace tessarin::test {
namespace {

// The status line's ink is drawn in its status colour: the pixel of the line nearest that colour
// is close to it, and none of its ink is nearer the title's text colour.
TEST(ChatHeaderBarTest, TheStatusLineIsDrawnInItsStatusColour)
{
    struct Case {
        HeaderStatus::Color color;
        const ColorToken& token;
    };
    const Case cases[] = {{HeaderStatus::Color::red, DesignTokens::alertRed()},
                          {HeaderStatus::Color::green, DesignTokens::brandGreen()}};
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << (appearance == Appearance::dark ? "dark" : "light") << " colour "
                                            << int(c.color));
            ChatHeaderBar header;
            // The palette and the tokens resolved below must use the same appearance, or the
            // pixels would be measured against the wrong colours.
            header.setPalette(DesignTokens::palette(appearance));
            header.resize(600, ChatHeaderBar::barHeight);
            ChatHeaderBar::State state;
            state.title = QStringLiteral("bob");
            state.status = {.shown = true, .text = QStringLiteral("安全码已变更"), .color = c.color};
            header.setState(state);
            header.show();
            const QImage drawn = header.grab().toImage();
            const QLabel* status = header.statusLabel();
            // The label's position is relative to its parent, so it is mapped to the header, whose
            // image is searched.
            const QRect area(status->mapTo(&header, QPoint(0, 0)), status->size());
            const QColor expected = c.token.resolve(appearance);
            const QColor text = DesignTokens::primaryLabel().resolve(appearance);
            const QColor background = DesignTokens::headerBackground().resolve(appearance);
            // Starts far above the limit, so a status line that draws no ink fails the test
            // instead of passing unseen.
            double nearest = 1e9;
            int inkNearerText = 0;
            for (int y = area.top(); y <= area.bottom(); ++y) {
                for (int x = area.left(); x <= area.right(); ++x) {
                    const QColor pixel = drawn.pixelColor(x, y);
                    // Pixels this close to the background are bare ground or faint glyph edges,
                    // whose blended colour says little about the ink.
                    if (colourDistance(pixel, background) < 40)
                        continue;
                    nearest = std::min(nearest, colourDistance(pixel, expected));
                    // A pixel equally far from both colours is not counted; only one strictly
                    // nearer the text colour is.
                    if (colourDistance(pixel, text) < colourDistance(pixel, expected))
                        ++inkNearerText;
                }
            }
            EXPECT_LT(nearest, 40);
            EXPECT_EQ(inkNearerText, 0);
        }
    }
}

} // namespace
} // namespace tessarin::test
