#pragma once

#include <QFrame>
#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>

namespace tessarin::test {

// Draws `root` and checks each visible horizontal line frame in it: a divider is a faint line
// over what lies beside it, never one in the text colour (black on a light sheet, white on a
// dark one). Returns how many it checked.
inline int expectFaintDividers(QWidget& root)
{
    const QImage drawn = root.grab().toImage();
    int checked = 0;
    for (const QFrame* line : root.findChildren<QFrame*>()) {
        if (line->frameShape() != QFrame::HLine || !line->isVisibleTo(&root))
            continue;
        ++checked;
        const QPoint centre = line->mapTo(&root, line->rect().center());
        const QPoint beside = line->mapTo(&root, QPoint(line->rect().center().x(), 0)) - QPoint(0, 1);
        const int difference = std::abs(drawn.pixelColor(centre).lightness() - drawn.pixelColor(beside).lightness());
        EXPECT_LT(difference, 40) << "a divider " << line->width() << " wide drawn in "
                                  << drawn.pixelColor(centre).name().toStdString() << " beside "
                                  << drawn.pixelColor(beside).name().toStdString();
    }
    return checked;
}

} // namespace tessarin::test
