#include "Tessarin/App/MainWindow.h"
#include "Tessarin/App/TessarinApp.h"
#include "tests/settings/SettingsTestSupport.h"

#include <gtest/gtest.h>

#include <QLayout>
#include <QMenuBar>

using namespace tessarin;

TEST(MainWindowMinimumSizeTest, TheSmallestWindowStillGivesTheContentItsWholeMinimum)
{
    test::ApplicationSurroundings surroundings;
    TessarinApp app(surroundings.options());
    MainWindow* window = app.mainWindow();
    window->show();
    window->layout()->activate();
    // The menu bar sits on top of the content, so the window's minimum is larger than the content's.
    window->resize(1, 1);
    window->layout()->activate();
    EXPECT_EQ(window->size(), window->minimumSize());
    EXPECT_GE(window->centralWidget()->width(), 500);
    EXPECT_GE(window->centralWidget()->height(), 560);
    EXPECT_GE(window->height(), 560 + window->menuBar()->height());
}
