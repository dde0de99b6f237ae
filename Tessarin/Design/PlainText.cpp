#include "Tessarin/Design/PlainText.h"

#include <QLabel>
#include <QMessageBox>
#include <QTextBoundaryFinder>
#include <QToolTip>
#include <QWidget>

#include <algorithm>

namespace tessarin {

QString cutToCharacters(const QString& text, qsizetype limit)
{
    if (limit <= 0)
        return {};
    // A character is at least one UTF-16 unit.
    if (text.size() <= limit)
        return text;
    // Only a prefix is analysed, so a text of megabytes costs no more than a short one. Its
    // boundaries are those of the whole text, but for its end: reaching that as the character
    // after the limit still proves the text longer; reaching it sooner asks for a longer prefix.
    for (qsizetype length = 8 * limit + 64;; length *= 4) {
        qsizetype analysed = std::min(text.size(), length);
        // Never between the halves of a surrogate pair: a lone half reads as a character of its own.
        if (analysed < text.size() && text.at(analysed - 1).isHighSurrogate())
            --analysed;
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.constData(), analysed);
        qsizetype count = 0, keep = 0;
        for (qsizetype position = finder.toNextBoundary(); position != -1; position = finder.toNextBoundary()) {
            if (++count == limit - 1)
                keep = position;
            if (count == limit + 1)
                return text.left(keep) + QChar(0x2026);
        }
        if (analysed == text.size())
            return text;
    }
}

QString plainAsRichText(const QString& text)
{
    if (text.isEmpty())
        return {};
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

void setPlainToolTip(QWidget* widget, const QString& text)
{
    widget->setToolTip(plainToolTipData(text).toString());
}

QVariant plainToolTipData(const QString& text)
{
    if (text.isEmpty())
        return {};
    return plainAsRichText(cutToCharacters(text, toolTipCharacterLimit));
}

void showPlainToolTip(const QPoint& globalPosition, const QString& text, QWidget* widget, const QRect& rect)
{
    QToolTip::showText(globalPosition, plainToolTipData(text).toString(), widget, rect);
}

void setPlainText(QLabel* label, const QString& text)
{
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
}

void setPlainText(QMessageBox* box, const QString& text)
{
    box->setTextFormat(Qt::PlainText);
    box->setText(text);
}

void setPlainInformativeText(QMessageBox* box, const QString& text)
{
    box->setInformativeText(text);
    if (text.isEmpty())
        return;
    // The box makes its informative label on first use; only its name finds it.
    if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
        label->setTextFormat(Qt::PlainText);
        label->setOpenExternalLinks(false);
        return;
    }
    box->setInformativeText(plainAsRichText(text));
}

} // namespace tessarin
