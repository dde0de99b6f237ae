#pragma once

#include "Tessarin/Model/MomentItem.h"
#include "Tessarin/Moments/MacMomentInteractionState.h"
#include "Tessarin/Moments/MomentCell.h"
#include "Tessarin/Moments/MomentFeedScrollRequest.h"

#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QToolButton;
class QVariantAnimation;
class QVBoxLayout;

namespace tessarin {

class AppModel;
class CompactBackButton;
class HoverScrollView;
class LocalImageThumbnailLoader;
class MomentActivityPopover;
class MomentsCoverHeader;
class MomentsFeedList;
class ProfileAvatarStore;
class Spinner;

// The moments feed page: the cover header, the posts newest first, and a footer that asks for
// older posts. It holds view state only (which older page was asked for, the page's open menu
// and comment input); the host passes the posts and turns every action into a model call.
class MomentsView : public QWidget {
    Q_OBJECT
public:
    static constexpr int topBarHeight = 52;
    static constexpr int coverHeight = 255;

    struct Actions {
        std::function<void()> onRefresh;
        // The post buttons: the host opens the composer.
        std::function<void()> onCompose;
        // The cover without a picture, or "换封面": the host picks, frames and saves a cover.
        std::function<void()> onChooseCover;
        std::function<void()> onLoadMore;
        // Absent: no back button.
        std::function<void()> onBack;
        // Absent: the cells offer no detail link.
        std::function<void(QString postID)> onOpenDetail;
        // A row of the activity popover was chosen; the popover has closed.
        std::function<void(PostID postID)> onOpenActivity;
        // The post of the activity scroll request has come on screen.
        std::function<void(MomentFeedScrollRequest request)> onActivityLocated;
        MomentCellActions cell;
    };

    // The oldest loaded post: the next older page starts after it.
    struct PageCursor {
        QDateTime createdAt;
        QString id;
        friend bool operator==(const PageCursor&, const PageCursor&) = default;
    };

    // `thumbnails` decodes the posts' pictures; `avatarStore` holds the users' avatars.
    MomentsView(AppModel* model, LocalImageThumbnailLoader* thumbnails, ProfileAvatarStore* avatarStore,
                QWidget* parent = nullptr);
    ~MomentsView() override;

    void setActions(Actions actions);
    // Absent: no back button.
    void setBackAction(std::function<void()> onBack);
    void setItems(const QList<MomentItem>& items);
    void setLoading(bool loading);
    void setProfile(const QString& name, std::optional<UserID> userID);
    // A null image: the default cover. A new cover arrives collapsed.
    void setCoverImage(const QImage& image);
    // A click on the cover: a custom one expands or collapses, the default one asks for a cover.
    void toggleCover();
    bool coverExpanded() const { return m_coverExpanded; }
    // 255 points, or expanded the larger of that and 0.82 of the page's height.
    static int coverHeightFor(bool expanded, int pageHeight);
    int currentCoverHeight() const { return coverHeightFor(m_coverExpanded, height()); }
    MomentsCoverHeader* coverHeader() const { return m_header; }
    bool headerButtonsVisible() const { return m_headerButtonsVisible; }
    QWidget* topBar() const { return m_topBar; }
    // The composer opened or closed.
    void setComposing(bool composing);
    // Each call brings the page back to its top and lets paging start afresh.
    void refreshToTop();
    // The activity button's dot and label.
    void setUnreadActivityCount(int count);
    // While the host locates a chosen interaction the activity button rests.
    void setLocatingActivity(bool locating);
    // Opens the activity popover under its button.
    void showActivity();
    // Brings a post's row under the top bar; false when the page does not list it.
    bool scrollToPost(const QString& postID);
    // Scrolls to the request's post and reports it through onActivityLocated once the top of its
    // row is on screen. A request for a post the page does not list is dropped; a refresh to the
    // top drops a pending one.
    void setActivityScrollRequest(const MomentFeedScrollRequest& request);
    const std::optional<MomentFeedScrollRequest>& activityScrollRequest() const { return m_activityRequest; }

    // Newest first; equal times by id, larger first.
    static QList<MomentItem> displayOrder(QList<MomentItem> items);
    static std::optional<PageCursor> pageCursor(const QList<MomentItem>& items);
    static double mediaContentWidth(double pageWidth);

    // Asks for the next older page; without `force` a page already asked for is not asked again.
    void loadMore(bool force);
    void closeInteraction();

    const MacMomentInteractionState& interaction() const { return m_interaction; }
    const std::optional<PageCursor>& requestedPage() const { return m_requestedPage; }
    MomentsFeedList* list() const { return m_list; }
    HoverScrollView* scrollView() const { return m_scroll; }
    QPushButton* loadMoreButton() const { return m_loadMore; }
    QPushButton* emptyPublishButton() const { return m_emptyPublish; }
    QToolButton* refreshButton() const { return m_refresh; }
    QToolButton* publishButton() const { return m_publish; }
    QToolButton* activityButton() const { return m_activity; }
    MomentActivityPopover* activityPopover() const;
    CompactBackButton* backButton() const { return m_back; }
    // What the page shows below the header: "empty", "loading", or "posts".
    QString contentState() const;
    bool showsLoadingFooter() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void reportActivityInView();
    void updateStates();
    void updateTopBar();
    void layoutTopBar();
    void setCoverExpanded(bool expanded);
    void updateCoverHeight(bool animated);
    void updateHeaderButtons();
    bool canChangeCover() const;

    QPointer<AppModel> m_model;
    LocalImageThumbnailLoader* m_thumbnails;
    ProfileAvatarStore* m_avatarStore;
    MacMomentInteractionState m_interaction;
    Actions m_actions;
    QList<MomentItem> m_items;
    bool m_loading = false;
    bool m_composing = false;
    std::optional<PageCursor> m_requestedPage;
    bool m_headerButtonsVisible = true;
    bool m_coverExpanded = false;
    std::optional<UserID> m_profileUserID;
    QVariantAnimation* m_coverAnimation;
    quint64 m_topRequest = 0;
    std::optional<MomentFeedScrollRequest> m_activityRequest;

    HoverScrollView* m_scroll;
    MomentsCoverHeader* m_header;
    QWidget* m_emptyState;
    QPushButton* m_emptyPublish;
    QWidget* m_loadingState;
    MomentsFeedList* m_list;
    QPushButton* m_loadMore;
    QWidget* m_loadingFooter;
    QWidget* m_topBar;
    CompactBackButton* m_back;
    QLabel* m_title;
    QToolButton* m_refresh;
    QToolButton* m_publish;
    QToolButton* m_activity;
    QPointer<MomentActivityPopover> m_activityPopover;
    int m_unreadActivityCount = 0;
    bool m_locatingActivity = false;
};

} // namespace tessarin
