/*
 * Draws the release notes card and lays it out by hand, without Qt layouts, from fixed distances
 * and font baselines. The notes are measured once at construction; fitWindowHeight turns that
 * height and the window's into the card's fixed height, and layoutContents then places every child
 * from it. Scrolling and the fade at the list's lower edge follow from the same numbers and are
 * checked again whenever the scroll bar moves or changes range. Colours are chosen at construction
 * from the appearance given, so a card doesn't recolour itself later. Closing is left to the
 * callback, which the close button, the link and Escape all call.
 */
#include "Tessarin/Settings/DirectWhatsNewCard.h"

#include "Tessarin/Design/PlainLabel.h"
#include "Tessarin/Design/Typography.h"

#include <QAbstractButton>
#include <QDesktopServices>
#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextLayout>

#include <algorithm>
#include <memory>

namespace tessarin {

namespace {
constexpr double notesTop = 150;
constexpr double footerHeight = 100.5;
constexpr double notesTrailingSpace = 12;
constexpr int notesWidth = 430;
constexpr int textWidth = 460;
constexpr int leading = 90;

QColor hex(const char* value) { return QColor(QLatin1String(value)); }

// The notes, one item per line, wrapped at the list's width with `gap` between lines and
// under each item.
class NotesList final : public QWidget {
public:
    NotesList(QStringList lines, QFont font, double gap, QColor color)
        : m_lines(std::move(lines)), m_font(std::move(font)), m_gap(gap), m_color(std::move(color))
    {
        setFixedWidth(notesWidth);
        relayout();
    }
    // The text's own height, without the trailing space that the widget's height adds; cardHeight
    // and notesScroll account for that space themselves.
    double measured() const { return m_height; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(m_color);
        for (const auto& layout : m_layouts)
            layout->draw(&painter, QPointF(0, 0));
    }

private:
    // Stacks the items by a running y that goes on from one layout to the next, so paintEvent can
    // draw them all at the origin. With a line spacing of 16 and a gap of 9, an item that wraps to
    // two lines takes 16 + 9 + 16 + 9 = 50 points, so wrapped lines and new items keep the same
    // 25-point pitch.
    void relayout()
    {
        m_layouts.clear();
        const QFontMetricsF metrics(m_font);
        double y = 0;
        QTextOption option;
        // Breaks inside a word when it is wider than the list, such as a long address, which would
        // otherwise be cut off as there is no horizontal scrolling.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        for (const QString& line : std::as_const(m_lines)) {
            auto layout = std::make_unique<QTextLayout>(line, m_font);
            layout->setTextOption(option);
            layout->beginLayout();
            bool first = true;
            for (QTextLine text = layout->createLine(); text.isValid(); text = layout->createLine()) {
                // The width decides where this line breaks, so it must be set before createLine
                // makes the next one.
                text.setLineWidth(notesWidth);
                if (!first)
                    y += m_gap;
                text.setPosition(QPointF(0, y));
                y += metrics.lineSpacing();
                first = false;
            }
            layout->endLayout();
            y += m_gap;
            m_layouts.push_back(std::move(layout));
        }
        m_height = y;
        setFixedHeight(int(std::ceil(y + notesTrailingSpace)));
    }

    QStringList m_lines;
    QFont m_font;
    double m_gap;
    QColor m_color;
    double m_height = 0;
    // QTextLayout can be neither copied nor moved, so the vector holds pointers.
    std::vector<std::unique_ptr<QTextLayout>> m_layouts;
};

// A 28-point square: a small grey circle that shows its cross while the pointer is over it.
class CloseButton final : public QAbstractButton {
public:
    CloseButton(QColor circle, QColor cross) : m_circle(std::move(circle)), m_cross(std::move(cross))
    {
        setFixedSize(28, 28);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        // Has Qt repaint the button when the pointer enters or leaves, which the cross drawn under
        // underMouse needs.
        setAttribute(Qt::WA_Hover);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPointF centre = QRectF(rect()).center();
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_circle);
        painter.drawEllipse(centre, 6.5, 6.5);
        if (underMouse()) {
            painter.setPen(QPen(m_cross, 1.2));
            // The cross is 7 points wide, so half of that puts its corner up and left of the
            // centre and keeps it inside the 13-point circle.
            const QPointF origin = centre - QPointF(3.5, 3.5);
            painter.drawLine(origin, origin + QPointF(7, 7));
            painter.drawLine(origin + QPointF(7, 0), origin + QPointF(0, 7));
        }
    }
    void enterEvent(QEnterEvent* event) override
    {
        update();
        QAbstractButton::enterEvent(event);
    }
    void leaveEvent(QEvent* event) override
    {
        update();
        QAbstractButton::leaveEvent(event);
    }

private:
    QColor m_circle;
    QColor m_cross;
};

// Fades the last visible notes into the card while more lie below.
class ScrollHint final : public QWidget {
public:
    explicit ScrollHint(QColor base) : m_base(std::move(base))
    {
        // The hint lies over the list, so wheel and clicks must pass through it to the notes.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedHeight(24);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QLinearGradient gradient(0, 0, 0, height());
        // Fades from the same colour at zero alpha, not from transparent black, which could grey
        // the middle of the gradient.
        QColor clear = m_base;
        clear.setAlphaF(0);
        gradient.setColorAt(0, clear);
        gradient.setColorAt(1, m_base);
        QPainter(this).fillRect(rect(), gradient);
    }

private:
    QColor m_base;
};

// Places a label so that its first baseline sits at `baseline`.
void placeByBaseline(QLabel* label, int x, double baseline, int width)
{
    const QFontMetricsF metrics(label->font());
    label->setGeometry(x, int(std::lround(baseline - metrics.ascent())), width, int(std::ceil(metrics.height())));
}
} // namespace

// m_lines is read from m_notes, not from the moved-from parameter, which relies on m_notes being
// declared first.
DirectWhatsNewCard::DirectWhatsNewCard(DirectReleaseNotes notes, std::function<void()> close, Appearance appearance,
                                       PageOpener openPage, QWidget* parent)
    : QWidget(parent), m_notes(std::move(notes)), m_lines(DirectReleaseNotes::bulletLines(m_notes.notes)),
      m_onClose(std::move(close)), m_appearance(appearance),
      m_openPage(openPage ? std::move(openPage) : PageOpener([](const QUrl& url) { return QDesktopServices::openUrl(url); }))
{
    setAccessibleName(tr("新版本说明"));
    setFixedWidth(cardWidth);
    setFocusPolicy(Qt::NoFocus);
    const QColor text = color(hex("#1A1A1B"), hex("#E6E6E6"));

    // The version is the updater's text, shown as it is.
    m_title = plainLabel(QStringLiteral("Tessarin ") + m_notes.version, Typography::systemFont(20, QFont::Medium), text);
    m_title->setParent(this);

    const QFont body = Typography::systemFont(13);
    auto* list = new NotesList(m_lines, body, lineGap(body), text);
    m_notesHeight = list->measured();
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setAttribute(Qt::WA_TranslucentBackground);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setWidget(list);
    // The scroll area fills its widget's background; the card's circles show through here.
    list->setAutoFillBackground(false);
    // Created after the scroll area, so it is stacked above it, and before the connections below,
    // whose slot uses it.
    m_hint = new ScrollHint(color(hex("#FFFFFF"), hex("#2B2B2B")));
    m_hint->setParent(this);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &DirectWhatsNewCard::updateScrollHint);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, &DirectWhatsNewCard::updateScrollHint);

    m_footerTitle = plainLabel(tr("你还可以在手机上使用 Tessarin"), Typography::systemFont(13, QFont::Medium), text);
    m_footerTitle->setParent(this);
    m_footerText = plainLabel(tr("iPhone 与 Android 版本，多端同步聊天。"), Typography::systemFont(13),
                              color(hex("#9F9FA5"), hex("#8C8C92")));
    m_footerText->setParent(this);
    m_footerText->adjustSize();
    m_try = new QPushButton(tr("立即体验"), this);
    m_try->setFlat(true);
    m_try->setCursor(Qt::PointingHandCursor);
    m_try->setFont(Typography::systemFont(13));
    m_try->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; padding: 0; color: %1; }")
                             .arg(color(hex("#374B7E"), hex("#7F9BD9")).name()));
    // The page opener's result is ignored, so the card closes even if no page opened. The callback
    // comes last because it may lead the owner to dispose of the card.
    connect(m_try, &QPushButton::clicked, this, [this] {
        m_openPage(downloadPage);
        m_onClose();
    });

    auto* closeButton = new CloseButton(color(hex("#E5E5E5"), hex("#4A4A4A")), color(hex("#8A8A8A"), hex("#B0B0B0")));
    closeButton->setParent(this);
    closeButton->setAccessibleName(tr("关闭"));
    // A button's shortcut works throughout the window, so Escape closes the card even when the
    // focus is outside it.
    closeButton->setShortcut(QKeySequence(Qt::Key_Escape));
    connect(closeButton, &QAbstractButton::clicked, this, [this] { m_onClose(); });
    m_close = closeButton;

    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(QColor(0, 0, 0, 41));
    shadow->setBlurRadius(36);
    shadow->setOffset(0, 6);
    setGraphicsEffect(shadow);
    // Must come last, as layoutContents uses every child made above. The height is provisional
    // until the owner passes the real one.
    fitWindowHeight(720);
}

QColor DirectWhatsNewCard::color(const QColor& light, const QColor& dark) const
{
    return m_appearance == Appearance::dark ? dark : light;
}

// The limit wins over the 440 minimum. In a window of 720 the limit is 576: notes of 100 want
// 386.5 and get 440, notes of 400 want 686.5 and get 576. A window of 500 allows just 400, however
// short the notes.
double DirectWhatsNewCard::cardHeight(double notesHeight, double windowHeight)
{
    const double wanted = std::max(notesHeight + notesTop + 36 + footerHeight, 440.0);
    const double limit = std::min(0.8 * windowHeight, 640.0);
    return std::min(wanted, limit);
}

// Takes 24 off where cardHeight added 36; the 12 left over are notesTrailingSpace. Notes of 200
// give a card of 486.5 and a viewport of 212, just enough to avoid scrolling. Change these numbers
// together.
double DirectWhatsNewCard::notesViewport(double cardHeight)
{
    return std::max(cardHeight - footerHeight - 24 - notesTop, 0.0);
}

// A font line of 16 points gets a gap of 9; a font taller than 25 gets none, so its lines never
// overlap.
double DirectWhatsNewCard::lineGap(const QFont& body)
{
    const QFontMetricsF metrics(body);
    return std::max(25.0 - (metrics.ascent() + metrics.descent() + metrics.leading()), 0.0);
}

bool DirectWhatsNewCard::notesScroll() const
{
    return notesViewport(height()) < m_notesHeight + notesTrailingSpace;
}

// Asks isHidden rather than isVisible, so the answer holds before the card itself is on screen.
bool DirectWhatsNewCard::scrollHintShown() const { return !m_hint->isHidden(); }

void DirectWhatsNewCard::fitWindowHeight(int windowHeight)
{
    setFixedHeight(int(std::lround(cardHeight(m_notesHeight, windowHeight))));
    layoutContents();
}

// Needs the card's height set first. At 440 the viewport rounds to 166, the hint covers 292 to
// 316, and the footer's baselines lie at 376 and 402.
void DirectWhatsNewCard::layoutContents()
{
    const int h = height();
    placeByBaseline(m_title, leading, 115, textWidth);
    const int viewport = int(std::lround(notesViewport(h)));
    m_scroll->setGeometry(leading, int(notesTop), notesWidth, viewport);
    m_scroll->setVerticalScrollBarPolicy(notesScroll() ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    m_hint->setGeometry(leading, int(notesTop) + viewport - m_hint->height(), notesWidth, m_hint->height());
    placeByBaseline(m_footerTitle, leading, h - 64, textWidth);
    placeByBaseline(m_footerText, leading, h - 38, m_footerText->sizeHint().width());
    const QFontMetricsF link(m_try->font());
    const int linkHeight = int(std::ceil(link.height()));
    const int linkWidth = int(std::ceil(link.horizontalAdvance(m_try->text()))) + 2;
    // 44 points apart where the line fits its 460; longer translations close the gap first.
    const int gap = std::clamp(textWidth - m_footerText->width() - linkWidth, 12, 44);
    m_try->setGeometry(m_footerText->geometry().right() + 1 + gap, int(std::lround(h - 38 - link.ascent())), linkWidth,
                       linkHeight);
    // Centres the 28-point button on (18, 17).
    m_close->move(18 - 14, 17 - 14);
    updateScrollHint();
}

// With a list of 412 and a viewport of 302, the hint shows at value 0 and goes at the end, value
// 110, where 412 is no longer below 411.
void DirectWhatsNewCard::updateScrollHint()
{
    const QScrollBar* bar = m_scroll->verticalScrollBar();
    // More content below what is visible, allowing a point of rounding.
    const bool more = bar->value() + m_scroll->viewport()->height() < m_scroll->widget()->height() - 1;
    m_hint->setVisible(notesScroll() && more);
}

void DirectWhatsNewCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 12, 12);
    // Both circles reach beyond the card's edges; the clip trims them to the rounded shape.
    painter.setClipPath(shape);
    const double w = width(), h = height();
    painter.fillRect(rect(), color(hex("#FFFFFF"), hex("#2B2B2B")));
    painter.setPen(Qt::NoPen);
    painter.setBrush(color(hex("#F5F5F5"), hex("#313131")));
    painter.drawEllipse(QPointF(0.38 * w, 0.64 * h), 0.4 * w, 0.4 * w);
    painter.setBrush(color(hex("#EFEFEF"), hex("#383838")));
    painter.drawEllipse(QPointF(0.73 * w, 1.09 * h), 0.41 * w, 0.41 * w);
    painter.fillRect(QRectF(leading, h - footerHeight, textWidth, 0.5), color(hex("#E8E8E8"), hex("#3D3D3D")));
}

// Focus inside the card lets unhandled keys travel up to keyPressEvent; the card itself takes no
// focus.
void DirectWhatsNewCard::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_close->setFocus(Qt::OtherFocusReason);
}

} // namespace tessarin

namespace tessarin {

void DirectWhatsNewCard::keyPressEvent(QKeyEvent* event)
{
    // Escape anywhere inside the card closes it.
    if (event->key() == Qt::Key_Escape) {
        m_onClose();
        return;
    }
    // QWidget leaves other keys unaccepted, so they go on to the parent.
    QWidget::keyPressEvent(event);
}

} // namespace tessarin
