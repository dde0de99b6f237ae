#pragma once

#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/Typography.h"

#include <QColor>
#include <QString>


class QLabel;
class QPushButton;
class QWidget;

// Building blocks shared by the account pages: plain-text labels in a text style and the
// three button looks (prominent, bordered, link).
namespace tessarin::AccountPageStyle {

enum class Tone { primary, secondary, tertiary, danger };

// A plain-text label that wraps and keeps its full height; centred when asked.
QLabel* label(const QString& text, Typography::Style style, Tone tone, QWidget* parent, bool centred = false,
              QFont::Weight weight = QFont::Normal);
QColor toneColor(Tone tone, const QWidget* widget);
QColor toneColor(Tone tone, Appearance appearance);
// The text style in the monospaced design, for identifiers and digits that users compare.
QFont monospaced(Typography::Style style);
// A horizontal hairline between sections.
QWidget* divider(QWidget* parent);
// Clears the clipboard, then puts the text on it as plain text.
void copyPlainText(const QString& text);

// Filled with the tint, white title; `large` is the large control size.
void makeProminent(QPushButton* button, const QColor& tint, bool large = false);
// An outlined button; `destructive` draws its title in red.
void makeBordered(QPushButton* button, bool destructive = false);
// A borderless title in the accent colour that looks like a link.
void makeLink(QPushButton* button, Typography::Style style);

} // namespace tessarin::AccountPageStyle
