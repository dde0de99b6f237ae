#pragma once

#include "Tessarin/Moments/MomentImageGridEntry.h"

#include <QFontMetrics>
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

    // The texts of a cell besides its comments, each in its own font.
    enum class Text { body, likes, deletionError };
    // The font each of them is drawn in.
    static QFont textFont(Text kind);
    // What a layout measures of its fonts besides its texts: taken once, it serves many cells.
    struct FontMeasures {
        FontMeasures();
        int nameHeight;
        int captionHeight;
        int calloutHeight;
        QFontMetrics small;
        int shortestTimeWidth;
    };
    // How a layout measures: what is left empty is laid out (or asked of the fonts) to measure it.
    struct Measures {
        // The height of the comment at `index` laid out `textWidth` wide.
        std::function<int(qsizetype index, int textWidth)> commentHeight;
        // The height of a text laid out `width` wide.
        std::function<int(Text kind, const QString& text, int width)> textHeight;
        const FontMeasures* fonts = nullptr;
    };
    static MomentCellLayout make(const MomentItem& item, const Options& options, const Measures& measures);
    static MomentCellLayout make(const MomentItem& item, const Options& options) { return make(item, options, Measures()); }
    // The side of the image grid for that many cells and media width.
    static double imageGridWidth(qsizetype count, double contentWidth);
    // The menu's width in an actions row that wide.
    static int menuWidth(int rowWidth);
};

} // namespace tessarin
