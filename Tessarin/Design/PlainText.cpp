/*
 * Makes Qt show text literally, either by setting the plain format where a label or box offers it,
 * or by passing escaped rich text where Qt would guess, as tooltips do.
 */
#include "Tessarin/Design/PlainText.h"

#include "Tessarin/Design/TextHead.h"

#include <QLabel>
#include <QMessageBox>
#include <QToolTip>
#include <QWidget>

namespace tessarin {

QString plainAsRichText(const QString& text)
{
    if (text.isEmpty())
        return {};
    // Without pre-wrap, HTML would fold line breaks and repeated spaces into single spaces.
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
    // The head is cut to 999 characters, which leaves one of the 1000 for "…". Cutting comes
    // before escaping, so no entity is split.
    return plainAsRichText(textHead(text, toolTipCharacterLimit - 1, true));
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
    // Set first, because this call creates the label looked up below.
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
