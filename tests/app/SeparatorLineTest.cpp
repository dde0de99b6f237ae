#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/SeparatorLine.h"

#include <gtest/gtest.h>

#include <QFrame>
#include <QHBoxLayout>
#include <QImage>
#include <QPainter>
#include <QVBoxLayout>
#include <QWidget>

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

// What a one-point line in the separator colour looks like over `background`.
QColor hairlineOver(const QColor& background, Appearance appearance)
{
    QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
    image.fill(background);
    QPainter painter(&image);
    painter.fillRect(image.rect(), DesignTokens::separator().resolve(appearance));
    painter.end();
    return image.pixelColor(0, 0);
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

// Sheets and popovers fill their background with another role than the window's (a list's Base,
// a button's face); the line across them stays the faint separator, not their text colour.
TEST(SeparatorLineTest, TheLineIsTheSeparatorColourOverAnyBackground)
{
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        for (const QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button, QPalette::AlternateBase}) {
            SCOPED_TRACE(testing::Message() << (appearance == Appearance::dark ? "dark" : "light") << " over role " << int(role));
            QWidget sheet;
            sheet.setPalette(DesignTokens::palette(appearance));
            sheet.setBackgroundRole(role);
            sheet.setAutoFillBackground(true);
            sheet.resize(120, 30);
            auto* column = new QVBoxLayout(&sheet);
            QFrame* line = separatorLine();
            column->addWidget(line);
            column->activate();
            const QImage drawn = sheet.grab().toImage();
            const QColor background = sheet.palette().color(role);
            const QRect across = line->geometry();
            EXPECT_EQ(drawn.pixelColor(across.center().x(), across.center().y()).name(), hairlineOver(background, appearance).name());
        }
    }
}
