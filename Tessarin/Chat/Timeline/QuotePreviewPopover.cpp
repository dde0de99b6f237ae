/*
 * Builds a popup frame with scrollable, selectable text and, beneath it, a locate button, a note
 * or nothing. The constructor settles the contents and the text height, showFor sizes the window
 * and places it in screen coordinates, and hideEvent passes a hide on to onClosed, so the owner
 * learns of a close however it came about.
 */
#include "Tessarin/Chat/Timeline/QuotePreviewPopover.h"

#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/PlainLabel.h"
#include "Tessarin/Design/Typography.h"
#include "Tessarin/Design/TextHead.h"
#include "Tessarin/Design/TokenColor.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScreen>
#include <QVBoxLayout>

namespace tessarin {

namespace {
constexpr int popoverWidth = 300;
constexpr int previewMaximumHeight = 260;
} // namespace

QuotePreviewPopover::QuotePreviewPopover(const QString& preview, bool unavailable, std::function<void()> onLocate,
                                         QWidget* parent)
    : QFrame(parent, Qt::Popup)
{
    // The window's own background is left out so that the corners outside the rounded shape drawn
    // in paintEvent stay transparent.
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedWidth(popoverWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    // A peer's text of up to 10,000 characters: the label remembers its heights, or every
    // layout pass of the scroll area would lay the whole text out several times.
    QLabel* text = plainLabel(shownText(preview), Typography::font(Typography::Style::body), DesignTokens::primaryLabel());
    text->setObjectName(QStringLiteral("quotePreviewText"));
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("quotePreviewScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(text);
    // Has to follow setWidget, which turns background filling on for the widget it is given; a
    // filled label would cover the colour painted by the frame.
    text->setAutoFillBackground(false);
    // The 32 is the column's left and right margins of 16, so the text is measured at 268. The
    // result is held between one line and 260: a text 40 high gets 40, one 900 high gets 260 and
    // scrolls.
    const int textHeight = text->heightForWidth(popoverWidth - 32);
    scroll->setFixedHeight(std::min(std::max(textHeight, text->fontMetrics().lineSpacing()), previewMaximumHeight));
    column->addWidget(scroll);

    // A locate action wins over `unavailable`: the note appears only when there is no action, and
    // with neither the popover is just the text.
    if (onLocate) {
        auto* locate = new QPushButton(tr("在聊天中定位"));
        locate->setObjectName(QStringLiteral("quoteLocate"));
        locate->setFlat(true);
        locate->setCursor(Qt::PointingHandCursor);
        // Tokens, not resolved colours: the popover may stay open across a switch of appearance.
        setTokenColor(locate, QPalette::ButtonText, DesignTokens::linkText());
        connect(locate, &QPushButton::clicked, this, [this, onLocate] {
            hide(); // the popover closes before the jump
            onLocate();
        });
        column->addWidget(locate, 0, Qt::AlignLeft);
    } else if (unavailable) {
        auto* note = new QLabel(tr("无法定位原文"));
        note->setObjectName(QStringLiteral("quoteUnavailable"));
        note->setFont(Typography::font(Typography::Style::caption));
        setTokenColor(note, QPalette::WindowText, DesignTokens::secondaryLabel());
        column->addWidget(note);
    }
}

void QuotePreviewPopover::showFor(QWidget* anchor, bool trailing)
{
    // The size must be settled first, since the placement below reads width() and height().
    adjustSize();
    // Trailing lines up the right edges: an anchor 400 wide puts the popover's left edge at 100
    // within it.
    const QPoint below = anchor->mapToGlobal(QPoint(trailing ? anchor->width() - width() : 0, anchor->height() + 4));
    QPoint position = below;
    if (const QScreen* screen = anchor->screen()) {
        const QRect area = screen->availableGeometry();
        // The inner max keeps the upper bound from falling below the lower one on a screen
        // narrower than the popover, which std::clamp does not allow.
        position.setX(std::clamp(position.x(), area.left(), std::max(area.left(), area.right() - width())));
        // With no room below, the popover goes above the anchor with the same gap of 4: an anchor
        // top at 1000 and a height of 200 give 796.
        if (position.y() + height() > area.bottom())
            position.setY(anchor->mapToGlobal(QPoint(0, 0)).y() - height() - 4);
    }
    move(position);
    show();
}

void QuotePreviewPopover::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Read at each paint, so an open popover takes the new shade when it is repainted after a
    // switch of appearance.
    const bool dark = DesignTokens::appearanceOf(this) == Appearance::dark;
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    painter.fillPath(path, QColor::fromRgbF(dark ? 0.23f : 0.93f, dark ? 0.23f : 0.93f, dark ? 0.23f : 0.93f));
}

// Also runs for the locate button's hide(), so onClosed has been called before the jump starts.
void QuotePreviewPopover::hideEvent(QHideEvent* event)
{
    QFrame::hideEvent(event);
    if (onClosed)
        onClosed();
}

} // namespace tessarin
