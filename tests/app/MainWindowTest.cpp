/*
 * Shows the main window once and checks its default size and that close() is accepted and hides
 * it.
 */
#include "Tessarin/Shell/MainWindow.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

TEST(MainWindowTest, OpensAtDefaultSizeAndClosesCleanly)
{
    tessarin::MainWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.size(), QSize(tessarin::MainWindow::defaultWidth, tessarin::MainWindow::defaultHeight));
    EXPECT_TRUE(window.close());
    EXPECT_FALSE(window.isVisible());
}
