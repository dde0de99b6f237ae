#pragma once

#include <QRect>
#include <QString>
#include <QVariant>

class QLabel;
class QMessageBox;
class QPoint;
class QWidget;

namespace tessarin {

// Text from a peer, the server or a file name goes through these wherever Qt would otherwise
// guess the format. Tooltips, item-view tooltips, message-box informative text and labels in
// Qt::AutoText read anything that looks like HTML as rich text, and rich text decodes entities
// and loads <img src> from local files: a file name could make the window read /dev/zero.

// Rich text that shows exactly `text`, line breaks included, whatever it holds: escaped, and
// wrapped so that Qt's guess always takes it for rich text. Empty for an empty text.
QString plainAsRichText(const QString& text);

// Tooltips are cut to this many characters ("…" included): a name of megabytes would take seconds
// to lay out.
inline constexpr qsizetype toolTipCharacterLimit = 1000;

// The widget's tooltip shows `text` literally; an empty text removes it.
void setPlainToolTip(QWidget* widget, const QString& text);
// The value for Qt::ToolTipRole of an item model; none for an empty text.
QVariant plainToolTipData(const QString& text);
// QToolTip::showText for a text that is not ours.
void showPlainToolTip(const QPoint& globalPosition, const QString& text, QWidget* widget, const QRect& rect = {});

// The label shows `text` literally.
void setPlainText(QLabel* label, const QString& text);
// The box's main text, and its informative text, shown literally. Qt's setTextFormat covers
// only the main text; the informative label would also open links.
void setPlainText(QMessageBox* box, const QString& text);
void setPlainInformativeText(QMessageBox* box, const QString& text);

} // namespace tessarin
