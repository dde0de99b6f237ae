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
