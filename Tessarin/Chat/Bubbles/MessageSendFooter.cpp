/*
 * Turns a footer value into a line of text and, where sending again is possible, a button that
 * runs the callback given at construction. The widget starts hidden and without children; the
 * first display() of a value other than none builds them, and later calls reuse them. Nothing here
 * watches the send state, so the owner must call display() whenever the footer or the permission
 * to retry changes.
 */
#include "Tessarin/Chat/Bubbles/MessageSendFooter.h"

#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/Typography.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tessarin {

MessageSendFooter::MessageSendFooter(std::function<void()> onRetry, QWidget* parent)
    : QWidget(parent), m_onRetry(std::move(onRetry))
{
    // Hiding it explicitly matters: otherwise Qt would show this child together with its parent.
    display(MessageSendState::Footer::none);
}

// Most outgoing messages never show trouble: the label and the button (with its style sheet,
// costly to polish) are made when first shown, not with every bubble.
void MessageSendFooter::build()
{
    m_label = new QLabel(this);
    m_retry = new QPushButton(tr("重试发送"), this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(3);
    layout->addWidget(m_label, 0, Qt::AlignHCenter);
    layout->addWidget(m_retry, 0, Qt::AlignHCenter);
    const QFont font = Typography::font(Typography::Style::caption2);
    m_label->setFont(font);
    m_label->setTextFormat(Qt::PlainText);
    m_retry->setFont(font);
    m_retry->setFlat(true);
    m_retry->setCursor(Qt::PointingHandCursor);
    // An empty callback leaves a button that does nothing when clicked.
    connect(m_retry, &QPushButton::clicked, this, [this] {
        if (m_onRetry)
            m_onRetry();
    });
}

QString MessageSendFooter::text() const
{
    // The label is null before build() and keeps its last text while hidden, so none must be
    // answered without reading it.
    return m_footer == MessageSendState::Footer::none ? QString() : m_label->text();
}

void MessageSendFooter::display(MessageSendState::Footer footer, bool retryAllowed)
{
    m_footer = footer;
    if (footer == MessageSendState::Footer::none) {
        setVisible(false);
        return;
    }
    if (!m_label)
        build();
    // Resolved anew on each call, since the colours depend on the widget's current appearance.
    const QColor secondary = DesignTokens::secondaryLabel().in(this);
    const QColor red = DesignTokens::systemRed().in(this);
    switch (footer) {
    case MessageSendState::Footer::none: break;
    case MessageSendState::Footer::pending: m_label->setText(tr("发送中…")); break;
    case MessageSendState::Footer::failed: m_label->setText(tr("发送失败")); break;
    case MessageSendState::Footer::sent: m_label->setText(tr("已发送")); break;
    }
    m_label->setStyleSheet(QStringLiteral("color: %1;").arg(
        (footer == MessageSendState::Footer::failed ? red : secondary).name(QColor::HexArgb)));
    // The footer outlives a change of appearance (the row shows its message again in place).
    const QString retryStyle =
        QStringLiteral("QPushButton { border: none; padding: 0; color: %1; }").arg(secondary.name(QColor::HexArgb));
    // Setting a style sheet polishes the button again even if the text is the same, so it is
    // replaced only when the colour differs.
    if (m_retry->styleSheet() != retryStyle)
        m_retry->setStyleSheet(retryStyle);
    // A sent message has nothing to retry; pending and failed ones offer the button if allowed.
    m_retry->setVisible(retryAllowed && footer != MessageSendState::Footer::sent);
    // Comes after the text and the button's visibility are settled, because both decide the size.
    adjustSize();
    setVisible(true);
}

} // namespace tessarin
