#pragma once

#include "Tessarin/Design/MomentLinkActions.h"
#include "Tessarin/Model/MomentItem.h"
#include "Tessarin/Moments/MomentCell.h"
#include "Tessarin/Moments/MomentCommentBar.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

class QScrollArea;

namespace tessarin {

class AppModel;
class ConversationAvatarSource;
class LocalImageThumbnailLoader;
class MomentImageCache;
class MomentInteractionDismissal;
class MomentsFeedInteractionOverlay;
struct MacMomentInteractionState;
class ProfileAvatarStore;

// The posts of a moments page as painted rows, one cell per post, centred and at most 760
// points wide. Only the rows in the exposed area are drawn, and only their pictures are waited
// for; the open comment input is the one widget laid over a row, made afresh for every opening.
// In a scroll area only the rows in view and a margin around it are laid out; the others take a
// height estimated from their texts' lengths until they come near the view, and the first row
// laid out in view keeps its place on screen as the rows around it take their real heights.
class MomentsFeedList : public QWidget {
    Q_OBJECT
public:
    static constexpr int maximumCellWidth = 760;

    // `avatarStore` holds the authors' and commenters' avatars; none: the defaults show.
    MomentsFeedList(AppModel* model, MacMomentInteractionState* interaction, LocalImageThumbnailLoader* thumbnails,
                    ProfileAvatarStore* avatarStore, QWidget* parent = nullptr);
    ~MomentsFeedList() override;

    // The posts in display order.
    void setItems(const QList<MomentItem>& items);
    // The actions every cell gets; `openDetail` binds the detail action to each post when set.
    void setActions(MomentCellActions actions, std::function<void(QString postID)> openDetail);
    // Replaces only where the cells' links go.
    void setLinkActions(const MomentLinkActions& links);
    void setMediaContentWidth(double width);
    // Whether the cells offer deleting the user's own posts.
    void setAllowsOwnerDeletion(bool allows);

    MomentCell* cell(const QString& postID) const { return m_cells.value(postID); }
    QStringList postIDs() const { return m_order; }
    // A row's rectangle in this widget; empty for a post that is not listed.
    QRect rowRect(const QString& postID) const;
    // Whether the row's height is its cell's laid-out height at the row's width, not an estimate.
    bool isRowLaidOut(const QString& postID) const;
    MomentCommentBar* commentBar() const;
    MomentInteractionDismissal* dismissal() const;

    // The interaction state changed from outside (the page closed it): draw and lay out again.
    void interactionChanged();

    QSize sizeHint() const override;

signals:
    // A cell wrote the interaction state.
    void cellInteractionChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool event(QEvent* event) override;

private:
    static constexpr int revealMargin = 12;
    // How far above and below the view rows are laid out before they come into it.
    static constexpr int layoutMargin = 240;
    struct Row {
        QString postID;
        QRect rect;
        bool laidOut = false;
    };
    // What is read, kept in its place in the view: a row's top, or one of its comments' tops.
    struct ViewAnchor {
        QString postID;
        qsizetype comment = -1;
        int offset = 0; // from the top of the view
    };
    void relayout();
    // Gives every row a height, laid out where it is near the view and estimated elsewhere.
    void placeRows();
    // Lays out the rows that came near the view; the anchor, or else the first row laid out in
    // view, stays where it was on screen.
    // True when a row changed its height.
    bool layOutRowsNearView(std::optional<ViewAnchor> anchor);
    void layOutRowsNearViewNow();
    // Moves the rows under one another from `first` on, and sizes the list to hold them.
    void stackRows(qsizetype first);
    // The scroll area's view in this widget's coordinates; none outside a scroll area.
    std::optional<QRect> viewRect() const;
    std::optional<ViewAnchor> rowAnchor() const;
    std::optional<int> anchorTop(const ViewAnchor& anchor) const;
    // The post's row was shaped anew: laid out again at once where it was laid out before.
    void markChanged(const QString& postID);
    // Pictures of posts that left the view stop loading.
    void keepLoadingShownPictures();
    std::optional<Row> rowAt(QPoint point) const;
    MomentCell* makeCell();
    void applyActions(MomentCell* cell);
    void revealCommentBar();
    // A comment drawn at a guessed height may be measured taller or shorter: what lies on screen
    // below it keeps its place, so scrolling up into a post's long comments does not jump.
    void holdCommentAnchor(const QString& postID);
    QScrollArea* scrollArea() const;

    QPointer<AppModel> m_model;
    MacMomentInteractionState* m_interaction;
    ConversationAvatarSource* m_avatars;
    MomentImageCache* m_images;
    MomentsFeedInteractionOverlay* m_overlay;
    QHash<QString, MomentCell*> m_cells;
    QStringList m_order;
    QList<Row> m_rows;
    // Rows shaped anew since they were placed, and whether all are (a new width or media width).
    QSet<QString> m_changed;
    bool m_allChanged = false;
    // The posts the interaction state opened a menu or an input on, when last looked at.
    QStringList m_interactionPosts;
    bool m_placing = false;
    bool m_placeAgain = false;
    // The last change of the posts added or removed some: the scroll offset stays, not a post.
    bool m_postsReplaced = false;
    QPointer<QWidget> m_watchedViewport;
    int m_height = 0;
    MomentCellActions m_actions;
    std::function<void(QString)> m_openDetail;
    double m_mediaContentWidth = 400;
    bool m_allowsOwnerDeletion = false;
    std::optional<QString> m_pressedPost;
    std::optional<QString> m_hoveredPost;
    std::optional<ViewAnchor> m_commentAnchor;
};

} // namespace tessarin
