/*
 * Builds the row for a quoted message from a sender name, a preview and an optional cancel button.
 * previewText produces such a preview from a message record, independently of any widget.
 */
#include "Tessarin/Chat/Conversation/StandInQuoteBlock.h"

#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/Typography.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace tessarin {

QuoteBlock::QuoteBlock(const QString& senderName, const QString& preview, bool, bool, std::function<void()>,
                       std::function<void()> onCancel, QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 4, 6, 4);
    auto* text = new QLabel(senderName + QStringLiteral("：") + preview);
    text->setObjectName(QStringLiteral("quoteText"));
    // Message text that looks like markup is shown literally instead of being rendered as rich
    // text.
    text->setTextFormat(Qt::PlainText);
    text->setFont(Typography::font(Typography::Style::footnote));
    QPalette tp = text->palette();
    tp.setColor(QPalette::WindowText, DesignTokens::secondaryLabel().in(this));
    text->setPalette(tp);
    row->addWidget(text, 1);
    // Without a cancel callback the row has no button.
    if (onCancel) {
        auto* cancel = new QToolButton;
        cancel->setObjectName(QStringLiteral("quoteCancel"));
        cancel->setAutoRaise(true);
        cancel->setText(QStringLiteral("✕"));
        cancel->setAccessibleName(tr("取消引用"));
        connect(cancel, &QToolButton::clicked, this, [onCancel] { onCancel(); });
        row->addWidget(cancel);
    }
    // Needed for the Window colour below to be painted; the colours are resolved once, when the
    // block is built.
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, DesignTokens::incomingBubble().in(this));
    setPalette(p);
}

// Recall is tested first, so a recalled message never shows its body. Other kinds fall back to the
// kind in brackets only if there is no body: a voice record without one gives "[voice]".
QString QuoteBlock::previewText(const MessageRecord& message)
{
    if (message.recalled)
        return tr("这条消息已撤回");
    if (message.kind == QLatin1String("callLog"))
        return tr("[语音通话]");
    if (message.kind == QLatin1String("text"))
        return message.body.value_or(QString());
    return message.body.value_or(QLatin1Char('[') + message.kind + QLatin1Char(']'));
}

} // namespace tessarin
