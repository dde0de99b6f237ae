/*
 * Lays out, paints and hit-tests one post on a host widget without being a widget itself. setItem
 * supplies the post, and layout() turns it and the current options into the rectangles that
 * painting, hit tests and image tile names share. Layouts and measured texts are cached in members
 * that const methods change, so calls that look read-only can replace them. Long comment threads
 * are measured up to a budget and guessed beyond it; a paint that finds a guess wrong starts a
 * timer, which has the cell laid out again. Clicks go to the controller or its action callbacks,
 * and the controller's signals are passed on.
 */
#include "Tessarin/Moments/MomentCell.h"

#include "Tessarin/Contacts/ConversationAvatarSource.h"
#include "Tessarin/Design/AppIconView.h"
#include "Tessarin/Design/Avatar.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/TextHead.h"
#include "Tessarin/Design/Typography.h"
#include "Tessarin/Design/WrappedLayout.h"
#include "Tessarin/Moments/MacMomentInteractionState.h"
#include "Tessarin/Moments/MomentCellController.h"
#include "Tessarin/Moments/MomentCellEstimator.h"
#include "Tessarin/Moments/MomentCellText.h"
#include "Tessarin/Moments/MomentImageCache.h"
#include "Tessarin/Moments/MomentMediaCards.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace tessarin {
namespace {

// Centres the icon in the box on both axes, so callers can pass a box as wide as the icon and as
// tall as the row to line it up with the text beside it.
void drawIcon(QPainter& painter, const QRectF& box, double size, AppIcon icon, AppIconVariant variant, const QColor& color)
{
    const QRectF square(box.center().x() - size / 2, box.center().y() - size / 2, size, size);
    AppIconView::paint(painter, square, icon, variant, color);
}

// The refresh mark over the reason and, unless the retry runs, what a click does; centred and
// cut to the tile.
void paintFailedTile(QPainter& painter, const QRect& tile, bool retrying, const QColor& secondary)
{
    const QFont caption = Typography::font(Typography::Style::caption);
    const QFont caption2 = Typography::font(Typography::Style::caption2);
    const QString reason = retrying ? MomentCell::tr("重试中…") : MomentCell::tr("图片加载失败");
    const QString action = retrying ? QString() : MomentCell::tr("点按重试");
    const int iconSize = 24;
    const int spacing = 7;
    const int reasonHeight = QFontMetrics(caption).height();
    const int actionHeight = action.isEmpty() ? 0 : QFontMetrics(caption2).height();
    // With line heights of 14 and 13, a failed tile stacks 24 + 7 + 14 + 7 + 13 = 65 pixels. While
    // retrying, the last gap and line drop out, leaving 45, and the shorter stack is centred
    // again.
    const int height = iconSize + spacing + reasonHeight + (action.isEmpty() ? 0 : spacing + actionHeight);
    painter.save();
    // The stack has a fixed icon and full text lines, so a small tile can be shorter than it; the
    // clip keeps the overflow off neighbouring tiles.
    painter.setClipRect(tile);
    int y = tile.center().y() - height / 2;
    drawIcon(painter, QRectF(tile.left(), y, tile.width(), iconSize), iconSize, AppIcon::refresh, AppIconVariant::outline,
             secondary);
    y += iconSize + spacing;
    painter.setPen(secondary);
    painter.setFont(caption);
    painter.drawText(QRect(tile.left(), y, tile.width(), reasonHeight), Qt::AlignCenter,
                     QFontMetrics(caption).elidedText(reason, Qt::ElideRight, tile.width()));
    if (!action.isEmpty()) {
        y += reasonHeight + spacing;
        painter.setFont(caption2);
        painter.drawText(QRect(tile.left(), y, tile.width(), actionHeight), Qt::AlignCenter,
                         QFontMetrics(caption2).elidedText(action, Qt::ElideRight, tile.width()));
    }
    painter.restore();
}

// A rounded square with a small busy ring in its centre.
void paintPendingTile(QPainter& painter, const QRect& tile, const QColor& fill, const QColor& secondary)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(tile), 6, 6);
    painter.fillPath(rounded, fill);
    const QRectF ring(tile.center().x() - 7.5, tile.center().y() - 7.5, 15, 15);
    QColor faint = secondary;
    faint.setAlphaF(faint.alphaF() * 0.3f);
    painter.setPen(QPen(faint, 2));
    painter.drawEllipse(ring);
    painter.setPen(QPen(secondary, 2, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock: this
    // starts at the top and runs 100 degrees clockwise.
    painter.drawArc(ring, 90 * 16, -100 * 16);
    painter.restore();
}

// What a layout lays out of a post's comments to measure them before it guesses the rest: a few
// tens of milliseconds, more than the comments of an ordinary post hold.
constexpr qsizetype measuredCommentCharacters = 3 * shownCharacterLimit;

} // namespace

MomentCell::MomentCell(AppModel* model, MacMomentInteractionState* interaction, QWidget* host, QObject* parent)
    : QObject(parent), m_interaction(interaction), m_host(host),
      m_controller(new MomentCellController(model, interaction, host, m_item, this)), m_remeasureTimer(new QTimer(this))
{
    connect(m_controller, &MomentCellController::changed, this, &MomentCell::changed);
    connect(m_controller, &MomentCellController::interactionChanged, this, &MomentCell::interactionChanged);
    m_remeasureTimer->setSingleShot(true);
    // A zero interval fires once control is back in the event loop, so never inside the paint that
    // started it. Several wrong guesses in one paint restart the same timer and lead to one new
    // layout.
    m_remeasureTimer->setInterval(0);
    connect(m_remeasureTimer, &QTimer::timeout, this, [this] {
        // Emitted before the flag is set, so a receiver can still read the layout it is about to
        // lose. The flag is needed because the options have not changed, and layout() would
        // otherwise return the cached result.
        emit remeasuring();
        m_remeasure = true;
        emit changed();
    });
}

MomentCell::~MomentCell() = default;

void MomentCell::setItem(MomentItem item)
{
    if (item == m_item)
        return;
    m_item = std::move(item);
    // The caches must go with the old item: layout() compares options, not the post, and comment
    // measures are found by index alone, so a new comment 0 would inherit the old one's height.
    m_lastLayout.reset();
    m_laidOutTexts = {};
    m_measuredComments.clear();
    m_remeasure = false;
    emit changed();
}

// Drops no cache: layout() reads the options afresh on each call and so notices when onOpenDetail
// has come or gone.
void MomentCell::setActions(MomentCellActions actions) { m_controller->setActions(std::move(actions)); }

void MomentCell::setAllowsOwnerDeletion(bool allows) { m_controller->setAllowsOwnerDeletion(allows); }

void MomentCell::setScreenBounds(std::function<QRect()> bounds) { m_controller->setScreenBounds(std::move(bounds)); }

bool MomentCell::showsDeleteControl() const { return m_controller->showsDeleteControl(); }

// Either source may be null; paint then draws the avatar from the name and leaves image tiles as
// bare placeholders. No signal is emitted here, so a caller that sets them late must ask for the
// repaint.
void MomentCell::setImageSources(ConversationAvatarSource* avatars, MomentImageCache* images)
{
    m_avatars = avatars;
    m_images = images;
}

bool MomentCell::menuOpen() const
{
    return m_interaction->openPostID == m_item.id;
}

bool MomentCell::showsCommentBar() const
{
    return m_interaction->commentTarget && m_interaction->commentTarget->postID == m_item.id;
}

// The comment bar sits in the panel, so a post with no likes or comments still gets one while it
// is being commented on.
bool MomentCell::showsPanel() const
{
    return !m_item.likes.isEmpty() || !m_item.comments.isEmpty() || showsCommentBar();
}

QString MomentCell::commentHint(const MomentCommentItem& comment)
{
    return comment.authorIsMe ? tr("管理这条评论") : tr("回复这条评论");
}

QString MomentCell::headerHint() const
{
    return m_controller->actions().onOpenDetail ? tr("查看动态详情") : tr("评论这条动态");
}

// These options are also the key of the cached layout. Whatever moves or resizes a part of the
// cell without a change of item has to be in them, or layout() keeps returning old rectangles.
MomentCellLayout::Options MomentCell::layoutOptions(int width) const
{
    MomentCellLayout::Options options;
    options.width = width;
    options.mediaContentWidth = m_mediaContentWidth;
    options.showsDelete = showsDeleteControl();
    options.showsDetail = bool(m_controller->actions().onOpenDetail);
    options.showsMenu = menuOpen();
    options.showsPanel = showsPanel();
    options.showsCommentBar = showsCommentBar();
    // showsCommentBar implies that commentTarget is set, which the dereferences here depend on.
    if (options.showsCommentBar && m_interaction->failures.contains(*m_interaction->commentTarget))
        options.commentError = m_interaction->failures.value(*m_interaction->commentTarget);
    options.deletionError = m_controller->postDeletionError();
    return options;
}

int MomentCell::estimatedHeight(int width, const MomentCellEstimator& estimator) const
{
    // The time's width leaves the height as it is.
    return estimator.height(m_item, layoutOptions(width));
}

// Keeps one layout, for the last options asked for: a second call at width 400 is answered from
// the cache, one at 500 replaces it. The time text is part of the options, so a label that changes
// as the post ages also causes a new layout.
MomentCellLayout MomentCell::layout(int width) const
{
    MomentCellLayout::Options options = layoutOptions(width);
    options.time = DesignTokens::listTimestamp(m_item.createdAt);
    const bool stale = !m_lastLayout || m_lastLayout->first != options;
    if (stale || m_remeasure) {
        m_remeasure = false;
        // Resizing rather than clearing keeps the heights that earlier passes and paints found,
        // which is how a remeasure replaces guesses with real values.
        m_measuredComments.resize(size_t(m_item.comments.size()));
        // The budget and the guess last for one pass and are shared by its comments through the
        // reference captures below.
        qsizetype budget = measuredCommentCharacters;
        std::optional<MomentCellText::CommentHeightGuess> guess;
        MomentCellLayout::Measures measures;
        measures.commentHeight = [&](qsizetype index, int textWidth) {
            return measuredCommentHeight(index, textWidth, budget, guess);
        };
        measures.textHeight = [this](MomentCellLayout::Text kind, const QString& text, int width) {
            // Rounded up so that the last line is not cut: a text 41.2 high gets 42.
            return int(std::ceil(laidOutText(kind, text, width).boundingRect().height()));
        };
        m_lastLayout.emplace(options, MomentCellLayout::make(m_item, options, measures));
    }
    return m_lastLayout->second;
}

int MomentCell::measuredCommentHeight(qsizetype index, int textWidth, qsizetype& budget,
                                      std::optional<MomentCellText::CommentHeightGuess>& guess) const
{
    // The first comments, as far as the budget reaches, are measured; after them only what a
    // paint drew keeps its measure, so laying the cell out again costs no more than the first time.
    const MomentCommentItem& comment = m_item.comments[index];
    const qsizetype length = MomentCellText::commentLength(comment);
    const bool within = length <= budget;
    // With a budget of 300, comments of 120 and 150 characters leave 30. One of 60 then does not
    // fit and sets the budget to 0, so a following one of 10 is guessed too. Comments already
    // measured are charged as well, which makes the budget end at the same comment on each pass.
    budget = within ? budget - length : 0;
    std::optional<MeasuredComment>& known = m_measuredComments[size_t(index)];
    // A known height counts even past the budget. Appearance is not compared, since it alters the
    // colours and not the height; drawnComment does compare it before it reuses the lines.
    if (known && known->width == textWidth)
        return known->height;
    if (!within) {
        // Created at the first comment that needs it, so a thread within the budget does without.
        if (!guess)
            guess.emplace();
        return (*guess)(comment, textWidth);
    }
    // Laid out in the host's current appearance so that a paint at the same width can draw these
    // very lines.
    known = measuredComment(index, textWidth, DesignTokens::appearanceOf(m_host));
    return known->height;
}

// Holds one text per kind, so the returned reference lasts until the same kind is asked for with
// another text or width, or the item changes. Colour is not part of the key: paint sets the pen
// before it draws these lines.
const QTextLayout& MomentCell::laidOutText(MomentCellLayout::Text kind, const QString& text, int width) const
{
    std::optional<LaidOutText>& kept = m_laidOutTexts[size_t(kind)];
    if (!kept || kept->width != width || kept->text != text)
        kept = LaidOutText{text, width, wrappedLayout(text, MomentCellLayout::textFont(kind), width)};
    return *kept->lines;
}

QColor MomentCell::postColor(const ColorToken& token, Appearance appearance) const
{
    // A post whose signature did not verify is written all in the danger colour.
    return (m_item.signatureVerified ? token : DesignTokens::danger()).resolve(appearance);
}

// The colours are built into the lines, unlike those of laidOutText, so the appearance is stored
// with them. A comment that is not attested has its text in the secondary colour instead of the
// primary one.
MomentCell::MeasuredComment MomentCell::measuredComment(qsizetype index, int width, Appearance appearance) const
{
    const MomentCommentItem& comment = m_item.comments[index];
    const QColor secondary = postColor(DesignTokens::secondaryLabel(), appearance);
    const MomentCellText::CommentColors colors{postColor(DesignTokens::momentName(), appearance), secondary,
                                               comment.attested ? postColor(DesignTokens::primaryLabel(), appearance)
                                                                : secondary};
    // A running total: a comment laid out again, for a new width or appearance, is added again.
    m_laidOutCommentCharacters += MomentCellText::commentLength(comment);
    std::unique_ptr<QTextLayout> lines = MomentCellText::commentLayout(comment, width, colors);
    const int height = int(std::ceil(lines->boundingRect().height()));
    return {width, height, appearance, std::move(lines)};
}

// Needs a layout() of the same item first, which sizes m_measuredComments. A row guessed at 40
// that measures 57 starts the timer; the next layout takes the stored 57, the heights then agree
// and no further remeasure follows.
const QTextLayout& MomentCell::drawnComment(qsizetype index, const MomentCellLayout::CommentRow& row,
                                            Appearance appearance) const
{
    std::optional<MeasuredComment>& known = m_measuredComments[size_t(index)];
    if (known && known->width == row.text.width() && known->lines && known->appearance == appearance)
        return *known->lines;
    known = measuredComment(index, row.text.width(), appearance);
    // Its row was a guess: lay the cell out again once this paint is done.
    if (known->height != row.text.height())
        m_remeasureTimer->start();
    return *known->lines;
}

// Draws from (0, 0) in the cell's own coordinates, so the caller must move the origin to the cell.
// layout() has to run first: it fills m_lastLayout and m_measuredComments, which are read further
// down.
void MomentCell::paint(QPainter& painter, int width) const
{
    const MomentCellLayout box = layout(width);
    const Appearance appearance = DesignTokens::appearanceOf(m_host);
    const auto color = [&](const ColorToken& token) { return token.resolve(appearance); };
    const bool verified = m_item.signatureVerified;
    const QColor danger = color(DesignTokens::danger());
    const QColor foreground = postColor(DesignTokens::primaryLabel(), appearance);
    const QColor secondary = postColor(DesignTokens::secondaryLabel(), appearance);
    const QColor nameColor = postColor(DesignTokens::momentName(), appearance);
    const QRect whole(0, 0, width, box.height);
    // A post of 10,000 characters is thousands of pixels tall: only the lines in view are drawn.
    const QRectF shown = painter.hasClipping() ? painter.clipBoundingRect() : QRectF();

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (verified) {
        painter.fillRect(whole, color(DesignTokens::paneBackground()));
    } else {
        QColor tint = danger;
        tint.setAlphaF(0.1);
        // The tint is a tenth opaque, so the pane background has to lie beneath it or older pixels
        // would show through.
        painter.fillRect(whole, color(DesignTokens::paneBackground()));
        painter.fillRect(whole, tint);
        painter.setPen(QPen(danger, 1));
        painter.setBrush(Qt::NoBrush);
        // A pen 1 wide is centred on its path; moving the path in by half a pixel keeps the whole
        // stroke inside the cell.
        painter.drawRoundedRect(QRectF(whole).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    }
    // The divider leaves the first 60 pixels free: 240 wide in a cell of 300, and empty rather
    // than negative in one narrower than 60.
    painter.fillRect(QRect(60, box.height - 1, std::max(width - 60, 0), 1), color(DesignTokens::separator()));

    if (m_avatars && m_item.authorUserID)
        m_avatars->paintUser(painter, box.avatar, m_item.authorName, *m_item.authorUserID, 5);
    else
        Avatar::paint(painter, box.avatar, m_item.authorName, false, nullptr, 5);

    painter.setFont(MomentCellText::nameFont());
    painter.setPen(nameColor);
    m_name.draw(painter, MomentCellText::nameFont(), MomentCellText::authorName(m_item), box.name);
    if (box.signatureLabel) {
        const QRect label = *box.signatureLabel;
        drawIcon(painter, QRect(label.left(), label.top(), 15, label.height()), 15, AppIcon::shieldAlert,
                 AppIconVariant::outline, danger);
        painter.setFont(MomentCellText::captionFont());
        painter.setPen(danger);
        painter.drawText(label.adjusted(19, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, tr("动态签名验证失败"));
    }
    if (box.text) {
        painter.setFont(MomentCellText::bodyFont());
        painter.setPen(foreground);
        laidOutText(MomentCellLayout::Text::body, MomentCellText::body(m_item), box.text->width())
            .draw(&painter, box.text->topLeft(), {}, shown);
    }

    const QColor placeholder = color(DesignTokens::mediaPlaceholder());
    for (const MomentCellLayout::GridCell& cell : box.grid) {
        switch (cell.entry.kind) {
        case MomentImageGridEntry::Kind::ready:
            painter.fillRect(cell.rect, placeholder);
            // The placeholder fill stays visible for as long as the cache has no image for the
            // URL.
            if (const QImage* image = m_images ? m_images->image(cell.entry.url) : nullptr)
                MomentImageCache::drawCover(painter, cell.rect, *image);
            break;
        case MomentImageGridEntry::Kind::failed:
            painter.fillRect(cell.rect, placeholder);
            paintFailedTile(painter, cell.rect, m_controller->retryingImage(cell.entry.blobID), secondary);
            break;
        case MomentImageGridEntry::Kind::pending:
            paintPendingTile(painter, cell.rect, color(DesignTokens::paneBackground()), secondary);
            break;
        }
    }

    if (box.video && m_item.video) {
        const MomentVideoItem& video = *m_item.video;
        const QImage* poster = (m_images && video.posterURL) ? m_images->image(*video.posterURL) : nullptr;
        MomentVideoCard::paint(painter, *box.video, video, poster);
    }
    if (box.link && m_item.link)
        MomentLinkCard::paint(painter, *box.link, *m_item.link, appearance, foreground, secondary, m_linkTexts);

    // Actions row.
    painter.setFont(MomentCellText::smallFont());
    painter.setPen(secondary);
    // Takes the string the layout was made with; formatting the date again could give a text that
    // box.time was not sized for.
    painter.drawText(box.time, Qt::AlignLeft | Qt::AlignVCenter, m_lastLayout->first.time);
    const QColor linkColor = color(DesignTokens::momentName());
    if (box.deleteButton) {
        if (m_controller->deletingPost()) {
            painter.setPen(QPen(linkColor, 1.5));
            painter.setBrush(Qt::NoBrush);
            const QPointF c = QRectF(*box.deleteButton).center();
            // Three quarters of a circle, anticlockwise from the top, with the gap at the upper
            // right; it stands in for the bin while the deletion runs.
            painter.drawArc(QRectF(c.x() - 6, c.y() - 6, 12, 12), 90 * 16, 270 * 16);
        } else {
            drawIcon(painter, *box.deleteButton, 15, AppIcon::trash, AppIconVariant::outline, linkColor);
        }
    }
    if (box.detailButton) {
        painter.setFont(MomentCellText::captionFont());
        painter.setPen(linkColor);
        const QString label = tr("详情");
        const int textWidth = QFontMetrics(painter.font()).horizontalAdvance(label);
        const QRect detail = *box.detailButton;
        // The 16 is a gap of 4 and an icon of 12. A button 60 wide with a label of 24 starts at
        // (60 - 24 - 16) / 2 = 10, puts the icon at 38 and leaves 10 on the right.
        const int start = detail.left() + (detail.width() - textWidth - 16) / 2;
        painter.drawText(QRect(start, detail.top(), textWidth, detail.height()), Qt::AlignVCenter, label);
        drawIcon(painter, QRect(start + textWidth + 4, detail.top(), 12, detail.height()), 12, AppIcon::chevronRight,
                 AppIconVariant::outline, linkColor);
    }
    // Resolved from the tokens and not through postColor, so this button keeps its usual colours
    // on a post that failed verification.
    QColor moreFill = color(DesignTokens::primaryLabel());
    moreFill.setAlphaF(m_hovered == Target::moreButton ? 0.1 : 0.04);
    painter.setPen(Qt::NoPen);
    painter.setBrush(moreFill);
    painter.drawRoundedRect(box.moreButton, 4, 4);
    drawIcon(painter, box.moreButton, 12, AppIcon::ellipsis, AppIconVariant::outline, color(DesignTokens::secondaryLabel()));

    if (box.deletionError && m_controller->postDeletionError()) {
        painter.setFont(MomentCellText::captionFont());
        painter.setPen(danger);
        laidOutText(MomentCellLayout::Text::deletionError, *m_controller->postDeletionError(), box.deletionError->width())
            .draw(&painter, box.deletionError->topLeft());
    }

    if (box.panel) {
        // The inner save and restore confine the rounded clip to the panel, so the menu drawn
        // afterwards is not cut to its shape.
        painter.save();
        QPainterPath shape;
        shape.addRoundedRect(QRectF(*box.panel), 6, 6);
        painter.setClipPath(shape);
        painter.fillRect(*box.panel, placeholder);
        if (box.likesLine) {
            drawIcon(painter, QRect(box.likesRow->left() + MomentCellLayout::panelPadding, box.likesLine->top() + 2,
                                    MomentCellLayout::likesIconSize, MomentCellLayout::likesIconSize),
                     MomentCellLayout::likesIconSize, AppIcon::heart, AppIconVariant::outline, linkColor);
            painter.setFont(MomentCellText::calloutFont());
            painter.setPen(linkColor);
            laidOutText(MomentCellLayout::Text::likes, MomentCellText::likes(m_item), box.likesLine->width())
                .draw(&painter, box.likesLine->topLeft(), {}, shown);
        }
        if (box.likesDivider)
            painter.fillRect(*box.likesDivider, color(DesignTokens::separator()));
        // Rows and comments are paired by index, so the shorter list sets the end.
        const qsizetype commentRows = std::min(box.commentRows.size(), m_item.comments.size());
        for (qsizetype i = 0; i < commentRows; ++i) {
            const MomentCellLayout::CommentRow& row = box.commentRows[i];
            // A null rectangle means the painter had no clip, and then no row is skipped. Skipped
            // rows are not laid out either, so their guessed heights stand until they come into
            // view.
            if (!shown.isNull() && !shown.intersects(QRectF(row.rect)))
                continue;
            const QTextLayout& laid = drawnComment(i, row, appearance);
            // Filled before the text is drawn, or it would veil the letters.
            if (m_controller->highlightedComment() == i) {
                QColor highlight = color(DesignTokens::primaryLabel());
                highlight.setAlphaF(0.08f);
                painter.fillRect(row.rect, highlight);
            }
            laid.draw(&painter, row.text.topLeft(), {}, shown);
            if (row.marker) {
                QColor tertiary = secondary;
                tertiary.setAlphaF(0.55f);
                drawIcon(painter, *row.marker, MomentCellLayout::markerSize, AppIcon::helpCircle, AppIconVariant::outline,
                         tertiary);
            }
        }
        painter.restore();
    }

    if (box.menu) {
        const QRect menu = *box.menu;
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgbF(0.3f, 0.3f, 0.3f));
        painter.drawRoundedRect(menu, 4, 4);
        painter.setClipRect(menu);
        painter.setFont(MomentCellText::bodyFont());
        const auto drawHalf = [&](const QRect& half, AppIcon icon, bool filled, const QColor& iconColor, const QString& label) {
            const int textWidth = QFontMetrics(painter.font()).horizontalAdvance(label);
            // Centres icon, gap and label as one group: in a half 90 wide with a label of 32, the
            // icon starts at (90 - 16 - 6 - 32) / 2 = 18 and the label 22 further on, at 40.
            const int start = half.left() + (half.width() - 16 - 6 - textWidth) / 2;
            drawIcon(painter, QRect(start, half.top(), 16, half.height()), 16, icon,
                     filled ? AppIconVariant::filled : AppIconVariant::outline, iconColor);
            painter.setPen(Qt::white);
            painter.drawText(QRect(start + 22, half.top(), textWidth + 1, half.height()), Qt::AlignVCenter, label);
        };
        const bool liked = m_item.likedByMe;
        drawHalf(*box.likeButton, AppIcon::heart, liked, liked ? danger : QColor(Qt::white), liked ? tr("取消") : tr("赞"));
        painter.fillRect(QRect(box.commentButton->left(), menu.center().y() - 9, 1, 18), QColor(255, 255, 255, 41));
        drawHalf(*box.commentButton, AppIcon::comment, false, Qt::white, tr("评论"));
        painter.setClipping(false);
    }
    painter.restore();
}

// The first match wins, so the order matters. The menu is painted last, over the rest, and is
// therefore tested first; a point on it but outside both halves yields none rather than what lies
// beneath. Comment rows come before the panel that contains them, and markers before their rows.
MomentCell::Hit MomentCell::hitTest(QPoint point, int width) const
{
    const MomentCellLayout box = layout(width);
    const auto in = [&](const std::optional<QRect>& rect) { return rect && rect->contains(point); };
    if (in(box.likeButton))
        return {Target::likeButton};
    if (in(box.commentButton))
        return {Target::commentButton};
    if (in(box.menu))
        return {Target::none};
    if (box.moreButton.contains(point))
        return {Target::moreButton};
    if (in(box.deleteButton))
        return {Target::deleteButton};
    if (in(box.detailButton))
        return {Target::detailButton};
    for (int i = 0; i < box.grid.size(); ++i) {
        if (box.grid[i].rect.contains(point)) {
            switch (box.grid[i].entry.kind) {
            case MomentImageGridEntry::Kind::ready:
                return {Target::image, i};
            case MomentImageGridEntry::Kind::failed:
                return {Target::failedImage, i};
            // Keeps the index so that the tile can still be told apart, while the none target
            // makes a click do nothing.
            case MomentImageGridEntry::Kind::pending:
                return {Target::none, i};
            }
        }
    }
    if (in(box.video))
        return {Target::video};
    if (in(box.link))
        return {Target::link};
    if (box.header.contains(point))
        return {Target::header};
    for (int i = 0; i < box.commentRows.size(); ++i) {
        const MomentCellLayout::CommentRow& row = box.commentRows[i];
        // Grown by 2 on each side, so a marker 12 wide would answer over 16.
        if (row.marker && row.marker->adjusted(-2, -2, 2, 2).contains(point))
            return {Target::commentMarker, i};
        if (row.rect.contains(point))
            return {Target::comment, i};
    }
    if (in(box.panel))
        return {Target::panel};
    return {};
}

void MomentCell::click(QPoint point, int width)
{
    const Hit hit = hitTest(point, width);
    switch (hit.target) {
    case Target::header:
        m_controller->openDetailOrComment();
        break;
    case Target::image: {
        // This local copy keeps the URL alive during the callback, even if that replaces the item
        // and with it the cached layout.
        const MomentCellLayout box = layout(width);
        if (m_controller->actions().onOpenImage)
            m_controller->actions().onOpenImage(box.grid[hit.index].entry.url);
        break;
    }
    case Target::failedImage:
        m_controller->retryImage(layout(width).grid[hit.index].entry.blobID);
        break;
    case Target::video:
        if (!m_item.video)
            break;
        switch (MomentVideoCard::click(*m_item.video)) {
        case MomentVideoCard::Click::open:
            // Relies on MomentVideoCard::click answering open for a video that has a local URL,
            // which is dereferenced here. Videos go out through the same callback as images, so
            // its receiver has to handle both.
            if (m_controller->actions().onOpenImage)
                m_controller->actions().onOpenImage(*m_item.video->localURL);
            break;
        case MomentVideoCard::Click::retry:
            m_controller->retryVideo();
            break;
        case MomentVideoCard::Click::none:
            break;
        }
        break;
    case Target::link:
        m_controller->openLink();
        break;
    case Target::deleteButton:
        // The button keeps its place while a deletion runs, so a second click on it must not
        // request another.
        if (!m_controller->deletingPost())
            m_controller->requestDeletion();
        break;
    case Target::detailButton:
        if (m_controller->actions().onOpenDetail)
            m_controller->actions().onOpenDetail();
        break;
    case Target::moreButton:
        m_controller->toggleActions();
        break;
    case Target::likeButton:
        m_controller->like();
        break;
    case Target::commentButton:
        m_controller->startComment(nullptr);
        break;
    case Target::comment:
    case Target::commentMarker:
        // A marker acts like the row it belongs to. Clicks on either are ignored while a comment
        // is being deleted.
        if (!m_controller->deletingComment() && hit.index >= 0 && hit.index < m_item.comments.size())
            m_controller->selectComment(m_item.comments[hit.index]);
        break;
    case Target::panel:
    case Target::none:
        break;
    }
}

void MomentCell::setHovered(Target target)
{
    if (target == m_hovered)
        return;
    // Hovering alters the drawing of the more button alone. Moving from the header to an image
    // emits nothing; moving onto or off that button does, after m_hovered is updated so that the
    // repaint sees the new target.
    const bool repaint = target == Target::moreButton || m_hovered == Target::moreButton;
    m_hovered = target;
    if (repaint)
        emit changed();
}

QString MomentCell::toolTip(Target target) const
{
    switch (target) {
    case Target::moreButton:
        return tr("赞或评论");
    case Target::deleteButton:
        return tr("删除这条朋友圈");
    case Target::detailButton:
        return tr("查看这条动态的详情");
    case Target::header:
        return headerHint();
    case Target::commentMarker:
        return tr("动态作者还没有上线确认这条评论的来源");
    case Target::link:
        if (!m_item.link)
            return {};
        // Without a callback to ask, the text for the default browser is used.
        if (const auto& usesDefaultBrowser = m_controller->actions().usesDefaultBrowser)
            return MomentLinkCard::toolTip(usesDefaultBrowser());
        return MomentLinkCard::toolTip(true);
    default:
        return {};
    }
}

QString MomentCell::imageTileAccessibleName(int index, int width) const
{
    const MomentCellLayout box = layout(width);
    // The grid comes from the layout, so an index kept from an earlier item may be past its end;
    // it gets an empty name.
    if (index < 0 || index >= box.grid.size())
        return {};
    const MomentImageGridEntry& entry = box.grid[index].entry;
    switch (entry.kind) {
    case MomentImageGridEntry::Kind::ready:
        // entry.index counts from 0 and the spoken number from 1, so index 2 is read as the third
        // image.
        return tr("查看第%1张图片").arg(entry.index + 1);
    case MomentImageGridEntry::Kind::failed:
        return tr("图片加载失败，点按重试");
    case MomentImageGridEntry::Kind::pending:
        return tr("图片正在下载");
    }
    return {};
}

// Other targets get an empty string. Image tiles are named by imageTileAccessibleName, since a
// target alone does not say which tile is meant.
QString MomentCell::accessibleName(Target target) const
{
    switch (target) {
    case Target::commentMarker:
        return tr("待验证");
    case Target::video:
        return m_item.video ? MomentVideoCard::accessibleName(*m_item.video) : QString();
    case Target::link:
        return m_item.link ? MomentLinkCard::headline(*m_item.link) : QString();
    default:
        return {};
    }
}

} // namespace tessarin
