/*
 * Measures and paints the rows of the conversation list. sizeHint() and paint() both look up the
 * row's entry in ConversationListRows and branch on its kind, so a new kind needs a case in each,
 * and the paddings used for a height must match those used for drawing. The conversation row does
 * most of the work: it is laid out from the rectangle's origin, with widths taken from the font
 * metrics. The clock in m_now and the shaped lines in m_lines are the state its repaints share.
 */
#include "Tessarin/Chat/List/ConversationRowDelegate.h"

#include "Tessarin/Design/QueryMarks.h"

#include "Tessarin/Chat/List/ConversationListRows.h"
#include "Tessarin/Contacts/ConversationAvatarSource.h"
#include "Tessarin/Design/AppIconView.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/TextHead.h"
#include "Tessarin/Design/Typography.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QPainterPath>

namespace tessarin {

namespace {
// Geometry of a conversation row, relative to the row's left and top edges. The text column starts
// at 12 + 36 + 10 = 58.
constexpr int avatarLeft = 12;
constexpr int avatarSize = 36;
constexpr int topPadding = 12;
constexpr int textLeft = avatarLeft + avatarSize + 10;
constexpr int rightPadding = 12;

QColor whiteAt(double opacity)
{
    QColor c(Qt::white);
    c.setAlphaF(float(opacity));
    return c;
}
} // namespace

// Zero and negative counts give no badge. Five unread messages give a count in a normal
// conversation but only a dot in a muted one.
ConversationRowDelegate::Badge ConversationRowDelegate::badge(qint64 unreadCount, bool muted)
{
    if (unreadCount <= 0)
        return Badge::none;
    return muted ? Badge::dot : Badge::count;
}

// Does not check for zero or less, which would be printed as it is; paintConversation() asks for
// the text only after badge() has answered count, so for 1 and up.
QString ConversationRowDelegate::badgeText(qint64 unreadCount)
{
    return unreadCount >= 100 ? QStringLiteral("99+") : QString::number(unreadCount);
}

bool ConversationRowDelegate::showsDraftMarker(const ConversationRecord& conversation)
{
    return conversation.draft && !conversation.draft->isEmpty();
}

// Uses the same test as the marker, so the draft's text and the marker in front of it appear
// together or not at all.
QString ConversationRowDelegate::previewText(const ConversationRecord& conversation)
{
    if (showsDraftMarker(conversation))
        return *conversation.draft;
    return conversation.lastPreview.value_or(QString());
}

// The view and the avatar source are kept as plain pointers and not owned. Either may be null:
// rows are then drawn without an avatar, or the search results row gets no height. An empty
// isSelected means no row shows as chosen.
ConversationRowDelegate::ConversationRowDelegate(QAbstractItemView* view, ConversationAvatarSource* avatars,
                                                 IsSelected isSelected, QObject* parent)
    : QStyledItemDelegate(parent), m_view(view), m_avatars(avatars), m_isSelected(std::move(isSelected))
{
}

// Each answer has a width of 0; only the height is worked out here.
QSize ConversationRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const
{
    // The cast fails for any other model, a proxy around the rows included: each row then gets the
    // standard height and paint() draws nothing.
    const auto* rows = qobject_cast<const ConversationListRows*>(index.model());
    if (!rows)
        return {0, rowHeight};
    switch (rows->entry(index.row()).kind) {
    case ConversationListRows::Kind::conversation:
        return {0, rowHeight};
    case ConversationListRows::Kind::foldRow:
        return {0, foldRowHeight};
    case ConversationListRows::Kind::noMatch:
        // One line of text with 24 above and below it: a font 16 high gives a row of 64.
        return {0, 24 + QFontMetrics(Typography::font(Typography::Style::callout)).height() + 24};
    case ConversationListRows::Kind::matchesHeader:
        return {0, matchesHeaderHeight()};
    case ConversationListRows::Kind::searchResults: {
        // This row is as tall as the widget placed in it. Until one is set the row has no height,
        // and when the widget's own height changes the view has to ask for the size again.
        const QWidget* section = m_view ? m_view->indexWidget(index) : nullptr;
        return {0, section ? section->sizeHint().height() : 0};
    }
    }
    return {0, rowHeight};
}

void ConversationRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* rows = qobject_cast<const ConversationListRows*>(index.model());
    if (!rows)
        return;
    const ConversationListRows::Entry& entry = rows->entry(index.row());
    switch (entry.kind) {
    case ConversationListRows::Kind::conversation: {
        const ConversationRecord& record = rows->conversation(entry.conversation);
        // Search results are matches, not the open chat: none of them shows as chosen.
        const bool selected = rows->query().isEmpty() && m_isSelected && m_isSelected(record.convID);
        paintConversation(*painter, option.rect, option.widget, record, rows->title(entry.conversation),
                          rows->isSelf(entry.conversation), selected, rows->query());
        break;
    }
    case ConversationListRows::Kind::foldRow:
        paintFoldRow(*painter, option.rect, option.widget, rows->collapsedPinned());
        break;
    case ConversationListRows::Kind::noMatch:
        paintNoMatch(*painter, option.rect, option.widget);
        break;
    case ConversationListRows::Kind::matchesHeader:
        paintMatchesHeader(*painter, option.rect, option.widget);
        break;
    // The widget placed in this row paints itself, so the delegate leaves the row empty.
    case ConversationListRows::Kind::searchResults:
        break;
    }
}

// Takes the record, title and flags as arguments rather than from the model, which is what lets it
// run without a view. It still reads the avatar source, the clock and the line cache of the
// delegate.
void ConversationRowDelegate::paintConversation(QPainter& p, const QRect& rect, const QWidget* widget,
                                                const ConversationRecord& record, const QString& title, bool isSelf,
                                                bool selected, const QString& query) const
{
    // The painter is shared with the other rows, so the hints, pen, brush and font set below must
    // not leak out; the restore() at the end pairs with this.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    if (selected)
        p.fillRect(rect, DesignTokens::selection().in(widget));
    const QColor primary = DesignTokens::primaryLabel().in(widget);
    const QColor secondary = DesignTokens::secondaryLabel().in(widget);

    // Avatar and badge.
    const QRectF avatar(rect.left() + avatarLeft, rect.top() + topPadding, avatarSize, avatarSize);
    if (m_avatars)
        m_avatars->paint(p, avatar, record, title, isSelf, std::nullopt);
    const QColor red = DesignTokens::alertRed().in(widget);
    // The badge's top right corner; both badges grow to the left from it. In a row at 0,0 the
    // avatar ends at x 48, so the anchor is 52,8 and the dot covers 44 to 52.
    const QPointF anchor(avatar.right() + 4, avatar.top() - 4);
    switch (badge(record.unreadCount, record.muted)) {
    case Badge::none:
        break;
    case Badge::dot: {
        p.setPen(Qt::NoPen);
        p.setBrush(red);
        p.drawEllipse(QRectF(anchor.x() - 8, anchor.y(), 8, 8));
        break;
    }
    case Badge::count: {
        const QFont font = Typography::systemFont(10);
        const QString text = badgeText(record.unreadCount);
        // The minimum of 16 equals the height, so a single narrow digit sits in a circle. A text
        // 14 wide gives 22, a capsule from x 30 to 52.
        const double width = std::max(16.0, QFontMetricsF(font).horizontalAdvance(text) + 8);
        const QRectF capsule(anchor.x() - width, anchor.y(), width, 16);
        p.setPen(Qt::NoPen);
        p.setBrush(red);
        p.drawRoundedRect(capsule, 8, 8);
        p.setPen(Qt::white);
        p.setFont(font);
        p.drawText(capsule, Qt::AlignCenter, text);
        break;
    }
    }

    // Title line: the title, at least 4 points, then the time on the title's baseline.
    const int columnRight = rect.right() + 1 - rightPadding;
    const QFont titleFont = Typography::systemFont(15, QFont::Medium);
    const QFont timeFont = Typography::systemFont(11);
    const QFontMetrics titleMetrics(titleFont), timeMetrics(timeFont);
    const QDateTime now = m_now.value_or(QDateTime::currentDateTime());
    const QString time = DesignTokens::listTimestamp(QDateTime::fromMSecsSinceEpoch(record.lastActivityAt), now);
    const int timeWidth = timeMetrics.horizontalAdvance(time);
    const int top = rect.top() + topPadding;
    const int baseline = top + titleMetrics.ascent();
    // With the column edge at 288 and a time 40 wide, 288 - 58 - 40 - 4 leaves 186 for the title.
    // rect.left() is taken off because the edge is absolute, and the clamp keeps a very narrow row
    // from giving a negative width.
    const int titleWidth = std::max(0, columnRight - textLeft - rect.left() - timeWidth - 4);
    p.setFont(titleFont);
    p.setPen(selected ? QColor(Qt::white) : primary);
    const QColor mark = DesignTokens::brandGreen().in(widget);
    // A selected row gets no query marks, as its text is white on the selection colour. paint()
    // never passes a selection together with a query, so this matters to direct callers.
    m_lines.draw(p, titleFont, title, titleWidth, QPointF(rect.left() + textLeft, baseline),
                 selected ? QList<QTextLayout::FormatRange>() : queryMarks(title, query, mark));
    p.setFont(timeFont);
    p.setPen(selected ? whiteAt(0.8) : secondary);
    p.drawText(columnRight - timeWidth, baseline, time);

    // Preview line: draft marker, text, the do-not-disturb mark at the end.
    const QFont previewFont = Typography::systemFont(13);
    const QFontMetrics previewMetrics(previewFont);
    const int lineTop = top + titleMetrics.height() + 3;
    const int lineHeight = previewMetrics.height();
    int x = rect.left() + textLeft;
    int right = columnRight;
    if (record.muted) {
        const QRectF mark(right - 11, lineTop + (lineHeight - 11) / 2.0, 11, 11);
        AppIconView::paint(p, mark, AppIcon::bellSlash, AppIconVariant::outline, selected ? whiteAt(0.8) : secondary);
        right -= 11 + 4;
    }
    p.setFont(previewFont);
    if (showsDraftMarker(record)) {
        const QString marker = tr("[草稿]");
        p.setPen(selected ? whiteAt(0.9) : DesignTokens::systemRed().in(widget));
        p.drawText(QRect(x, lineTop, right - x, lineHeight), Qt::AlignLeft | Qt::AlignVCenter, marker);
        // The preview starts after the marker and gets only the width that is left.
        x += previewMetrics.horizontalAdvance(marker) + 4;
    }
    // Previews are shown verbatim on one line: line breaks of a message become spaces.
    QString preview = linePreview(previewText(record));
    // Done before queryMarks() runs, so the marks are looked up in the very text that is drawn.
    preview.replace(QLatin1Char('\n'), QLatin1Char(' '));
    p.setPen(selected ? whiteAt(0.8) : secondary);
    const int previewWidth = std::max(0, right - 4 - x);
    m_lines.draw(p, previewFont, preview, QRect(x, lineTop, previewWidth, lineHeight), Qt::AlignVCenter,
                 selected ? QList<QTextLayout::FormatRange>() : queryMarks(preview, query, mark));

    // One device pixel of hairline under the text column.
    if (!selected) {
        // On a display with a ratio of 2 the line is 0.5 high, and in a row 65 high at 0 it starts
        // at 64.5, flush with the row's bottom edge.
        const double dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
        const double hair = 1.0 / dpr;
        p.fillRect(QRectF(rect.left() + textLeft, rect.bottom() + 1 - hair, rect.right() + 1 - rect.left() - textLeft, hair),
                   DesignTokens::separator().in(widget));
    }
    p.restore();
}

// The text starts at 18 + 16 + 12 = 46 and is 80 narrower than the row, so it ends 34 before the
// right edge, 4 short of the chevron that starts 30 before it.
void ConversationRowDelegate::paintFoldRow(QPainter& p, const QRect& rect, const QWidget* widget, bool collapsed) const
{
    p.save();
    const QColor secondary = DesignTokens::secondaryLabel().in(widget);
    // Glyph and chevron share a centre line: in a row 42 high at 0 center().y() is 20, so the
    // glyph spans 12.5 to 28.5 and the chevron 14.5 to 26.5.
    const QRectF glyph(rect.left() + 18, rect.center().y() - 7.5, 16, 16);
    AppIconView::paint(p, glyph, AppIcon::list, AppIconVariant::outline, secondary);
    const QFont font = Typography::systemFont(12);
    p.setFont(font);
    p.setPen(secondary);
    // The label names what a click would do, not the present state; the chevron follows the same
    // rule.
    const QString text = collapsed ? tr("展开置顶聊天") : tr("折叠置顶聊天");
    p.drawText(QRect(rect.left() + 18 + 16 + 12, rect.top(), rect.width() - 80, rect.height()),
               Qt::AlignLeft | Qt::AlignVCenter, text);
    const QRectF chevron(rect.right() + 1 - 18 - 12, rect.center().y() - 5.5, 12, 12);
    AppIconView::paint(p, chevron, collapsed ? AppIcon::chevronDown : AppIcon::chevronUp, AppIconVariant::outline,
                       secondary);
    p.restore();
}

// The 10 above and 4 below must stay equal to the insets in paintMatchesHeader(), which leave
// exactly one line of this font. SearchResultsSection gives its own header the same font and
// margins.
int ConversationRowDelegate::matchesHeaderHeight()
{
    return 10 + QFontMetrics(Typography::font(Typography::Style::caption2)).height() + 4;
}

void ConversationRowDelegate::paintMatchesHeader(QPainter& p, const QRect& rect, const QWidget* widget) const
{
    p.save();
    p.setFont(Typography::font(Typography::Style::caption2));
    p.setPen(DesignTokens::secondaryLabel().in(widget));
    p.drawText(rect.adjusted(12, 10, -12, -4), Qt::AlignLeft | Qt::AlignVCenter, tr("会话"));
    p.restore();
}

void ConversationRowDelegate::paintNoMatch(QPainter& p, const QRect& rect, const QWidget* widget) const
{
    p.save();
    p.setFont(Typography::font(Typography::Style::callout));
    p.setPen(DesignTokens::secondaryLabel().in(widget));
    p.drawText(rect, Qt::AlignCenter, tr("没有匹配的会话或消息"));
    p.restore();
}

} // namespace tessarin
