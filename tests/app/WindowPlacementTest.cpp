#include "Tessarin/Design/WindowPlacement.h"

#include <QWidget>

#include <gtest/gtest.h>

using namespace tessarin;

TEST(WindowPlacementTest, CentresInsideTheFreeAreaAndShrinksToFit)
{
    // A panel along the top and a second screen to the right of the first.
    const QRect firstScreen(0, 32, 1920, 1048);
    const QRect secondScreen(1920, 0, 1280, 1024);
    struct Case {
        const char* name;
        QSize size;
        QSize minimum;
        QRect available;
        QRect expected;
    };
    const Case cases[] = {
        {"fits: centred", {760, 640}, {680, 560}, firstScreen, {580, 236, 760, 640}},
        {"on the second screen", {760, 640}, {680, 560}, secondScreen, {2180, 192, 760, 640}},
        {"taller than the room: shrunk to it", {760, 1200}, {680, 560}, firstScreen, {580, 32, 760, 1048}},
        {"wider than the room", {2400, 600}, {0, 0}, secondScreen, {1920, 212, 1280, 600}},
        {"minimum larger than the room: top left", {900, 900}, {900, 900}, QRect(0, 0, 800, 600), {0, 0, 900, 900}},
        {"no screen", {300, 200}, {0, 0}, QRect(), {0, 0, 300, 200}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(placedWindowGeometry(c.size, c.minimum, c.available), c.expected) << c.name;

    // Over a window: centred on it, still inside the free area when the window is near its edge.
    EXPECT_EQ(placedWindowGeometry({360, 560}, {360, 560}, firstScreen, QPoint(480, 556)), QRect(301, 277, 360, 560));
    EXPECT_EQ(placedWindowGeometry({360, 560}, {360, 560}, firstScreen, QPoint(1900, 100)), QRect(1560, 32, 360, 560));
}

TEST(WindowPlacementTest, AWindowGoesOnItsAnchorsScreen)
{
    QWidget anchor;
    anchor.show();
    QWidget window(nullptr, Qt::Window);
    window.setMinimumSize(200, 150);
    window.resize(5000, 300);
    placeWindow(&window, &anchor);
    const QRect available = anchor.screen()->availableGeometry();
    EXPECT_EQ(window.width(), available.width());
    EXPECT_TRUE(available.contains(window.frameGeometry()));
    EXPECT_EQ(window.frameGeometry().center().y(), available.center().y());
}

// A notification's click or the lock brings the window forward wherever it was sent: minimised
// (as the show/hide shortcut does without a system-wide key), hidden, or only behind others.
TEST(WindowPlacementTest, AWindowBroughtForwardComesBackFromTheTaskBar)
{
    struct Case {
        const char* name;
        void (*send)(QWidget&);
    };
    const Case cases[] = {
        {"minimised", [](QWidget& w) { w.showMinimized(); }},
        {"minimised from maximised", [](QWidget& w) { w.showMaximized(); w.showMinimized(); }},
        {"hidden", [](QWidget& w) { w.hide(); }},
        {"shown", [](QWidget& w) { w.show(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        window.resize(300, 200);
        window.show();
        c.send(window);
        const bool wasMaximised = window.windowState().testFlag(Qt::WindowMaximized);
        bringWindowForward(&window);
        EXPECT_TRUE(window.isVisible());
        EXPECT_FALSE(window.isMinimized());
        EXPECT_EQ(window.isMaximized(), wasMaximised);
    }
}
