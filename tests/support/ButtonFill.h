#pragma once

#include <QColor>
#include <QImage>
#include <QPushButton>

#include <gtest/gtest.h>

namespace tessarin::test {

// The fill of a push button near its leading edge, where its title does not reach.
inline QColor buttonFill(QPushButton* button)
{
    return button->grab().toImage().pixelColor(6, button->height() / 2);
}

// A disabled tinted button is washed out, not a shade of the enabled tint.
inline void expectWashedOut(const QColor& disabled, const QColor& enabled)
{
    EXPECT_LT(disabled.hsvSaturation(), enabled.hsvSaturation() / 3)
        << disabled.name().toStdString() << " " << enabled.name().toStdString();
}

} // namespace tessarin::test
