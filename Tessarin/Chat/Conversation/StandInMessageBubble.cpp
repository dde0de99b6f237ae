/*
 * Draws a message as a sender line and a text on a rounded fill, and offers the caller's actions
 * in a context menu. The labels are filled once from the inputs, so a changed message needs a new
 * bubble, while the fill is looked up at each paint. A second widget shows a centred time between
 * messages.
 */
#include "Tessarin/Chat/Conversation/StandInMessageBubble.h"

#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/Typography.h"

#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace tessarin {

// The inputs are moved into the member first, so the body reads m_inputs and not the emptied
// parameter.
MessageBubble::MessageBubble(Inputs inputs, QWidget* parent) : QWidget(parent), m_inputs(std::move(inputs))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 6, 10, 8);
    column->setSpacing(2);
    auto* sender = new QLabel(m_inputs.senderName);
    sender->setTextFormat(Qt::PlainText);
    sender->setFont(Typography::font(Typography::Style::caption2));
    sender->setObjectName(QStringLiteral("sender"));
    QPalette sp = sender->palette();
    sp.setColor(QPalette::WindowText, DesignTokens::secondaryLabel().in(this));
    sender->setPalette(sp);
    auto* body = new QLabel(text(m_inputs.message));
    body->setObjectName(QStringLiteral("body"));
    body->setTextFormat(Qt::PlainText);
    body->setWordWrap(true);
    body->setTextInteractionFlags(Qt::TextSelectableByMouse);
    body->setFont(Typography::font(Typography::Style::body));
    column->addWidget(sender);
    column->addWidget(body);
    // In selection mode the bubble and its labels let mouse events through to what lies beneath,
    // so a click no longer starts selecting text.
    setAttribute(Qt::WA_TransparentForMouseEvents, m_inputs.selectionActive);
}

// The recall is tested before the kind, so a recalled image shows the notice and not its
// placeholder. An unknown kind shows its body, or the kind's own name when there is no body.
QString MessageBubble::text(const MessageRecord& message)
{
    QString shown;
    if (message.recalled)
        shown = tr("这条消息已撤回");
    else if (message.kind == QLatin1String("text"))
        shown = message.body.value_or(QString());
    else if (message.kind == QLatin1String("image"))
        shown = tr("[图片]");
    else if (message.kind == QLatin1String("file"))
        shown = tr("[文件]");
    else if (message.kind == QLatin1String("voice"))
        shown = tr("[语音]");
    else if (message.kind == QLatin1String("callLog"))
        shown = tr("[语音通话]");
    else
        shown = message.body.value_or(message.kind);
    // The marks are added after the text is chosen, whatever the kind: a pending "hi" becomes "hi
    // ⋯". Incoming messages get none.
    if (message.outgoing && message.state == MessageState::pending)
        shown += QStringLiteral("  ⋯");
    if (message.outgoing && message.state == MessageState::failed)
        shown += QStringLiteral("  ⚠︎");
    return shown;
}

void MessageBubble::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // Half a point is taken off each side to keep the smoothed edge inside the widget: a width of
    // 100 is filled from 0.5 to 99.5.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    const auto& fill = m_inputs.message.outgoing ? DesignTokens::outgoingBubble() : DesignTokens::incomingBubble();
    p.fillPath(path, fill.in(this));
}

void MessageBubble::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    const MessageRecord message = m_inputs.message;
    // An entry appears only when its callback is set, and it keeps its own copy of the callback
    // and the record.
    auto add = [&](const QString& title, const std::function<void(const MessageRecord&)>& action) {
        if (action)
            menu.addAction(title, this, [action, message] { action(message); });
    };
    add(tr("引用"), m_inputs.onQuote);
    add(tr("多选"), m_inputs.onSelect);
    add(tr("提醒"), m_inputs.onRemind);
    add(tr("朗读"), m_inputs.onReadAloud);
    add(tr("删除"), m_inputs.onDelete);
    // With no callbacks set there is nothing to choose, so no empty menu pops up.
    if (!menu.isEmpty())
        menu.exec(event->globalPos());
}

TimeSeparator::TimeSeparator(const QDateTime& date, QWidget* parent) : QWidget(parent)
{
    auto* row = new QVBoxLayout(this);
    row->setContentsMargins(0, 6, 0, 6);
    // The date may come in any time zone and is converted to local time before formatting; the
    // text is not updated later.
    auto* label = new QLabel(DesignTokens::messageTimestamp(date.toLocalTime()));
    label->setObjectName(QStringLiteral("time"));
    label->setAlignment(Qt::AlignCenter);
    label->setFont(Typography::font(Typography::Style::caption2));
    QPalette lp = label->palette();
    lp.setColor(QPalette::WindowText, DesignTokens::secondaryLabel().in(this));
    label->setPalette(lp);
    row->addWidget(label);
}

} // namespace tessarin
