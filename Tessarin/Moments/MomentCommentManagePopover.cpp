/*
 * A small popup with a copy button and, when allowed, a delete button below a separator. It
 * reports the choice by signal and then closes, and each time it is hidden it emits closed().
 */
#include "Tessarin/Moments/MomentCommentManagePopover.h"

#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/MomentPopupPlacement.h"
#include "Tessarin/Design/SeparatorLine.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QVBoxLayout>


namespace tessarin {
namespace {

QPushButton* plainButton(const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; text-align: left; padding: 0; }"));
    return button;
}

} // namespace

// Closing deletes the object, so it must be created with new and not be used after closed().
MomentCommentManagePopover::MomentCommentManagePopover(bool canDelete, QWidget* parent) : QFrame(parent, Qt::Popup)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameShape(QFrame::StyledPanel);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(12);
    m_copy = plainButton(tr("复制"), this);
    // The choice is emitted before close(), so a listener hears copyChosen() first and closed()
    // after it.
    connect(m_copy, &QPushButton::clicked, this, [this] {
        emit copyChosen();
        close();
    });
    column->addWidget(m_copy);
    if (canDelete) {
        column->addWidget(separatorLine());
        m_delete = plainButton(tr("删除"), this);
        // plainButton()'s style sheet names no text colour, which leaves it to the palette.
        QPalette palette = m_delete->palette();
        palette.setColor(QPalette::ButtonText, DesignTokens::danger().in(this));
        m_delete->setPalette(palette);
        connect(m_delete, &QPushButton::clicked, this, [this] {
            emit deleteChosen();
            close();
        });
        column->addWidget(m_delete);
    }
}

void MomentCommentManagePopover::showBelow(const QRect& globalBounds)
{
    // The placement needs the final size, which the layout has not yet given a popup that was
    // never shown.
    adjustSize();
    move(momentPopupPosition(size(), globalBounds, QGuiApplication::screenAt(globalBounds.center())));
    show();
}

void MomentCommentManagePopover::hideEvent(QHideEvent* event)
{
    QFrame::hideEvent(event);
    emit closed();
}

} // namespace tessarin
