#pragma once

#include <QColor>
#include <QWidget>

class QHBoxLayout;
class QPushButton;

namespace tessarin {

// The building blocks of the contact card's rows.

// A flat button whose whole row is clickable, holding a row of labels and glyphs.
QPushButton* contactCardRowButton(QHBoxLayout*& row);

// A part of a row button that lets the button take its clicks.
template <typename Widget>
Widget* letClicksThrough(Widget* widget)
{
    widget->setAttribute(Qt::WA_TransparentForMouseEvents);
    return widget;
}

// The secondary label colour, lighter: the card's chevrons and captions.
QColor contactCardTertiary(const QWidget* widget);

// A label's or button's text colour.
void setContactCardTextColor(QWidget* widget, const QColor& color);

} // namespace tessarin
