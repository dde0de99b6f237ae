/*
 * Shows the message hits of a search as a column of clickable rows that paint themselves. The
 * section keeps no results of its own: each change of the model runs rebuild(), which throws the
 * rows away and makes new ones from the model's results, query and display names. Progress line,
 * header and rows share one layout, and visibility alone decides which of them take room. Within a
 * row, the wrapped body is kept between paints, while the query marks are looked up at each paint.
 */
#include "Tessarin/Chat/List/SearchResultsSection.h"

#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/PlainLabel.h"
#include "Tessarin/Design/QueryMarks.h"
#include "Tessarin/Design/ShownMessageBody.h"
#include "Tessarin/Design/Spinner.h"
#include "Tessarin/Design/TextHead.h"
#include "Tessarin/Design/Typography.h"
#include "Tessarin/Model/SearchModel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace tessarin {

// The message must be in m_message before setTitle() runs, since the accessible name is built from
// both.
SearchResultRow::SearchResultRow(MessageRecord message, QString title, QString query, QWidget* parent)
    : QAbstractButton(parent), m_message(std::move(message)), m_query(std::move(query))
{
    setCursor(Qt::PointingHandCursor);
    setTitle(title);
}

// Screen readers get the title and the whole body, not the two lines drawn; a message without a
// body leaves the part after the comma empty.
void SearchResultRow::setTitle(const QString& title)
{
    m_title = title;
    setAccessibleName(tr("%1，%2").arg(m_title, shownMessageBody(m_message).value_or(QString())));
    update();
}

// Adds up the same paddings and fonts as paintEvent(), so change both together. Room for two body
// lines is kept even for a short text, which makes the rows equally tall: a title 16 high and a
// line spacing of 14 give 8 + 16 + 3 + 28 + 8 = 63.
QSize SearchResultRow::sizeHint() const
{
    const QFontMetrics title(Typography::systemFont(13, QFont::Medium));
    const QFontMetrics body(Typography::font(Typography::Style::caption));
    return {200, 8 + title.height() + 3 + body.lineSpacing() * 2 + 8};
}

// Wraps again only when the width or font differs from the last call. The message needs no place
// in that check because it is set once, in the constructor. The returned reference holds until a
// call with another width or font replaces the lines.
const WrappedText& SearchResultRow::shownBody(const QFont& font, int width)
{
    if (m_shownBody && m_shownBody->width == width && m_shownBody->font == font)
        return m_shownBody->lines;
    // Two lines of the preview, as the text breaks them, the second ending in "…" when more follows.
    m_shownBody.emplace(ShownBody{width, font,
                                  WrappedText(linePreview(shownMessageBody(m_message).value_or(QString())), font, width,
                                              {.maxLines = 2, .lastLine = LineWrapping::LastLine::ellipsisAdded,
                                               .keepLineBreaks = true})});
    return m_shownBody->lines;
}

void SearchResultRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect content = rect().adjusted(12, 8, -12, -8);
    const QFont titleFont = Typography::systemFont(13, QFont::Medium);
    const QFont timeFont = Typography::font(Typography::Style::caption2);
    const QFont bodyFont = Typography::font(Typography::Style::caption);
    const QString time = DesignTokens::listTimestamp(QDateTime::fromMSecsSinceEpoch(m_message.sentAt));
    const QFontMetrics titleMetrics(titleFont), timeMetrics(timeFont), bodyMetrics(bodyFont);
    const int timeWidth = timeMetrics.horizontalAdvance(time);
    const QColor secondary = DesignTokens::secondaryLabel().in(this);

    p.setFont(titleFont);
    p.setPen(DesignTokens::primaryLabel().in(this));
    // The time keeps its full width and the title gives way, down to nothing in a very narrow row.
    const int titleWidth = std::max(0, content.width() - timeWidth - 4);
    m_titleLine.draw(p, titleFont, m_title, QRect(content.left(), content.top(), titleWidth, titleMetrics.height()));
    p.setFont(timeFont);
    p.setPen(secondary);
    p.drawText(QRect(content.right() - timeWidth, content.top(), timeWidth, titleMetrics.height()),
               Qt::AlignRight | Qt::AlignVCenter, time);
    // Two lines of the body at most; text from peers is drawn as plain text.
    p.setFont(bodyFont);
    const QRect bodyRect(content.left(), content.top() + titleMetrics.height() + 3, content.width(),
                         bodyMetrics.lineSpacing() * 2);
    const WrappedText& body = shownBody(bodyFont, bodyRect.width());
    const QColor mark = DesignTokens::brandGreen().in(this);
    // Each line on a whole pixel below the last and the font's leading, as drawText wraps.
    const QFontMetricsF lines(bodyFont);
    double top = 0;
    for (qsizetype n = 0; n < body.lines().size(); ++n) {
        const QRectF line(bodyRect.left(), bodyRect.top() + top, bodyRect.width(), lines.height());
        // Marks are looked up in each wrapped line by itself, so their positions count from that
        // line's start.
        body.drawLine(p, n, line, queryMarks(body.lines()[n], m_query, mark));
        top = std::ceil(top + lines.height() + lines.leading());
    }
    // Lies on the last pixel row, inside the bottom padding of 8, so it does not touch the text.
    p.fillRect(QRect(content.left(), rect().bottom(), content.width(), 1), DesignTokens::separator().in(this));
}

// The model is not owned and must not be null. The progress line and header are made without a
// parent; adding them to the layout hands them to the section.
SearchResultsSection::SearchResultsSection(SearchModel* model, OnSelect onSelect, DisplayName displayName, QWidget* parent)
    : QWidget(parent), m_model(model), m_onSelect(std::move(onSelect)), m_displayName(std::move(displayName)),
      m_layout(new QVBoxLayout(this)), m_progress(new QWidget), m_header(nullptr)
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    auto* progress = new QHBoxLayout(m_progress);
    progress->setContentsMargins(12, 8, 12, 8);
    progress->setSpacing(6);
    progress->addWidget(new Spinner(12));
    progress->addWidget(plainLabel(tr("正在搜索聊天记录…"), Typography::font(Typography::Style::caption),
                                   DesignTokens::secondaryLabel()));
    progress->addStretch(1);
    m_layout->addWidget(m_progress);
    QLabel* header = plainLabel(tr("聊天记录"), Typography::font(Typography::Style::caption2), DesignTokens::secondaryLabel());
    header->setContentsMargins(12, 10, 12, 4);
    m_header = header;
    m_layout->addWidget(m_header);
    connect(m_model, &SearchModel::changed, this, &SearchResultsSection::rebuild);
    // The signal tells only of later changes, so the model's present state is taken over here. The
    // layout, progress line and header must exist by now.
    rebuild();
}

// Reads the rows from the child list instead of a list of its own, so a deleted row drops out by
// itself. They come in order of creation, which is the order of the results.
QList<SearchResultRow*> SearchResultsSection::rows() const
{
    return findChildren<SearchResultRow*>(QString(), Qt::FindDirectChildrenOnly);
}

// Asks for the header's own hidden flag, not isVisible(), so the answer also holds while the
// section is not on screen.
bool SearchResultsSection::showsHeader() const
{
    return !m_header->isHidden();
}

// Keeps the rows and their wrapped texts; only the names are asked for again.
void SearchResultsSection::refreshTitles()
{
    for (SearchResultRow* row : rows())
        row->setTitle(m_displayName(row->message().convID));
}

void SearchResultsSection::rebuild()
{
    // Deleted at once: with a deferred delete the old rows would still be children, and rows()
    // would return them among the new ones. The loop runs over a returned list, so deleting does
    // not disturb it.
    for (SearchResultRow* row : rows())
        delete row;
    const bool searching = m_model->isSearching();
    m_progress->setHidden(!searching);
    // Results the model holds during a search stay hidden until it is done.
    const bool any = !searching && !m_model->results().empty();
    m_header->setHidden(!any);
    if (!any)
        return;
    for (const MessageRecord& message : m_model->results()) {
        auto* row = new SearchResultRow(message, m_displayName(message.convID), m_model->query(), this);
        // The handler holds its own copy of the record, so a click does not depend on the model's
        // list staying as it is.
        connect(row, &SearchResultRow::clicked, this, [this, message] { m_onSelect(message); });
        m_layout->addWidget(row);
        // Shown explicitly: a new child of a shown section stays hidden, and the layout leaves
        // out a child not yet shown, so the section measured and drew its hits squeezed.
        row->show();
    }
}

} // namespace tessarin
