/*
 * Draws a file message as a card with a tail and turns pointer input into the callbacks it was
 * given. The inputs are fixed at construction, so a changed transfer state needs a new bubble.
 * Body, tail, spinner, reported size and painting all start from the same body rectangle and move
 * together. The drag source sees each press, move and release first, and only a release it does
 * not claim can become a click.
 */
#include "Tessarin/Chat/Bubbles/AttachmentBubble.h"

#include "Tessarin/Attachments/FileMessageCard.h"
#include "Tessarin/Chat/Bubbles/BubbleTail.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/PlainText.h"
#include "Tessarin/Design/ShownMessageBody.h"
#include "Tessarin/Design/Spinner.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace tessarin {

namespace {
constexpr int spinnerDiameter = 16;

AttachmentState stateOf(const AttachmentBubble::Inputs& inputs)
{
    return inputs.record ? inputs.record->state : AttachmentState::pending;
}
} // namespace

// The card is built from m_inputs, not from the moved-from parameter, so m_inputs must stay
// declared before m_card in the class.
AttachmentBubble::AttachmentBubble(Inputs inputs, QWidget* parent)
    : BubblePart(parent), m_inputs(std::move(inputs)),
      m_card(m_inputs.name, m_inputs.size, stateOf(m_inputs), AttachmentBubble::cardWidth)
{
    setCursor(Qt::PointingHandCursor);
    setPlainToolTip(this, helpText());
    setAccessibleName(m_card.accessibilityText());
    if (state() == AttachmentState::transferring) {
        m_spinner = new Spinner(spinnerDiameter, this);
        // Clicks and drags that begin over the spinner go through to the bubble.
        m_spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
        placeSpinner();
    }
}

AttachmentState AttachmentBubble::state() const
{
    return stateOf(m_inputs);
}

QString AttachmentBubble::helpText() const
{
    const AttachmentState current = state();
    // A ready file without a local URL has no path to show and falls through to the text for its
    // state.
    if (current == AttachmentState::ready && m_inputs.localURL)
        return m_inputs.localURL->toLocalFile();
    const QString name = shownName(m_inputs.name.value_or(FileMessageCard::unnamedFile()));
    switch (current) {
    case AttachmentState::ready: return tr("文件 %1，点击打开").arg(name);
    case AttachmentState::pending: return tr("文件 %1，点击下载").arg(name);
    case AttachmentState::transferring: return tr("文件 %1，正在下载").arg(name);
    case AttachmentState::failed: return tr("文件 %1，下载失败，点击重试").arg(name);
    case AttachmentState::expired: return tr("文件 %1，已在服务器上过期").arg(name);
    }
    return name;
}

QRect AttachmentBubble::bodyRect() const
{
    // An incoming bubble leaves room for the tail on its left: the body starts at x 5. An outgoing
    // body starts at 0 and has the tail on its right.
    const int left = m_inputs.outgoing ? 0 : tailWidth;
    // A narrower frame would leave the card's icon standing out of the background.
    return QRect(left, 0, std::max(m_inputs.width, cardWidth), m_card.height());
}

QRect AttachmentBubble::tailRect() const
{
    const QRect body = bodyRect();
    // QRect::right() is the last column inside, hence the + 1: an outgoing body 260 wide ends at
    // 259 and its tail starts at 260. For an incoming one, 5 - 5 puts the tail at 0.
    const int x = m_inputs.outgoing ? body.right() + 1 : body.left() - tailWidth;
    return QRect(x, body.top() + tailDrop, tailWidth, tailHeight);
}

// The offered width is ignored, as the card does not reflow. At the default width this is 260 + 5
// = 265.
QSize AttachmentBubble::sizeForWidth(int) const
{
    const QRect body = bodyRect();
    return {body.width() + tailWidth, body.height()};
}

void AttachmentBubble::placeSpinner()
{
    if (!m_spinner)
        return;
    // The icon's rectangle is relative to the card, so it is moved by the body's corner first;
    // going back half the diameter, 8, from its centre then gives the spinner's corner.
    const QRectF icon = m_card.iconRect().translated(bodyRect().topLeft());
    const QPointF corner = icon.center() - QPointF(spinnerDiameter, spinnerDiameter) / 2;
    m_spinner->setGeometry(QRect(corner.toPoint(), QSize(spinnerDiameter, spinnerDiameter)));
}

void AttachmentBubble::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor fill = DesignTokens::incomingBubble().in(this);
    QPainterPath body;
    body.addRoundedRect(QRectF(bodyRect()), 6, 6);
    painter.fillPath(body, fill);
    const QRect tail = tailRect();
    // The tail's path is made at the origin, in its own size, and then moved into place.
    painter.fillPath(bubbleTailPath(m_inputs.outgoing, QRectF(QPointF(), QSizeF(tail.size()))).translated(tail.topLeft()),
                     fill);
    m_card.paint(painter, bodyRect().topLeft(), this);
}

std::unique_ptr<QMimeData> AttachmentBubble::dragData() const
{
    if (!m_inputs.localURL)
        return nullptr;
    return AttachmentDragOut::itemProvider(*m_inputs.localURL, m_inputs.name.value_or(FileMessageCard::unnamedFile()));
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
    // A release that ends a drag must not open or download the file as well.
    if (m_drag.release())
        return;
    // Letting go outside the bubble cancels the click, as with a button.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return;
    click();
}

void AttachmentBubble::click()
{
    const auto run = [](const std::function<void()>& action) {
        if (action)
            action();
    };
    switch (state()) {
    // A previewable file opens its preview even before it is downloaded; otherwise onRetry, which
    // also serves as the first download, starts the transfer.
    case AttachmentState::pending: run(m_inputs.onPreview ? m_inputs.onPreview : m_inputs.onRetry); break;
    case AttachmentState::ready: run(m_inputs.onPreview ? m_inputs.onPreview : m_inputs.onOpen); break;
    case AttachmentState::failed: run(m_inputs.onRetry); break;
    // A download under way, or a file the server no longer keeps: a click has nothing to start.
    case AttachmentState::transferring:
    case AttachmentState::expired: break;
    }
}

void AttachmentBubble::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = makeContextMenu();
    // An empty menu is never shown, so it would never close and would stay a child of the bubble
    // for the bubble's lifetime.
    if (menu->isEmpty()) {
        delete menu;
        return;
    }
    // popup() returns at once, while the menu is still open, so the menu has to delete itself when
    // it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

QMenu* AttachmentBubble::makeContextMenu()
{
    auto* menu = new QMenu(this);
    if (m_inputs.onPreview)
        menu->addAction(tr("预览"), menu, m_inputs.onPreview);
    // Kept optional so that a missing record is handled explicitly; below it is offered the same
    // download as a pending one.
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
    // The separator appears only between two non-empty groups, never as the first or last entry.
    if (!menu->isEmpty() && !m_inputs.messageActions.isEmpty())
        menu->addSeparator();
    addMessageActions(menu, m_inputs.messageActions);
    return menu;
}

} // namespace tessarin
