#pragma once

#include "Tessarin/Design/CachedSectionView.h"
#include "Tessarin/Moments/MomentDetailView.h"
#include "Tessarin/Moments/MomentFeedScrollRequest.h"
#include "TessarinCore/Identifiers/TypedID.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace tessarin {

class ProfileAvatarStore;
class UIPerformanceMonitor;

class AppModel;
class DiscoverMomentsRow;
class LocalImageThumbnailLoader;
class MomentComposerFlow;
class MomentCoverFlow;
class MomentsView;
struct SectionState;

// The discover section: the entry column with the moments row beside the moments feed (one of
// the two in the compact layout). It keeps presentation state only and turns every action of
// the feed into a call on the application model.
class DiscoverView : public SectionContent {
    Q_OBJECT
public:
    // `monitor` times the page's loads; none: they are not timed.
    // `thumbnails` decodes the posts' pictures and the cover; `avatarStore` holds the users' avatars.
    DiscoverView(AppModel* model, const SectionState* state, UIPerformanceMonitor* monitor,
                 LocalImageThumbnailLoader* thumbnails, ProfileAvatarStore* avatarStore, QWidget* parent = nullptr);
    ~DiscoverView() override;

    void refresh() override;

    // The feed's post buttons: the file chooser for an empty draft, else the composer with the
    // draft as it was left; nothing while the draft's media are imported or it is published.
    void startComposing();
    // The feed's refresh and the moments row: the newest posts, then the feed's top.
    void refreshToLatest();
    // A post's image or video: the media viewer at that file.
    void openImage(const QUrl& url);
    // A post's detail sheet; its interaction notices count as read.
    void openDetail(const QString& postID);
    // An interaction chosen in the feed's activity popover: its post is brought into the feed
    // and into view, then its notices count as read. One at a time.
    void openActivity(const PostID& postID);
    bool locatingActivity() const { return m_locatingActivity; }

    MomentsView* feed() const { return m_feed; }
    QWidget* entryColumn() const { return m_entryColumn; }
    DiscoverMomentsRow* momentsRow() const { return m_momentsRow; }
    bool compactShowsEntry() const { return m_compactShowsEntry; }
    bool refreshingToLatest() const { return m_refreshingToLatest; }
    MomentComposerFlow* composer() const { return m_composer; }
    MomentCoverFlow* cover() const { return m_cover; }
    MomentDetailView* detail() const { return m_detail; }
    // Asked whenever a link card shows its tooltip; without it links count as going to the browser.
    void setUsesDefaultBrowser(std::function<bool()> uses) { m_usesDefaultBrowser = std::move(uses); }
    // The links of the feed and of its detail sheet: `linkActivated`, with the preference above.
    MomentLinkActions linkActions();

signals:
    // A post's link was opened.
    void linkActivated(const QUrl& url, const QString& postID);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updateLayout();
    void updateItems();
    void updateProfile();
    void updateReminder();
    QCoro::Task<void> runPageLoad(std::shared_ptr<bool> cancelled);
    QCoro::Task<void> runRefreshToLatest(std::shared_ptr<bool> cancelled);
    void loadMore();
    QCoro::Task<void> runLoadMore();
    QCoro::Task<void> markRead(QString postID);
    QCoro::Task<void> runLocateActivity(PostID postID);
    void activityLocated(const MomentFeedScrollRequest& request);
    QCoro::Task<void> acknowledgeReminder();

    QPointer<AppModel> m_model;
    QPointer<UIPerformanceMonitor> m_performanceMonitor;
    const SectionState* m_state;
    LocalImageThumbnailLoader* m_thumbnails;
    ProfileAvatarStore* m_avatarStore;
    QWidget* m_entryColumn;
    QWidget* m_divider;
    DiscoverMomentsRow* m_momentsRow;
    MomentsView* m_feed;
    MomentComposerFlow* m_composer;
    MomentCoverFlow* m_cover;
    QPointer<MomentDetailView> m_detail;
    bool m_compactShowsEntry = false;
    bool m_refreshingToLatest = false;
    bool m_locatingActivity = false;
    qint64 m_navigationReset = 0;
    std::shared_ptr<bool> m_pageLoadCancelled;
    std::shared_ptr<bool> m_refreshCancelled;
    std::function<bool()> m_usesDefaultBrowser;
};

} // namespace tessarin
