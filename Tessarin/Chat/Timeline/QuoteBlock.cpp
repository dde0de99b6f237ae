/*
 * Shows a quoted message in one of two forms, chosen once at construction: a reply bar made of
 * child widgets, with a part that locates the original and a cancel button, or a single inline
 * line that the block paints itself. Clicking the inline form toggles a popover with the preview,
 * and m_showingPreview ties the click, the popover's closing and the painted background together.
 * previewText() gives the text to quote for a message.
 */
#include "Tessarin/Chat/Timeline/QuoteBlock.h"

#include "Tessarin/Chat/Timeline/LineLimitedText.h"
#include "Tessarin/Chat/Timeline/QuotePreviewPopover.h"
#include "Tessarin/Design/AppIconView.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/PlainLabel.h"
#include "Tessarin/Design/ShownMessageBody.h"
#include "Tessarin/Design/TextHead.h"
#include "Tessarin/Design/Typography.h"
#include "TessarinCore/Text/IsolatedText.h"
#include "TessarinKit/Payload/MessagePayload.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

namespace tessarin {

namespace {

constexpr int replyBarMaximumWidth = 420;
constexpr double cornerRadius = 6;

QColor grey(double level) { return QColor::fromRgbF(float(level), float(level), float(level)); }

// A stretch of the reply bar that calls its action when clicked.
class ClickArea : public QWidget {
public:
    explicit ClickArea(std::function<void()> onClick) : m_onClick(std::move(onClick))
    {
        // Without an action the area keeps the normal pointer and ignores clicks.
        if (m_onClick)
            setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // The action runs on release, so dragging off the area before letting go cancels the
        // click.
        if (m_onClick && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_onClick();
    }

private:
    std::function<void()> m_onClick;
};

// The green bar at the leading edge of the reply bar.
class AccentBar : public QWidget {
public:
    AccentBar() { setFixedWidth(3); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The radius is half the bar's width of 3, which makes its ends fully round.
        path.addRoundedRect(QRectF(rect()), 1.5, 1.5);
        painter.fillPath(path, DesignTokens::brandGreen().in(this));
    }
};

} // namespace

QuoteBlock::QuoteBlock(const QString& senderName, const QString& preview, bool outgoing, bool unavailable,
                       std::function<void()> onLocate, std::function<void()> onCancel, QWidget* parent)
    : QWidget(parent), m_senderName(senderName), m_preview(preview), m_outgoing(outgoing),
      m_unavailable(unavailable), m_onLocate(std::move(onLocate)), m_onCancel(std::move(onCancel))
{
    // Both builders read the members initialised above, so they run last.
    if (isReplyBar())
        buildReplyBar();
    else
        buildInline();
}

QuoteBlock::~QuoteBlock()
{
    // The popover is a child and goes with the block; it must not call back into it.
    if (m_popover)
        m_popover->onClosed = nullptr;
}

// The first case that applies wins: a recalled message never gives its body, and a call log gives
// its fixed label even when it has a body.
QString QuoteBlock::previewText(const MessageRecord& message)
{
    if (message.recalled)
        return tr("这条消息已撤回");
    if (message.kind == QLatin1String("callLog"))
        return tr("[语音通话]");
    if (message.body && !message.body->isEmpty())
        return *shownMessageBody(message);
    if (message.payload) {
        try {
            // A payload that decodes but has no preview text gives an empty string; the bracketed
            // kind below is left for a missing payload or a failed decode.
            return MessagePayload::decode(*message.payload).previewText().value_or(QString());
        } catch (const std::exception&) {
            // A payload that does not decode counts as none.
        }
    }
    // A kind of "image" gives "[image]".
    return QLatin1Char('[') + message.kind + QLatin1Char(']');
}

void QuoteBlock::buildReplyBar()
{
    setMaximumWidth(replyBarMaximumWidth);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 6, 6, 6);
    row->setSpacing(6);
    row->setAlignment(Qt::AlignTop);

    // This part takes the width that the cancel button leaves. Its click area covers the accent
    // bar, title, preview and note, and is inert when there is no locate action.
    auto* quote = new ClickArea(m_onLocate);
    quote->setObjectName(QStringLiteral("quotePart"));
    if (m_onLocate)
        quote->setAccessibleName(tr("查看原文，%1，%2").arg(m_senderName, m_preview));
    auto* quoteRow = new QHBoxLayout(quote);
    quoteRow->setContentsMargins(0, 0, 0, 0);
    quoteRow->setSpacing(6);
    quoteRow->addWidget(new AccentBar);
    auto* column = new QVBoxLayout;
    column->setSpacing(3);
    auto* title = plainLabel(tr("正在回复… %1").arg(m_senderName),
                             Typography::font(Typography::Style::caption, QFont::Medium),
                             DesignTokens::secondaryLabel());
    title->setObjectName(QStringLiteral("quoteTitle"));
    column->addWidget(title);
    auto* preview = new LineLimitedText(m_preview, 2);
    preview->setObjectName(QStringLiteral("quotePreview"));
    preview->setFont(Typography::font(Typography::Style::caption));
    preview->setColor(DesignTokens::primaryText().in(this));
    column->addWidget(preview);
    // The note only adds a line; whether the part can be clicked depends on m_onLocate alone.
    if (m_unavailable) {
        auto* note = plainLabel(tr("无法定位原文"), Typography::font(Typography::Style::caption2),
                                DesignTokens::secondaryLabel());
        note->setObjectName(QStringLiteral("quoteUnavailable"));
        column->addWidget(note);
    }
    quoteRow->addLayout(column, 1);
    row->addWidget(quote, 1);

    auto* cancel = new QToolButton;
    cancel->setObjectName(QStringLiteral("quoteCancel"));
    cancel->setAutoRaise(true);
    cancel->setAccessibleName(tr("取消引用"));
    cancel->setToolTip(tr("取消引用"));
    auto* icon = new AppIconView(AppIcon::close, AppIconVariant::outline, 15, cancel);
    icon->setColor(DesignTokens::secondaryLabel());
    // The icon lies over the button as its child, so clicks must pass through it to reach the
    // button.
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    cancel->setFixedSize(19, 19);
    // An icon of 15 in a button of 19 leaves 2 on each side.
    icon->move(2, 2);
    connect(cancel, &QToolButton::clicked, this, [this] { m_onCancel(); });
    row->addWidget(cancel, 0, Qt::AlignTop);
}

// The inline form has no child widgets: paintEvent() draws its text, and mouseReleaseEvent()
// handles its clicks.
void QuoteBlock::buildInline()
{
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(tr("查看引用，%1，%2").arg(m_senderName, m_preview));
    // The font must be set before the height below is taken from its metrics, and paintEvent()
    // draws with the same one.
    setFont(Typography::font(Typography::Style::callout));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // One line plus the insets of 6 above and below that paintEvent() uses: a line height of 18
    // gives 30. A change to either must be made in both places.
    setFixedHeight(fontMetrics().height() + 12);
}

QString QuoteBlock::summaryText() const
{
    return tr("%1：%2").arg(isolated(m_senderName), m_preview);
}

QuotePreviewPopover* QuoteBlock::previewPopover() const
{
    return m_popover;
}

// Opens or closes the popover of the inline form. Opening builds a new one each time; closing only
// hides it, and its deletion is left to onClosed. The reply bar has no popover, and a call that
// asks for the present state does nothing.
void QuoteBlock::setShowingPreview(bool showing)
{
    if (isReplyBar() || showing == m_showingPreview)
        return;
    m_showingPreview = showing;
    if (showing) {
        m_popover = new QuotePreviewPopover(m_preview, m_unavailable, m_onLocate, this);
        // The callback is held by the popover, so it checks that the block still exists before
        // touching it.
        QPointer<QuoteBlock> self(this);
        m_popover->onClosed = [self] {
            if (!self)
                return;
            // Clearing the flag here keeps the state right when the popover closes by itself, so
            // that the next click opens it again.
            self->m_showingPreview = false;
            if (self->m_popover)
                self->m_popover->deleteLater();
            self->update();
        };
        m_popover->showFor(this, m_outgoing);
    } else if (m_popover) {
        m_popover->hide();
    }
    update();
}

void QuoteBlock::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = DesignTokens::appearanceOf(this) == Appearance::dark;
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    // The reply bar paints only its background; its children draw the rest.
    if (isReplyBar()) {
        painter.fillPath(path, DesignTokens::subtleSurface().in(this));
        return;
    }
    // Without hover or an open preview no background is filled, and the parent shows through. The
    // background stays while the popover is open, even after the pointer has left.
    if (m_hovering || m_showingPreview)
        painter.fillPath(path, grey(dark ? 0.19 : 0.93));
    painter.setPen(grey(dark ? 0.66 : 0.48));
    painter.setFont(font());
    // The insets of 6 at top and bottom use up the 12 that buildInline() adds to the line height.
    const QRect text = rect().adjusted(8, 6, -8, -6);
    // The summary has room for one line, so line breaks that remain in it become spaces.
    const QString summary = linePreview(summaryText()).replace(QLatin1Char('\n'), QLatin1Char(' '));
    m_summaryLine.draw(painter, font(), summary, text);
}

void QuoteBlock::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    // The flag changes for the reply bar too, but its painting returns before reading it.
    m_hovering = true;
    update();
}

void QuoteBlock::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    m_hovering = false;
    update();
}

void QuoteBlock::mouseReleaseEvent(QMouseEvent* event)
{
    // Releases that are not a left click inside the inline form go to QWidget, which ignores them
    // so that the parent can handle them.
    if (isReplyBar() || event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return QWidget::mouseReleaseEvent(event);
    setShowingPreview(!m_showingPreview);
}

} // namespace tessarin
