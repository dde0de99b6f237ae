#pragma once

#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/ShapedLineCache.h"
#include "Tessarin/Model/MomentItem.h"
#include "Tessarin/Moments/MomentCellActions.h"
#include "Tessarin/Moments/MomentCellLayout.h"
#include "Tessarin/Moments/MomentMediaCards.h"

#include <QObject>
#include <QPointer>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QPainter;
class QTextLayout;
class QTimer;
class QWidget;

namespace tessarin {

class AppModel;
class ConversationAvatarSource;
class MomentCellEstimator;
class MomentCellController;
class MomentImageCache;
struct MacMomentInteractionState;

namespace MomentCellText {
class CommentHeightGuess;
struct CommentColors;
} // namespace MomentCellText

// One post of a moments page, drawn into the page's list and answering its clicks: the author,
// the text and signature state, the media, the time with the owner's delete and the like and
// comment menu, the likes and comments. It keeps only presentation state; the page's shared
// interaction state says which menu and comment input are open.
class MomentCell : public QObject {
    Q_OBJECT
public:
    enum class Target {
        none, header, image, failedImage, video, link, deleteButton, detailButton, moreButton, likeButton,
        commentButton, panel, comment, commentMarker
    };
    struct Hit {
        Target target = Target::none;
        int index = -1; // the grid cell for images, the comment for comments
    };

    MomentCell(AppModel* model, MacMomentInteractionState* interaction, QWidget* host, QObject* parent = nullptr);
    ~MomentCell() override;

    const MomentItem& item() const { return m_item; }
    void setItem(MomentItem item);
    // What the cell does when used: its actions, menus, dialogs and their states.
    MomentCellController* controller() const { return m_controller; }
    void setActions(MomentCellActions actions);
    void setAllowsOwnerDeletion(bool allows);
    void setMediaContentWidth(double width) { m_mediaContentWidth = width; }
    void setImageSources(ConversationAvatarSource* avatars, MomentImageCache* images);
    // Where the cell lies on the screen, for the popover under it.
    void setScreenBounds(std::function<QRect()> bounds);

    // The layout at a width for the current item and state.
    MomentCellLayout layout(int width) const;
    // About the height of that layout, without laying out its texts.
    int estimatedHeight(int width, const MomentCellEstimator& estimator) const;
    void paint(QPainter& painter, int width) const;
    Hit hitTest(QPoint point, int width) const;
    // A left click at a point of the cell.
    void click(QPoint point, int width);
    void setHovered(Target target);
    QString toolTip(Target target) const;
    // What assistive technology reads for the video tile, the link card and the unconfirmed-source
    // mark; `imageTile` for the grid cell at that index.
    QString accessibleName(Target target) const;
    QString imageTileAccessibleName(int index, int width) const;

    bool showsDeleteControl() const;
    bool menuOpen() const;
    bool showsPanel() const;
    bool showsCommentBar() const;
    QString headerHint() const;
    // A comment row's accessibility hint.
    static QString commentHint(const MomentCommentItem& comment);
    // How many characters of comments the cell has laid out, to measure or to draw them.
    qsizetype laidOutCommentCharacters() const { return m_laidOutCommentCharacters; }

signals:
    // The cell must be drawn (and maybe measured) again.
    void changed();
    // The page's interaction state was written.
    void interactionChanged();
    // Comments drawn at guessed heights were measured: `changed` follows with the rows moved.
    void remeasuring();

private:
    MomentCellLayout::Options layoutOptions(int width) const;

    MacMomentInteractionState* m_interaction;
    QPointer<QWidget> m_host;
    QPointer<ConversationAvatarSource> m_avatars;
    QPointer<MomentImageCache> m_images;
    MomentItem m_item;
    MomentCellController* m_controller;
    double m_mediaContentWidth = 400;
    Target m_hovered = Target::none;
    // The last layout with what it was made from: a paint, a hit test and a size query of the
    // same post in the same state lay its texts out once.
    mutable std::optional<std::pair<MomentCellLayout::Options, MomentCellLayout>> m_lastLayout;
    // The post's text, the likes and the deletion error as the layout measured them, drawn from
    // the same lines: laying a post of 10,000 letters out again for the paint cost as much as
    // measuring it.
    struct LaidOutText {
        QString text;
        int width = 0;
        std::unique_ptr<QTextLayout> lines;
    };
    mutable std::array<std::optional<LaidOutText>, 3> m_laidOutTexts;
    const QTextLayout& laidOutText(MomentCellLayout::Text kind, const QString& text, int width) const;
    // Comments laid out in lines, at the width they were laid out, and their heights. A post may
    // carry thousands of comments of 10,000 characters: a layout measures only what it can
    // afford and guesses the rest, and a paint measures the comments it draws. The lines are
    // laid out in the colours of the appearance they were measured in, and drawn in it.
    struct MeasuredComment {
        int width = 0;
        int height = 0;
        Appearance appearance;
        std::unique_ptr<QTextLayout> lines;
    };
    mutable std::vector<std::optional<MeasuredComment>> m_measuredComments;
    mutable qsizetype m_laidOutCommentCharacters = 0;
    // A paint measured a comment whose height was a guess: the next layout takes the measure.
    mutable bool m_remeasure = false;
    QTimer* m_remeasureTimer;
    int measuredCommentHeight(qsizetype index, int textWidth, qsizetype& budget,
                              std::optional<MomentCellText::CommentHeightGuess>& guess) const;
    // The author's name, elided and shaped for the next paints.
    mutable ShapedLineCache m_name{2};
    mutable MomentLinkCard::Texts m_linkTexts;
    // `token`'s colour for a text of the post in `appearance`.
    QColor postColor(const ColorToken& token, Appearance appearance) const;
    // The comment at `index` laid out at `width` in the appearance's colours, and its height.
    MeasuredComment measuredComment(qsizetype index, int width, Appearance appearance) const;
    // The comment at `index` laid out in its row: as measured, or measured now.
    const QTextLayout& drawnComment(qsizetype index, const MomentCellLayout::CommentRow& row,
                                    Appearance appearance) const;
};

} // namespace tessarin
