#pragma once

#include "Tessarin/Moments/MomentImageGridEntry.h"

#include <QFont>
#include <QList>
#include <QRect>
#include <QString>

#include <functional>
#include <optional>

namespace tessarin {

struct MomentItem;

// Where every part of one post cell lies at a width, in the cell's own coordinates. Built from
// the item and the few flags that change the cell's shape; painting and hit testing share it.
struct MomentCellLayout {
    struct Options {
        int width = 0;
        double mediaContentWidth = 400;
        bool showsDelete = false;
        bool showsDetail = false;
        bool showsMenu = false;
        bool showsPanel = false;
        bool showsCommentBar = false;
        // The last send failure of the open input, shown at its top.
        std::optional<QString> commentError;
        std::optional<QString> deletionError;
        // The time label as shown: a weekday name can be wider than a date.
        QString time;

        bool operator==(const Options&) const = default;
    };
    struct GridCell {
        MomentImageGridEntry entry;
        QRect rect;
    };

    static constexpr int horizontalPadding = 24;
    static constexpr int verticalPadding = 16;
    static constexpr int avatarSize = 40;
    static constexpr int avatarSpacing = 12;
    static constexpr int columnSpacing = 12;
    static constexpr int rowHeight = 28;
    static constexpr int menuHeight = 38;
    static constexpr int menuTrailingInset = 44;
    static constexpr int menuMaximumWidth = 190;
    static constexpr int moreButtonWidth = 36;
    static constexpr int panelPadding = 6;
    static constexpr int likesIconSize = 15;
    static constexpr int likesIconSpacing = 8;
    static constexpr int markerSize = 11;
    static constexpr int markerSpacing = 4;

    QRect avatar;
    QRect header; // the clickable name and text block
    QRect name;
    std::optional<QRect> signatureLabel;
    std::optional<QRect> text;
    QList<GridCell> grid;
    std::optional<QRect> video;
    std::optional<QRect> link;
    QRect actionsRow;
    QRect time;
    std::optional<QRect> deleteButton;
    std::optional<QRect> detailButton;
    QRect moreButton;
    std::optional<QRect> menu;
    std::optional<QRect> likeButton;
    std::optional<QRect> commentButton;
    std::optional<QRect> deletionError;
    std::optional<QRect> panel;
    // The likes line's whole row and the names' box inside it.
    std::optional<QRect> likesRow;
    std::optional<QRect> likesLine;
    // The line under the likes when comments follow.
    std::optional<QRect> likesDivider;
    struct CommentRow {
        QRect rect;  // the whole clickable row
        QRect text;  // the comment line inside it
        std::optional<QRect> marker; // the unconfirmed-source mark
    };
    QList<CommentRow> commentRows;
    // The comment input, its error line included.
    std::optional<QRect> commentBar;
    int height = 0;

    // The height of the comment at `index` laid out `textWidth` wide.
    using CommentHeight = std::function<int(qsizetype index, int textWidth)>;
    // The height of a text of the cell in its font laid out `width` wide.
    using TextHeight = std::function<int(const QString& text, const QFont& font, int width)>;
    // Without `commentHeight` every comment is laid out to measure it, without `textHeight` every
    // other text.
    static MomentCellLayout make(const MomentItem& item, const Options& options, const CommentHeight& commentHeight = {},
                                 const TextHeight& textHeight = {});
    // About the height `make` gives, from the texts' lengths without shaping them: a feed of
    // hundreds of posts lays out only the cells in view.
    static int estimatedHeight(const MomentItem& item, const Options& options);
    // The side of the image grid for that many cells and media width.
    static double imageGridWidth(qsizetype count, double contentWidth);
    // The menu's width in an actions row that wide.
    static int menuWidth(int rowWidth);
};

} // namespace tessarin
