#include "Tessarin/Moments/MomentCell.h"

#include "Tessarin/Contacts/ConversationAvatarSource.h"
#include "Tessarin/Design/AppIconView.h"
#include "Tessarin/Design/Avatar.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/TextHead.h"
#include "Tessarin/Design/Typography.h"
#include "Tessarin/Design/WrappedLayout.h"
#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Model/MomentsModel.h"
#include "Tessarin/Moments/MacMomentInteractionState.h"
#include "Tessarin/Moments/MomentCellEstimator.h"
#include "Tessarin/Moments/MomentCellText.h"
#include "Tessarin/Moments/MomentCommentManagePopover.h"
#include "Tessarin/Moments/MomentImageCache.h"
#include "Tessarin/Moments/MomentLinkWebPage.h"
#include "Tessarin/Moments/MomentMediaCards.h"

#include <QClipboard>
#include <QCursor>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace tessarin {
namespace {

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
    const int height = iconSize + spacing + reasonHeight + (action.isEmpty() ? 0 : spacing + actionHeight);
    painter.save();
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
    painter.drawArc(ring, 90 * 16, -100 * 16);
    painter.restore();
}

// What a layout lays out of a post's comments to measure them before it guesses the rest: a few
// tens of milliseconds, more than the comments of an ordinary post hold.
constexpr qsizetype measuredCommentCharacters = 3 * shownCharacterLimit;

} // namespace

MomentCell::MomentCell(AppModel* model, MacMomentInteractionState* interaction, QWidget* host, QObject* parent)
    : QObject(parent), m_model(model), m_interaction(interaction), m_host(host), m_remeasureTimer(new QTimer(this))
{
    m_remeasureTimer->setSingleShot(true);
    m_remeasureTimer->setInterval(0);
    connect(m_remeasureTimer, &QTimer::timeout, this, [this] {
        emit remeasuring();
        m_remeasure = true;
        emit changed();
    });
}

MomentCell::~MomentCell()
{
    if (m_deletionDialog)
        m_deletionDialog->deleteLater();
    if (m_commentDeletionAlert)
        m_commentDeletionAlert->deleteLater();
    if (m_managePopover) {
        // Its closing must not reach a cell that is gone.
        m_managePopover->disconnect(this);
        m_managePopover->deleteLater();
    }
}

void MomentCell::setItem(MomentItem item)
{
    if (item == m_item)
        return;
    m_item = std::move(item);
    m_lastLayout.reset();
    m_drawnTexts.reset();
    m_measuredComments.clear();
    m_remeasure = false;
    emit changed();
}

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
    return m_actions.onOpenDetail ? tr("查看动态详情") : tr("评论这条动态");
}

MomentCellLayout::Options MomentCell::layoutOptions(int width) const
{
    MomentCellLayout::Options options;
    options.width = width;
    options.mediaContentWidth = m_mediaContentWidth;
    options.showsDelete = showsDeleteControl();
    options.showsDetail = bool(m_actions.onOpenDetail);
    options.showsMenu = menuOpen();
    options.showsPanel = showsPanel();
    options.showsCommentBar = showsCommentBar();
    if (options.showsCommentBar && m_interaction->failures.contains(*m_interaction->commentTarget))
        options.commentError = m_interaction->failures.value(*m_interaction->commentTarget);
    options.deletionError = m_postDeletionError;
    return options;
}

int MomentCell::estimatedHeight(int width, const MomentCellEstimator& estimator) const
{
    // The time's width leaves the height as it is.
    return estimator.height(m_item, layoutOptions(width));
}

MomentCellLayout MomentCell::layout(int width) const
{
    MomentCellLayout::Options options = layoutOptions(width);
    options.time = DesignTokens::listTimestamp(m_item.createdAt);
    const bool stale = !m_lastLayout || m_lastLayout->first != options;
    if (stale || m_remeasure) {
        m_remeasure = false;
        m_measuredComments.resize(size_t(m_item.comments.size()));
        qsizetype budget = measuredCommentCharacters;
        std::optional<MomentCellText::CommentHeightGuess> guess;
        MomentCellLayout::Measures measures;
        measures.commentHeight = [&](qsizetype index, int textWidth) {
            return measuredCommentHeight(index, textWidth, budget, guess);
        };
        m_lastLayout.emplace(options, MomentCellLayout::make(m_item, options, measures));
        // A new measure moves rows but leaves every text as wide as it was.
        if (stale)
            m_drawnTexts.reset();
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
    budget = within ? budget - length : 0;
    std::optional<MeasuredComment>& known = m_measuredComments[size_t(index)];
    if (known && known->width == textWidth)
        return known->height;
    if (!within) {
        if (!guess)
            guess.emplace();
        return (*guess)(comment, textWidth);
    }
    m_laidOutCommentCharacters += length;
    known = MeasuredComment{textWidth, MomentCellText::commentHeight(comment, textWidth)};
    return known->height;
}

MomentCell::DrawnTexts& MomentCell::drawnTexts(const MomentCellLayout& box, Appearance appearance) const
{
    if (m_drawnTexts && m_drawnTexts->appearance == appearance)
        return *m_drawnTexts;
    DrawnTexts drawn{appearance, nullptr, nullptr, {}};
    if (box.text)
        drawn.body = wrappedLayout(MomentCellText::body(m_item), MomentCellText::bodyFont(), box.text->width());
    if (box.likesLine)
        drawn.likes = wrappedLayout(MomentCellText::likes(m_item), MomentCellText::calloutFont(), box.likesLine->width());
    // Comments are laid out as they are drawn.
    drawn.comments.resize(size_t(std::min(box.commentRows.size(), m_item.comments.size())));
    return m_drawnTexts.emplace(std::move(drawn));
}

std::unique_ptr<QTextLayout> MomentCell::drawnComment(qsizetype index, const MomentCellLayout::CommentRow& row,
                                                      const MomentCellText::CommentColors& colors) const
{
    const MomentCommentItem& comment = m_item.comments[index];
    std::unique_ptr<QTextLayout> laid = MomentCellText::commentLayout(comment, row.text.width(), colors);
    m_laidOutCommentCharacters += MomentCellText::commentLength(comment);
    const int height = int(std::ceil(laid->boundingRect().height()));
    m_measuredComments[size_t(index)] = MeasuredComment{row.text.width(), height};
    // Its row was a guess: lay the cell out again once this paint is done.
    if (height != row.text.height())
        m_remeasureTimer->start();
    return laid;
}

void MomentCell::paint(QPainter& painter, int width) const
{
    const MomentCellLayout box = layout(width);
    const Appearance appearance = DesignTokens::appearanceOf(m_host);
    const auto color = [&](const ColorToken& token) { return token.resolve(appearance); };
    const bool verified = m_item.signatureVerified;
    const QColor danger = color(DesignTokens::danger());
    const QColor foreground = verified ? color(DesignTokens::primaryLabel()) : danger;
    const QColor secondary = verified ? color(DesignTokens::secondaryLabel()) : danger;
    const QColor nameColor = verified ? color(DesignTokens::momentName()) : danger;
    const QRect whole(0, 0, width, box.height);
    DrawnTexts& texts = drawnTexts(box, appearance);
    // A post of 10,000 characters is thousands of pixels tall: only the lines in view are drawn.
    const QRectF shown = painter.hasClipping() ? painter.clipBoundingRect() : QRectF();

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (verified) {
        painter.fillRect(whole, color(DesignTokens::paneBackground()));
    } else {
        QColor tint = danger;
        tint.setAlphaF(0.1);
        painter.fillRect(whole, color(DesignTokens::paneBackground()));
        painter.fillRect(whole, tint);
        painter.setPen(QPen(danger, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(whole).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    }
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
        texts.body->draw(&painter, box.text->topLeft(), {}, shown);
    }

    const QColor placeholder = color(DesignTokens::mediaPlaceholder());
    for (const MomentCellLayout::GridCell& cell : box.grid) {
        switch (cell.entry.kind) {
        case MomentImageGridEntry::Kind::ready:
            painter.fillRect(cell.rect, placeholder);
            if (const QImage* image = m_images ? m_images->image(cell.entry.url) : nullptr)
                MomentImageCache::drawCover(painter, cell.rect, *image);
            break;
        case MomentImageGridEntry::Kind::failed:
            painter.fillRect(cell.rect, placeholder);
            paintFailedTile(painter, cell.rect, m_retryingImages.contains(cell.entry.blobID), secondary);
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
    painter.drawText(box.time, Qt::AlignLeft | Qt::AlignVCenter, m_lastLayout->first.time);
    const QColor linkColor = color(DesignTokens::momentName());
    if (box.deleteButton) {
        if (m_deletingPost) {
            painter.setPen(QPen(linkColor, 1.5));
            painter.setBrush(Qt::NoBrush);
            const QPointF c = QRectF(*box.deleteButton).center();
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
        const int start = detail.left() + (detail.width() - textWidth - 16) / 2;
        painter.drawText(QRect(start, detail.top(), textWidth, detail.height()), Qt::AlignVCenter, label);
        drawIcon(painter, QRect(start + textWidth + 4, detail.top(), 12, detail.height()), 12, AppIcon::chevronRight,
                 AppIconVariant::outline, linkColor);
    }
    QColor moreFill = color(DesignTokens::primaryLabel());
    moreFill.setAlphaF(m_hovered == Target::moreButton ? 0.1 : 0.04);
    painter.setPen(Qt::NoPen);
    painter.setBrush(moreFill);
    painter.drawRoundedRect(box.moreButton, 4, 4);
    drawIcon(painter, box.moreButton, 12, AppIcon::ellipsis, AppIconVariant::outline, color(DesignTokens::secondaryLabel()));

    if (box.deletionError && m_postDeletionError) {
        painter.setFont(MomentCellText::captionFont());
        painter.setPen(danger);
        wrappedLayout(*m_postDeletionError, MomentCellText::captionFont(), box.deletionError->width())
            ->draw(&painter, box.deletionError->topLeft());
    }

    if (box.panel) {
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
            texts.likes->draw(&painter, box.likesLine->topLeft(), {}, shown);
        }
        if (box.likesDivider)
            painter.fillRect(*box.likesDivider, color(DesignTokens::separator()));
        for (qsizetype i = 0; i < qsizetype(texts.comments.size()); ++i) {
            const MomentCellLayout::CommentRow& row = box.commentRows[i];
            if (!shown.isNull() && !shown.intersects(QRectF(row.rect)))
                continue;
            std::unique_ptr<QTextLayout>& laid = texts.comments[size_t(i)];
            if (!laid) {
                const bool attested = m_item.comments[i].attested;
                laid = drawnComment(i, row, {nameColor, secondary, attested ? foreground : secondary});
            }
            if (m_highlightedComment == i) {
                QColor highlight = color(DesignTokens::primaryLabel());
                highlight.setAlphaF(0.08f);
                painter.fillRect(row.rect, highlight);
            }
            laid->draw(&painter, row.text.topLeft(), {}, shown);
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
        openDetailOrComment();
        break;
    case Target::image: {
        const MomentCellLayout box = layout(width);
        if (m_actions.onOpenImage)
            m_actions.onOpenImage(box.grid[hit.index].entry.url);
        break;
    }
    case Target::failedImage:
        retryImage(layout(width).grid[hit.index].entry.blobID);
        break;
    case Target::video:
        if (!m_item.video)
            break;
        switch (MomentVideoCard::click(*m_item.video)) {
        case MomentVideoCard::Click::open:
            if (m_actions.onOpenImage)
                m_actions.onOpenImage(*m_item.video->localURL);
            break;
        case MomentVideoCard::Click::retry:
            retryVideo();
            break;
        case MomentVideoCard::Click::none:
            break;
        }
        break;
    case Target::link:
        openLink();
        break;
    case Target::deleteButton:
        if (!m_deletingPost)
            requestDeletion();
        break;
    case Target::detailButton:
        if (m_actions.onOpenDetail)
            m_actions.onOpenDetail();
        break;
    case Target::moreButton:
        toggleActions();
        break;
    case Target::likeButton:
        like();
        break;
    case Target::commentButton:
        startComment(nullptr);
        break;
    case Target::comment:
    case Target::commentMarker:
        if (!m_deletingComment && hit.index >= 0 && hit.index < m_item.comments.size())
            selectComment(m_item.comments[hit.index]);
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
        return m_item.link ? MomentLinkCard::toolTip(!m_actions.usesDefaultBrowser || m_actions.usesDefaultBrowser()) : QString();
    default:
        return {};
    }
}

QString MomentCell::imageTileAccessibleName(int index, int width) const
{
    const MomentCellLayout box = layout(width);
    if (index < 0 || index >= box.grid.size())
        return {};
    const MomentImageGridEntry& entry = box.grid[index].entry;
    switch (entry.kind) {
    case MomentImageGridEntry::Kind::ready:
        return tr("查看第%1张图片").arg(entry.index + 1);
    case MomentImageGridEntry::Kind::failed:
        return tr("图片加载失败，点按重试");
    case MomentImageGridEntry::Kind::pending:
        return tr("图片正在下载");
    }
    return {};
}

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

void MomentCell::toggleActions()
{
    m_interaction->toggleActionMenu(m_item.id);
    emit interactionChanged();
}

void MomentCell::like()
{
    if (m_actions.onLike)
        m_actions.onLike(m_item.id, !m_item.likedByMe);
    closeInteraction();
}

void MomentCell::startComment(const MomentCommentItem* replyTo)
{
    m_interaction->openCommentInput(m_item.id, replyTo);
    emit interactionChanged();
}

void MomentCell::closeInteraction()
{
    m_interaction->close();
    emit interactionChanged();
}

void MomentCell::openDetailOrComment()
{
    if (m_actions.onOpenDetail)
        m_actions.onOpenDetail();
    else
        startComment(nullptr);
}

void MomentCell::requestDeletion()
{
    m_postDeletionError.reset();
    emit changed();
    if (m_deletionDialog)
        m_deletionDialog->deleteLater();
    auto* dialog = new QMessageBox(m_host);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setIcon(QMessageBox::Warning);
    dialog->setWindowTitle(tr("删除这条朋友圈？"));
    dialog->setText(tr("删除这条朋友圈？"));
    dialog->setInformativeText(tr("删除后，这条动态及其赞和评论将从朋友圈中移除。"));
    if (showsDeleteControl()) {
        QPushButton* remove = dialog->addButton(tr("删除"), QMessageBox::DestructiveRole);
        connect(remove, &QPushButton::clicked, this, &MomentCell::deletePost);
    }
    dialog->setDefaultButton(dialog->addButton(tr("取消"), QMessageBox::RejectRole));
    m_deletionDialog = dialog;
    dialog->open();
}

void MomentCell::deletePost()
{
    if (!showsDeleteControl() || m_deletingPost || !m_actions.onDelete)
        return;
    closeInteraction();
    m_deletingPost = true;
    m_postDeletionError.reset();
    emit changed();
    runDeletion(m_item.id);
}

QCoro::Task<void> MomentCell::runDeletion(QString postID)
{
    QPointer<MomentCell> self(this);
    QCoro::Task<bool> deleting = m_actions.onDelete(postID);
    const bool deleted = co_await std::move(deleting);
    if (!self)
        co_return;
    self->m_deletingPost = false;
    if (!deleted)
        self->m_postDeletionError = tr("删除失败，请重试。");
    emit self->changed();
}

void MomentCell::favoritePost()
{
    if (m_savingFavorite || !m_item.signatureVerified || !m_model)
        return;
    closeInteraction();
    m_savingFavorite = true;
    runFavorite(m_item.id);
}

QCoro::Task<void> MomentCell::runFavorite(QString postID)
{
    QPointer<MomentCell> self(this);
    QPointer<AppModel> model = m_model;
    QCoro::Task<bool> saving = model->favoriteMoment(postID);
    co_await std::move(saving);
    if (self)
        self->m_savingFavorite = false;
}

void MomentCell::openLink()
{
    if (!m_item.link || !m_actions.onOpenLink)
        return;
    // The address comes from the post's author: only a web page may open, never a local file
    // or another application's scheme.
    const QUrl url(m_item.link->url, QUrl::StrictMode);
    if (MomentLinkWebPage::allowsURL(url))
        m_actions.onOpenLink(url, m_item.id);
}

void MomentCell::retryImage(const QString& blobID)
{
    // A second click while the first retry runs would fetch the same picture twice.
    if (m_retryingImages.contains(blobID))
        return;
    m_retryingImages.insert(blobID);
    emit changed();
    runImageRetry(blobID);
}

QCoro::Task<void> MomentCell::runImageRetry(QString blobID)
{
    QPointer<MomentCell> self(this);
    QPointer<AppModel> model = m_model;
    if (model) {
        QCoro::Task<void> retrying = model->moments().retryMomentMedia(blobID);
        co_await std::move(retrying);
    }
    if (!self)
        co_return;
    self->m_retryingImages.remove(blobID);
    emit self->changed();
    if (self->m_actions.onContentChanged)
        self->m_actions.onContentChanged();
}

void MomentCell::retryVideo()
{
    if (m_item.video)
        runRetry(m_item.video->blobID);
}

QCoro::Task<void> MomentCell::runRetry(QString blobID)
{
    QPointer<MomentCell> self(this);
    QPointer<AppModel> model = m_model;
    if (!model)
        co_return;
    QCoro::Task<void> retrying = model->moments().retryMomentMedia(blobID);
    co_await std::move(retrying);
    if (self && self->m_actions.onContentChanged)
        self->m_actions.onContentChanged();
}

void MomentCell::sendComment()
{
    const auto start = m_interaction->startSend(m_item.id);
    if (!start || !m_actions.onComment)
        return;
    emit interactionChanged();
    runSend(start->target.postID, start->target.replyToID, start->draft, start->trimmed, start->presentationID);
}

QCoro::Task<void> MomentCell::runSend(QString postID, std::optional<QString> replyTo, QString draft, QString text,
                                      QUuid presentation)
{
    QPointer<MomentCell> self(this);
    // The state lives as long as the host the page gave its cells: a cell that left the page
    // meanwhile must still settle the send, or its target would stay marked as sending for good.
    QPointer<QWidget> host(m_host);
    MacMomentInteractionState* interaction = m_interaction;
    QCoro::Task<bool> sending = m_actions.onComment(postID, text, replyTo);
    const bool sent = co_await std::move(sending);
    if (!host)
        co_return;
    interaction->reconcile(postID, replyTo, draft, presentation,
                           sent ? std::nullopt : std::optional<QString>(tr("评论发送失败，请重试")));
    if (self)
        emit self->interactionChanged();
    else
        host->update();
}

void MomentCell::selectComment(const MomentCommentItem& comment)
{
    if (!comment.authorIsMe) {
        startComment(&comment);
        return;
    }
    closeManagePopover();
    m_managingComment = comment;
    auto* popover = new MomentCommentManagePopover(true, m_host);
    m_managePopover = popover;
    connect(popover, &MomentCommentManagePopover::copyChosen, this, [this, comment] {
        copyCommentText(comment);
        m_managingComment.reset();
    });
    connect(popover, &MomentCommentManagePopover::deleteChosen, this, [this, comment] {
        m_managingComment.reset();
        deleteComment(comment);
    });
    connect(popover, &MomentCommentManagePopover::closed, this, [this, popover] {
        if (m_managePopover == popover)
            m_managingComment.reset();
    });
    const QRect bounds = m_screenBounds ? m_screenBounds() : QRect();
    popover->showBelow(bounds.isValid() ? bounds : QRect(QCursor::pos(), QSize(1, 1)));
}

void MomentCell::closeManagePopover()
{
    if (m_managePopover)
        m_managePopover->close();
    m_managingComment.reset();
}

void MomentCell::copyCommentText(const MomentCommentItem& comment)
{
    QGuiApplication::clipboard()->clear();
    QGuiApplication::clipboard()->setText(comment.text);
}

void MomentCell::deleteComment(const MomentCommentItem& comment)
{
    if (m_deletingComment || !m_actions.onDeleteComment)
        return;
    m_deletingComment = true;
    emit changed();
    runCommentDeletion(m_item.id, comment.id);
}

QCoro::Task<void> MomentCell::runCommentDeletion(QString postID, QString commentID)
{
    QPointer<MomentCell> self(this);
    QCoro::Task<bool> deleting = m_actions.onDeleteComment(postID, commentID);
    const bool deleted = co_await std::move(deleting);
    if (!self)
        co_return;
    self->m_deletingComment = false;
    if (self->m_actions.onContentChanged)
        self->m_actions.onContentChanged();
    if (!self)
        co_return;
    if (!deleted) {
        self->m_commentDeletionError = tr("请检查网络后重试。评论内容仍然保留。");
        self->showCommentDeletionAlert();
    }
    emit self->changed();
}

void MomentCell::showCommentDeletionAlert()
{
    if (m_commentDeletionAlert)
        m_commentDeletionAlert->deleteLater();
    auto* alert = new QMessageBox(m_host);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setIcon(QMessageBox::Warning);
    alert->setWindowTitle(tr("评论删除失败"));
    alert->setText(tr("评论删除失败"));
    alert->setInformativeText(m_commentDeletionError.value_or(QString()));
    alert->setDefaultButton(alert->addButton(tr("好"), QMessageBox::AcceptRole));
    // Any way of closing it clears the error.
    connect(alert, &QMessageBox::finished, this, [this, alert] {
        if (m_commentDeletionAlert == alert)
            m_commentDeletionError.reset();
    });
    m_commentDeletionAlert = alert;
    alert->open();
}

MomentCommentContextMenu MomentCell::commentMenu(int index)
{
    MomentCommentContextMenu menu;
    if (index < 0 || index >= m_item.comments.size()) {
        menu.enabled = false;
        return menu;
    }
    const MomentCommentItem comment = m_item.comments[index];
    QPointer<MomentCell> self(this);
    menu.canDelete = comment.authorIsMe;
    menu.enabled = !m_deletingComment;
    menu.onCopy = [self, comment] {
        if (self)
            self->copyCommentText(comment);
    };
    menu.onDelete = [self, comment] {
        if (self)
            self->deleteComment(comment);
    };
    return menu;
}

void MomentCell::showCommentMenu(int index, QPoint globalPos)
{
    QPointer<MomentCell> self(this);
    commentMenu(index).popup(globalPos, m_host, [self, index](bool on) {
        if (!self)
            return;
        self->m_highlightedComment = on ? std::optional<int>(index) : std::nullopt;
        emit self->changed();
    });
}

} // namespace tessarin
