#include "Tessarin/Chat/Bubbles/AttachmentBubble.h"

#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/Typography.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace tessarin {

namespace {
constexpr int cardHeight = 64;
}

AttachmentBubble::AttachmentBubble(Inputs inputs, QWidget* parent) : BubblePart(parent), m_inputs(std::move(inputs))
{
    setCursor(Qt::PointingHandCursor);
    setToolTip(m_inputs.name);
    setAccessibleName(m_inputs.name);
}

QString AttachmentBubble::stateText() const
{
    if (m_inputs.localURL)
        return m_inputs.record ? m_inputs.record->formattedSize() : QString();
    if (!m_inputs.record)
        return tr("未下载");
    switch (m_inputs.record->state) {
    case AttachmentState::pending: return tr("未下载");
    case AttachmentState::transferring: return tr("下载中…");
    case AttachmentState::ready: return m_inputs.record->formattedSize();
    case AttachmentState::failed: return tr("下载失败，点击重试");
    case AttachmentState::expired: return tr("已过期");
    }
    return QString();
}

QSize AttachmentBubble::sizeForWidth(int limit) const
{
    return {std::min(m_inputs.width, std::max(limit, 1)), cardHeight};
}

void AttachmentBubble::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    painter.fillPath(path, DesignTokens::contentBackground().in(this));
    painter.setPen(QPen(DesignTokens::separator().in(this), 1));
    painter.drawPath(path);
    const QRect icon(rect().right() - 48, 12, 36, 40);
    painter.fillRect(icon, DesignTokens::nameLink().in(this));
    painter.setPen(Qt::white);
    painter.setFont(Typography::font(Typography::Style::caption2, QFont::DemiBold));
    const QString extension = m_inputs.name.section(QLatin1Char('.'), -1).left(4).toUpper();
    painter.drawText(icon, Qt::AlignCenter, extension);
    const QRect text = rect().adjusted(12, 10, -60, -10);
    painter.setFont(Typography::font(Typography::Style::body));
    painter.setPen(DesignTokens::primaryLabel().in(this));
    painter.drawText(text, Qt::AlignTop | Qt::AlignLeft,
                     painter.fontMetrics().elidedText(m_inputs.name, Qt::ElideMiddle, text.width()));
    painter.setFont(Typography::font(Typography::Style::caption));
    painter.setPen(DesignTokens::secondaryLabel().in(this));
    painter.drawText(text, Qt::AlignBottom | Qt::AlignLeft, stateText());
}

std::unique_ptr<QMimeData> AttachmentBubble::dragData() const
{
    if (!m_inputs.localURL)
        return nullptr;
    return AttachmentDragOut::itemProvider(*m_inputs.localURL, m_inputs.name);
}

void AttachmentBubble::mousePressEvent(QMouseEvent* event)
{
    m_drag.press(event);
}

void AttachmentBubble::mouseMoveEvent(QMouseEvent* event)
{
    m_drag.move(this, event, [this] { return dragData(); });
}

void AttachmentBubble::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_drag.release())
        return;
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return;
    if (m_inputs.localURL) {
        if (m_inputs.onOpen)
            m_inputs.onOpen();
        return;
    }
    // A download under way, or a file the server no longer keeps: a click has nothing to start.
    const std::optional<AttachmentState> state = m_inputs.record ? std::optional(m_inputs.record->state) : std::nullopt;
    if (state == AttachmentState::transferring || state == AttachmentState::expired)
        return;
    if (m_inputs.onRetry)
        m_inputs.onRetry();
}

void AttachmentBubble::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = makeContextMenu();
    if (menu->isEmpty()) {
        delete menu;
        return;
    }
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

QMenu* AttachmentBubble::makeContextMenu()
{
    auto* menu = new QMenu(this);
    if (m_inputs.onPreview)
        menu->addAction(tr("预览"), menu, m_inputs.onPreview);
    const std::optional<AttachmentState> state = m_inputs.record ? std::optional(m_inputs.record->state) : std::nullopt;
    if (m_inputs.localURL) {
        if (m_inputs.onOpen)
            menu->addAction(tr("打开"), menu, m_inputs.onOpen);
        if (m_inputs.onReveal)
            menu->addAction(tr("在文件管理器中显示"), menu, m_inputs.onReveal);
    } else if ((!state || state == AttachmentState::pending) && m_inputs.onRetry) {
        menu->addAction(tr("下载"), menu, m_inputs.onRetry);
    } else if (state == AttachmentState::failed && m_inputs.onRetry) {
        menu->addAction(tr("重新下载"), menu, m_inputs.onRetry);
    }
    if (!menu->isEmpty() && !m_inputs.messageActions.isEmpty())
        menu->addSeparator();
    addMessageActions(menu, m_inputs.messageActions);
    return menu;
}

} // namespace tessarin
