#include "Platform/Keychain/MemoryKeychainBackend.h"
#include "Tessarin/App/MainWindow.h"
#include "Tessarin/App/TessarinApp.h"
#include "Tessarin/Preferences/AppPreferences.h"
#include "Tessarin/Settings/SettingsWindow.h"
#include "tests/settings/SettingsTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenuBar>
#include <QScreen>
#include <QSettings>

using namespace tessarin;

TEST(SettingsMenuTest, TheMenuOpensOneSettingsWindowAndBringsItBack)
{
    // The release policy check that a shown window starts stays on this machine.
    test::ApplicationSurroundings surroundings;
    TessarinApp app(surroundings.options());
    MainWindow* window = app.mainWindow();

    QAction* item = nullptr;
    for (QAction* action : window->menuBar()->actions().constFirst()->menu()->actions()) {
        if (action->text() == QStringLiteral("设置…"))
            item = action;
    }
    ASSERT_TRUE(item);
    EXPECT_EQ(item->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
    item->trigger();
    SettingsWindow* first = window->settingsWindow();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());
    // Placed on the main window's screen and wholly inside the room that screen leaves free.
    ASSERT_TRUE(window->screen());
    const QRect available = window->screen()->availableGeometry();
    EXPECT_TRUE(available.contains(first->frameGeometry()));
    EXPECT_LE((first->frameGeometry().center() - available.center()).manhattanLength(), 8);
    // Before the model exists the window says it is loading.
    EXPECT_EQ(first->contentKind(), SettingsWindow::Content::loading);

    item->trigger();
    EXPECT_EQ(window->showSettings(), first);
    int open = 0;
    for (QWidget* top : QApplication::topLevelWidgets())
        open += qobject_cast<SettingsWindow*>(top) && top->isVisible() ? 1 : 0;
    EXPECT_EQ(open, 1);

    first->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(window->settingsWindow(), nullptr);
    SettingsWindow* second = window->showSettings();
    EXPECT_NE(second, nullptr);
    EXPECT_TRUE(second->isVisible());
}
