#pragma once

#include "Tessarin/Model/MomentItem.h"
#include "Tessarin/Moments/MomentCell.h"
#include "Tessarin/Moments/MomentCommentBar.h"
#include "Tessarin/Moments/MomentLinkActions.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QScrollArea;

namespace tessarin {

class AppModel;
class ConversationAvatarSource;
class EmojiListStore;
class MomentImageCache;
class MomentInteractionDismissal;
struct MacMomentInteractionState;

// The posts of a moments page as painted rows, one cell per post, centred and at most 760
// points wide. Only the rows in the exposed area are drawn, and only their pictures are waited
// for; the open comment input is the one widget laid over a row, made afresh for every opening.
class MomentsFeedList : public QWidget {
    Q_OBJECT
public:
    static constexpr int maximumCellWidth = 760;

    MomentsFeedList(AppModel* model, MacMomentInteractionState* interaction, QWidget* parent = nullptr);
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
    MomentCommentBar* commentBar() const { return m_commentBar; }
    MomentInteractionDismissal* dismissal() const { return m_dismissal; }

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
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool event(QEvent* event) override;

private:
    static constexpr int revealMargin = 12;
    struct Row {
        QString postID;
        QRect rect;
    };
    void relayout();
    // Pictures of posts that left the view stop loading.
    void keepLoadingShownPictures();
    std::optional<Row> rowAt(QPoint point) const;
    MomentCell* makeCell();
    void applyActions(MomentCell* cell);
    void updateCommentBar();
    void revealCommentBar();
    void updateDismissal();
    std::optional<QRect> openArea() const;
    // A comment drawn at a guessed height may be measured taller or shorter: what lies on screen
    // below it keeps its place, so scrolling up into a post's long comments does not jump.
    void holdCommentAnchor(const QString& postID);
    void keepCommentAnchor();
    QScrollArea* scrollArea() const;

    QPointer<AppModel> m_model;
    MacMomentInteractionState* m_interaction;
    ConversationAvatarSource* m_avatars;
    MomentImageCache* m_images;
    MomentInteractionDismissal* m_dismissal;
    EmojiListStore* m_emojiLists;
    QPointer<MomentCommentBar> m_commentBar;
    QUuid m_commentBarPresentation;
    QHash<QString, MomentCell*> m_cells;
    QStringList m_order;
    QList<Row> m_rows;
    int m_height = 0;
    MomentCellActions m_actions;
    std::function<void(QString)> m_openDetail;
    double m_mediaContentWidth = 400;
    bool m_allowsOwnerDeletion = false;
    std::optional<QString> m_pressedPost;
    std::optional<QString> m_hoveredPost;
    struct CommentAnchor {
        QString postID;
        qsizetype comment = 0;
        int top = 0; // in this widget
    };
    std::optional<CommentAnchor> m_commentAnchor;
};

} // namespace tessarin
