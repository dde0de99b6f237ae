#pragma once

#include <QApplication>
#include <QLabel>
#include <QString>
#include <QTextBoundaryFinder>
#include <QTextDocument>

namespace tessarin::test {

// What a person reads where Qt guesses the format (tooltips, Qt::AutoText): a text Qt takes for
// rich text as its document's plain text, any other as it stands.
inline QString textAsShown(const QString& text)
{
    if (!Qt::mightBeRichText(text))
        return text;
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}

// The tooltip on screen, if one is.
inline QLabel* visibleToolTip()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String("qtooltip_label") && widget->isVisible())
            return qobject_cast<QLabel*>(widget);
    }
    return nullptr;
}

// How many characters a person counts in `text` (grapheme clusters).
inline qsizetype characterCount(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

} // namespace tessarin::test
