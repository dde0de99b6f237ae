/*
 * Computes where every part of a post cell lies, as rectangles for a given width and state,
 * without drawing anything. MomentCellLayout::make walks down the cell with a running `y`: header,
 * media, actions row, then the panel of likes and comments. Parts that are absent take no room.
 * Text heights come from hooks in Measures when these are set and are measured here otherwise, so
 * exact and estimated layouts share one set of rules.
 */
#include "Tessarin/Moments/MomentCellLayout.h"

#include "Tessarin/Design/WrappedLayout.h"
#include "Tessarin/Model/MomentItem.h"
#include "Tessarin/Moments/MomentCellText.h"
#include "Tessarin/Moments/MomentCommentBar.h"
#include "Tessarin/Moments/MomentMediaCards.h"

#include <QFontMetrics>

#include <algorithm>
#include <cmath>

namespace tessarin {

// At a content width of 400 a single image gets 168. Otherwise a cell's side is (264 - 6) / 3 =
// 86, so two or four images take 2 * 86 + 3 = 175 and other counts take 264. No images, or a width
// that is not finite and positive, give 0.
double MomentCellLayout::imageGridWidth(qsizetype count, double contentWidth)
{
    if (count < 1 || !std::isfinite(contentWidth) || contentWidth <= 0)
        return 0;
    if (count == 1)
        return std::min(0.42 * contentWidth, 240.0);
    const double side = std::clamp((0.66 * contentWidth - 6) / 3, 0.0, 140.0);
    const double width = (count == 2 || count == 4) ? 2 * side + 3 : 3 * side + 6;
    return std::min(width, contentWidth);
}

// A row narrower than the trailing inset gives 0, not a negative width.
int MomentCellLayout::menuWidth(int rowWidth)
{
    return std::min(std::max(rowWidth - menuTrailingInset, 0), menuMaximumWidth);
}

QFont MomentCellLayout::textFont(Text kind)
{
    switch (kind) {
    case Text::body:
        return MomentCellText::bodyFont();
    case Text::likes:
        return MomentCellText::calloutFont();
    case Text::deletionError:
        break;
    }
    return MomentCellText::captionFont();
}

// shortestTimeWidth is measured with `small`, so `small` must stay declared before it in the
// struct: members are initialised in the order of declaration.
MomentCellLayout::FontMeasures::FontMeasures()
    : nameHeight(QFontMetrics(MomentCellText::nameFont()).height()),
      captionHeight(QFontMetrics(MomentCellText::captionFont()).height()),
      calloutHeight(QFontMetrics(MomentCellText::calloutFont()).height()),
      small(MomentCellText::smallFont()),
      shortestTimeWidth(small.horizontalAdvance(QStringLiteral("00/00/00")))
{
}

MomentCellLayout MomentCellLayout::make(const MomentItem& item, const Options& options, const Measures& measures)
{
    const auto textHeight = [&](Text kind, int width, const QString& text) {
        if (measures.textHeight)
            return measures.textHeight(kind, text, width);
        return wrappedHeight(text, textFont(kind), width);
    };
    // Fonts are measured here only when the caller brought none; the optional keeps them alive for
    // the reference below.
    const std::optional<FontMeasures> measuredFonts = measures.fonts ? std::nullopt : std::optional<FontMeasures>(std::in_place);
    const FontMeasures& fonts = measures.fonts ? *measures.fonts : *measuredFonts;
    MomentCellLayout layout;
    const int left = horizontalPadding + avatarSize + avatarSpacing;
    // In a very narrow cell the column shrinks to 0 and does not turn negative.
    const int columnWidth = std::max(options.width - left - horizontalPadding, 0);
    const double mediaWidth = std::min<double>(options.mediaContentWidth, columnWidth);
    layout.avatar = QRect(horizontalPadding, verticalPadding, avatarSize, avatarSize);

    int y = verticalPadding;
    // Adds the gap after a block, so `y` already stands at the top of whatever block comes next,
    // and a missing block leaves no double gap.
    const auto next = [&](int height) {
        const int top = y;
        y += height + columnSpacing;
        return top;
    };

    // Header: name, the signature warning, the text, 6 points apart.
    const int headerTop = y;
    // The header has its own running bottom, since its parts are spaced by 6 and columnSpacing
    // applies only after the last one.
    int headerBottom = y;
    const int nameHeight = fonts.nameHeight;
    layout.name = QRect(left, headerBottom, columnWidth, nameHeight);
    headerBottom += nameHeight;
    if (!item.signatureVerified) {
        const int height = std::max(fonts.captionHeight, 15);
        layout.signatureLabel = QRect(left, headerBottom + 6, columnWidth, height);
        headerBottom += 6 + height;
    }
    if (!item.text.isEmpty()) {
        const int height = textHeight(Text::body, columnWidth, MomentCellText::body(item));
        layout.text = QRect(left, headerBottom + 6, columnWidth, height);
        headerBottom += 6 + height;
    }
    layout.header = QRect(left, headerTop, columnWidth, headerBottom - headerTop);
    y = headerBottom + columnSpacing;

    const QList<MomentImageGridEntry> entries =
        MomentImageGridEntry::entries(item.imagePaths, item.pendingImages, item.failedImageIDs);
    if (!entries.isEmpty()) {
        const double gridWidth = imageGridWidth(entries.size(), mediaWidth);
        const int top = y;
        int gridHeight = 0;
        if (entries.size() == 1) {
            const int side = int(gridWidth);
            layout.grid.append({entries[0], QRect(left, top, side, side)});
            gridHeight = side;
        } else {
            const int columns = (entries.size() == 2 || entries.size() == 4) ? 2 : 3;
            // Five images at a media width of 400 have a grid width of 264 and three columns, so
            // the side is 86. The fifth, i = 4, lies in column 1 and row 1, at 89 to the right and
            // 89 down.
            const int side = int((gridWidth - 3 * (columns - 1)) / columns);
            for (int i = 0; i < entries.size(); ++i) {
                const QRect cell(left + (i % columns) * (side + 3), top + (i / columns) * (side + 3), side, side);
                layout.grid.append({entries[i], cell});
                // QRect::bottom() is the last row inside the rectangle, hence the + 1. The last
                // cell leaves the full height: two rows of 86 give 175.
                gridHeight = cell.bottom() + 1 - top;
            }
        }
        next(gridHeight);
    }
    if (item.video) {
        // A square, like a single image, whatever the video's own shape.
        const int side = int(imageGridWidth(1, mediaWidth));
        layout.video = QRect(left, y, side, side);
        next(layout.video->height());
    }
    if (item.link) {
        layout.link = QRect(left, y, int(std::clamp(mediaWidth, 0.0, double(MomentLinkCard::maximumWidth))), MomentLinkCard::height);
        next(MomentLinkCard::height);
    }

    // Actions row: time, delete, detail, then the more button at the trailing edge.
    layout.actionsRow = QRect(left, y, columnWidth, rowHeight);
    int x = left;
    // A time shorter than the sample text still gets the sample's width, so the buttons after it
    // start at the same place.
    const int timeWidth =
        options.time.isEmpty() ? fonts.shortestTimeWidth : std::max(fonts.shortestTimeWidth, fonts.small.horizontalAdvance(options.time));
    layout.time = QRect(x, y, timeWidth + 4, rowHeight);
    x = layout.time.right() + 1 + 10;
    if (options.showsDelete) {
        layout.deleteButton = QRect(x, y, 44, rowHeight);
        x += 44 + 10;
    }
    // Without a delete button, `x` has not moved and the detail button takes its place.
    if (options.showsDetail)
        layout.detailButton = QRect(x, y, 44, rowHeight);
    layout.moreButton = QRect(left + columnWidth - moreButtonWidth, y, moreButtonWidth, rowHeight);
    if (options.showsMenu) {
        // The menu is centred on the actions row and lies over the cell: `y` does not move, so
        // opening it leaves the height unchanged.
        const int menuWidth = MomentCellLayout::menuWidth(columnWidth);
        const QRect menu(left + columnWidth - menuTrailingInset - menuWidth, y + rowHeight / 2 - menuHeight / 2,
                         menuWidth, menuHeight);
        layout.menu = menu;
        layout.likeButton = QRect(menu.left(), menu.top(), menuWidth / 2, menuHeight);
        // The comment half takes the odd pixel: a width of 181 splits into 90 and 91.
        layout.commentButton = QRect(menu.left() + menuWidth / 2, menu.top(), menuWidth - menuWidth / 2, menuHeight);
    }
    // No gap is added here; the deletion error and the panel each add their own, so a cell without
    // them ends at the row.
    y += rowHeight;
    if (options.deletionError) {
        const int height = textHeight(Text::deletionError, columnWidth, *options.deletionError);
        layout.deletionError = QRect(left, y + 6, columnWidth, height);
        y += 6 + height;
    }

    if (options.showsPanel) {
        y += columnSpacing;
        const int panelTop = y;
        const int inner = std::max(columnWidth - 2 * panelPadding, 0);
        if (!item.likes.isEmpty()) {
            const int namesLeft = left + panelPadding + likesIconSize + likesIconSpacing;
            const int namesWidth = std::max(columnWidth - panelPadding - (namesLeft - left), 1);
            // The row is never lower than the icon needs, even if the names fit on one short line.
            const int height =
                std::max(textHeight(Text::likes, namesWidth, MomentCellText::likes(item)), likesIconSize + 2);
            layout.likesRow = QRect(left, y, columnWidth, height + 2 * panelPadding);
            layout.likesLine = QRect(namesLeft, y + panelPadding, namesWidth, height);
            y += height + 2 * panelPadding;
            if (!item.comments.isEmpty()) {
                layout.likesDivider = QRect(left, y, columnWidth, 1);
                y += 1;
            }
        }
        for (qsizetype i = 0; i < item.comments.size(); ++i) {
            const MomentCommentItem& comment = item.comments[i];
            // A comment that is not attested gives up room for its marker, so its text may wrap
            // earlier. The width is at least 1, however narrow the panel.
            const int textWidth = std::max(inner - (comment.attested ? 0 : markerSize + markerSpacing), 1);
            // Comments are asked for in order from the first, so a hook that works with a budget
            // spends it on the top ones.
            const int height = measures.commentHeight ? measures.commentHeight(i, textWidth)
                                                      : MomentCellText::commentHeight(comment, textWidth);
            CommentRow row;
            row.rect = QRect(left, y, columnWidth, height + 2 * panelPadding);
            row.text = QRect(left + panelPadding, y + panelPadding, textWidth, height);
            if (!comment.attested) {
                // Beside the first line of the text.
                const int firstLine = fonts.calloutHeight;
                row.marker = QRect(row.text.right() + 1 + markerSpacing, row.text.top() + (firstLine - markerSize) / 2,
                                   markerSize, markerSize);
            }
            layout.commentRows.append(row);
            // Rows follow each other without a gap, each bringing its own padding above and below
            // the text.
            y += row.rect.height();
        }
        if (options.showsCommentBar) {
            const int height = MomentCommentBar::heightFor(inner, options.commentError);
            layout.commentBar = QRect(left + panelPadding, y + panelPadding, inner, height);
            y += height + 2 * panelPadding;
        }
        layout.panel = QRect(left, panelTop, columnWidth, y - panelTop);
    }
    // A short post still reaches below its avatar, so the avatar is not cut off.
    layout.height = std::max(y, layout.avatar.bottom() + 1) + verticalPadding;
    return layout;
}

} // namespace tessarin
