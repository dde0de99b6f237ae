/*
 * Turns the model's activity records into rows with fixed rectangles and paints them by hand in
 * one widget. rebuild copies the records and their posts into rows, relayout wraps the texts and
 * stacks the rectangles, and painting, hit testing and picture loading all read those rectangles.
 * A new width therefore needs only relayout, while changed data needs rebuild. Avatars and
 * pictures that arrive later trigger a repaint, not a new layout.
 */
#include "Tessarin/Moments/MomentActivityList.h"

#include "Tessarin/Contacts/ConversationAvatarSource.h"
#include "Tessarin/Design/AppIconView.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/TextHead.h"
#include "Tessarin/Design/Typography.h"
#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Model/MomentsModel.h"
#include "Tessarin/Moments/MomentActivityRowAccessible.h"
#include "Tessarin/Moments/MomentCellText.h"
#include "Tessarin/Moments/MomentImageCache.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace tessarin {
namespace {

constexpr int sidePadding = 16;
constexpr int verticalPadding = 12;
constexpr int columnSpacing = 12;
constexpr int textSpacing = 6;
constexpr int heartSize = 16;
constexpr int separatorIndent = 64;

QFont nameFont() { return Typography::systemFont(14); }
QFont timeFont() { return Typography::systemFont(12); }
QFont commentFont() { return Typography::systemFont(14); }
QFont previewFont() { return Typography::systemFont(11); }

// Draws one line below the other from the top of the box. The box's height is not looked at, so a
// caller with limited room has to clip.
void drawLines(QPainter& painter, ShapedLineCache& shaped, const QRect& box, const QStringList& lines, const QFont& font)
{
    painter.setFont(font);
    const QFontMetrics metrics(font);
    int y = box.top();
    for (const QString& line : lines) {
        shaped.drawWhole(painter, font, line, QRect(box.left(), y, box.width(), metrics.height()));
        y += metrics.height();
    }
}


// The picture a row previews: the post's first image, else its video's poster.
std::optional<QUrl> previewPicture(const MomentItem& post)
{
    if (!post.imagePaths.isEmpty())
        return post.imagePaths.first();
    if (post.video && post.video->posterURL)
        return post.video->posterURL;
    return std::nullopt;
}

} // namespace

MomentActivityList::MomentActivityList(AppModel* model, LocalImageThumbnailLoader* thumbnails,
                                       ProfileAvatarStore* avatarStore, QWidget* parent)
    : QWidget(parent),
      m_model(model),
      m_avatars(new ConversationAvatarSource(model, avatarStore, this)),
      m_images(new MomentImageCache(thumbnails, this))
{
    // Without tracking, move events come only while a button is held, and the hand cursor would
    // not follow the pointer.
    setMouseTracking(true);
    connect(m_avatars, &ConversationAvatarSource::changed, this, qOverload<>(&QWidget::update));
    connect(m_images, &MomentImageCache::changed, this, qOverload<>(&QWidget::update));
    // A function-local static runs its initializer once per process, so further lists do not
    // install the factory again.
    static const bool accessibleRows = [] {
        QAccessible::installFactory(&momentActivityListAccessible);
        return true;
    }();
    Q_UNUSED(accessibleRows);
}

MomentActivityList::~MomentActivityList()
{
    // Drops the row interfaces while the list's other members and its widget base still exist.
    m_accessibleRows.clear();
}

QString MomentActivityList::accessibleName(const Row& row)
{
    // A comment without text gives an empty last part, so the name then ends with the separator.
    const QString detail = row.isLike ? tr("赞了你") : row.record.text.value_or(QString());
    return QStringList{row.name, row.time, detail}.join(QStringLiteral("，"));
}

QAccessibleInterface* MomentActivityList::accessibleRow(int index, const std::function<QAccessibleInterface*()>& make)
{
    return m_accessibleRows.row(index, int(m_rows.size()), make);
}

QString MomentActivityList::actorName(const AppModel& model, const UserID& userID)
{
    const auto contact = model.contacts().constFind(userID);
    if (contact == model.contacts().constEnd())
        return userID.shortHex();
    return contact->displayName();
}

int MomentActivityList::textWidth() const
{
    // What is left between avatar and preview: at a width of 360 this is 360 - 32 - 36 - 40 - 24 =
    // 228. The floor of 1 keeps the wrapping width positive when the widget is narrower than its
    // fixed parts, as it can be before its first layout.
    return std::max(width() - 2 * sidePadding - avatarSize - previewSize - 2 * columnSpacing, 1);
}

void MomentActivityList::rebuild(const QDateTime& now)
{
    // The interfaces are kept by row index, and after a rebuild the same index can mean another
    // record, so they go before the rows do.
    m_accessibleRows.clear();
    m_rows.clear();
    if (m_model) {
        const MomentsModel& moments = m_model->moments();
        for (const MomentActivityNotificationRecord& record : moments.momentActivityItems()) {
            Row row;
            row.record = record;
            row.name = shownText(actorName(*m_model, record.actorUserID));
            row.time = DesignTokens::relativeTime(QDateTime::fromMSecsSinceEpoch(record.createdAt), now);
            row.isLike = record.kind == QLatin1String("like");
            const QString postID = record.postID.hex();
            // A post that is not among the model's loaded items leaves row.post empty; the row
            // still shows and can be clicked, only without a preview.
            for (const MomentItem& item : moments.momentItems())
                if (item.id == postID) {
                    row.post = item;
                    break;
                }
            m_rows.push_back(std::move(row));
        }
    }
    relayout();
}

void MomentActivityList::relayout()
{
    const int nameLine = std::max(QFontMetrics(nameFont()).height(), QFontMetrics(timeFont()).height());
    int y = 0;
    for (Row& row : m_rows) {
        row.textLines = row.isLike ? QStringList()
                                   : wrappedLines(row.record.text.value_or(QString()), commentFont(), textWidth(), MomentCellText::wrapping(3));
        row.previewLines = (row.post && !row.post->text.isEmpty())
                               ? wrappedLines(row.post->text, previewFont(), previewSize, MomentCellText::wrapping(3))
                               : QStringList();
        const int detail = row.isLike ? heartSize : int(row.textLines.size()) * QFontMetrics(commentFont()).height();
        // A comment counts for at least one line even when its text is empty, while a like counts
        // only for its heart.
        const int column = nameLine + textSpacing + std::max(detail, QFontMetrics(commentFont()).height() * (row.isLike ? 0 : 1));
        // The tallest of avatar, preview and text column sets the height. If the column needs 40
        // or less, the preview wins and the row is 40 + 24 = 64 high; a column of 75 gives 99.
        const int content = std::max({avatarSize, previewSize, column});
        row.rect = QRect(0, y, width(), content + 2 * verticalPadding);
        y += row.rect.height();
    }
    // Layout is asked again only when the total height changed, so a resize that leaves the
    // wrapping alone does not start another layout round.
    if (y != m_height) {
        m_height = y;
        setMinimumHeight(y);
        updateGeometry();
    }
    update();
}

QSize MomentActivityList::sizeHint() const
{
    return {360, m_height};
}

int MomentActivityList::rowAt(QPoint point) const
{
    // The rectangles span the full width and touch each other, so a point misses only beside the
    // list or below its last row.
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].rect.contains(point))
            return int(i);
    return -1;
}

void MomentActivityList::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Appearance appearance = DesignTokens::appearanceOf(this);
    const QColor primary = DesignTokens::primaryLabel().resolve(appearance);
    const QColor secondary = DesignTokens::secondaryLabel().resolve(appearance);
    const QColor name = DesignTokens::momentName().resolve(appearance);
    const QColor separator = DesignTokens::separator().resolve(appearance);
    const int nameLine = std::max(QFontMetrics(nameFont()).height(), QFontMetrics(timeFont()).height());

    for (const Row& row : m_rows) {
        // Skipping rows outside the exposed area also means that their pictures are not requested
        // from the cache.
        if (!row.rect.intersects(event->rect()))
            continue;
        const QRect content = row.rect.adjusted(sidePadding, verticalPadding, -sidePadding, -verticalPadding);
        const QRect avatar(content.left(), content.top(), avatarSize, avatarSize);
        m_avatars->paintUser(painter, avatar, row.name, row.record.actorUserID, 5);

        // QRect::right() is the last pixel inside, hence the + 1. At a width of 360 the avatar
        // covers 16 to 51 and the text starts at 64, in line with separatorIndent; textRight is
        // 291, which gives the 228 pixels that textWidth wrapped for. Changing a spacing here
        // means changing it there too.
        const int textLeft = avatar.right() + 1 + columnSpacing;
        const int textRight = content.right() - previewSize - columnSpacing;
        // The time keeps its width and at least 8 points from the name, which gives way.
        painter.setFont(timeFont());
        const int timeWidth = QFontMetrics(timeFont()).horizontalAdvance(row.time);
        painter.setPen(secondary);
        painter.drawText(QRect(textRight - timeWidth + 1, content.top(), timeWidth, nameLine), Qt::AlignRight | Qt::AlignBottom,
                         row.time);
        painter.setFont(nameFont());
        painter.setPen(name);
        // With the numbers above and a time 50 wide, the time starts at 242 and the name gets 170
        // pixels, 64 to 233, which leaves the 8 between them. A long time can use up the room, so
        // the width stops at 0.
        const int nameWidth = std::max(textRight - timeWidth - 8 - textLeft + 1, 0);
        m_shapedLines.draw(painter, nameFont(), row.name, QRect(textLeft, content.top(), nameWidth, nameLine), Qt::AlignBottom);

        const int detailTop = content.top() + nameLine + textSpacing;
        if (row.isLike) {
            AppIconView::paint(painter, QRectF(textLeft, detailTop, heartSize, heartSize), AppIcon::heart,
                               AppIconVariant::outline, name);
        } else {
            painter.setPen(primary);
            drawLines(painter, m_shapedLines, QRect(textLeft, detailTop, textRight - textLeft + 1, 1 << 16),
                      row.textLines, commentFont());
        }

        const QRect preview(content.right() - previewSize + 1, content.top(), previewSize, previewSize);
        if (row.post) {
            if (const std::optional<QUrl> picture = previewPicture(*row.post)) {
                // Until the picture is there the square stays blank, without falling back to the
                // post's text; the cache's changed signal brings the repaint that draws it.
                if (const QImage* image = m_images->image(*picture))
                    MomentImageCache::drawCover(painter, preview, *image);
            } else if (!row.post->text.isEmpty()) {
                painter.setPen(secondary);
                painter.save();
                // Three preview lines can be taller than the square. The save and restore around
                // it keep the clip from cutting off what is painted next.
                painter.setClipRect(preview);
                drawLines(painter, m_shapedLines, preview, row.previewLines, previewFont());
                painter.restore();
            }
        }
        painter.fillRect(QRect(separatorIndent, row.rect.bottom(), width() - separatorIndent, 1), separator);
    }
}

void MomentActivityList::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void MomentActivityList::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // The empty set gives up all pending pictures; the paint after the next show asks for those it
    // needs.
    m_images->keepLoadingOnly({});
}

void MomentActivityList::keepLoadingShownPictures()
{
    // This runs on each scroll step, so it leaves before walking the rows when nothing is pending.
    if (m_images->loadingCount() == 0)
        return;
    QSet<QUrl> shown;
    // The visible region is in the list's own coordinates, as the row rectangles are, so the
    // scroll offset needs no conversion.
    const QRect area = visibleRegion().boundingRect();
    for (const Row& row : m_rows) {
        if (!row.post || !row.rect.intersects(area))
            continue;
        if (const std::optional<QUrl> picture = previewPicture(*row.post))
            shown.insert(*picture);
    }
    m_images->keepLoadingOnly(shown);
}

void MomentActivityList::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const int index = rowAt(event->position().toPoint());
    if (index >= 0)
        emit selected(m_rows[size_t(index)].record.postID);
}

void MomentActivityList::mouseMoveEvent(QMouseEvent* event)
{
    setCursor(rowAt(event->position().toPoint()) >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

} // namespace tessarin
