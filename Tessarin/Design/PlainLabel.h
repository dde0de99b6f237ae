#pragma once

#include <QColor>
#include <QFont>
#include <QLabel>

namespace tessarin {

// A label that shows its text as plain text, in a font and colour of the design system.
inline QLabel* plainLabel(const QString& text, const QFont& font, const QColor& color)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
    return label;
}

} // namespace tessarin
