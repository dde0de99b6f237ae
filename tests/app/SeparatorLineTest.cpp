#include "Tessarin/Design/SeparatorLine.h"

#include <gtest/gtest.h>

#include <QFrame>
#include <QHBoxLayout>
#include <QImage>

using namespace tessarin;

namespace {

QWidget* pane()
{
    auto* widget = new QWidget;
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, Qt::white);
    widget->setPalette(palette);
    return widget;
}

} // namespace

// A line down a row of panes covers its whole width, so the window behind the panes never shows
// beside it.
TEST(SeparatorLineTest, AVerticalLineBetweenPanesLeavesNoGapBesideIt)
{
    QWidget window;
    window.setAutoFillBackground(true);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, Qt::magenta);
    window.setPalette(palette);
    auto* row = new QHBoxLayout(&window);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(pane());
    QFrame* line = separatorLine(Qt::Vertical);
    row->addWidget(line);
    row->addWidget(pane());
    window.resize(200, 40);
    window.show();

    const QImage image = window.grab().toImage();
    EXPECT_EQ(line->width(), 1);
    for (int x = 0; x < image.width(); ++x)
        ASSERT_NE(image.pixelColor(x, 20), QColor(Qt::magenta)) << "the window shows at x = " << x;
}
