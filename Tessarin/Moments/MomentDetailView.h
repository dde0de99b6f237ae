#pragma once

#include "Tessarin/Design/MomentLinkActions.h"
#include "Tessarin/Model/MomentItem.h"
#include "Tessarin/Moments/MacMomentInteractionState.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QDialog;
class QStackedWidget;

namespace tessarin {

class AppModel;
class ContentUnavailableView;
class HoverScrollView;
class LocalImageThumbnailLoader;
class MomentsFeedList;
class ProfileAvatarStore;

// One post by itself: the post from the loaded feed, or a copy read from the local store (read
// again whenever the feed, the interaction notices or the page's own actions may have changed
// it); a loading indicator while that read runs, and a notice when the post was deleted or is
// not stored. The page lives in a window that its "关闭" closes; with a back action it stands
// inside another screen and its leading button goes back instead.
class MomentDetailView : public QWidget {
    Q_OBJECT
public:
    MomentDetailView(AppModel* model, QString postID, bool allowsOwnerDeletion, LocalImageThumbnailLoader* thumbnails,
                     ProfileAvatarStore* avatarStore, std::function<void()> onBack = {}, QWidget* parent = nullptr);
    ~MomentDetailView() override;

    // The page alone in a sheet over `parent`, which deletes itself once closed.
    static MomentDetailView* presentSheet(AppModel* model, QString postID, bool allowsOwnerDeletion,
                                          LocalImageThumbnailLoader* thumbnails, ProfileAvatarStore* avatarStore,
                                          QWidget* parent);

    // Where the post's link goes; until set, its link card does nothing.
    void setLinkActions(const MomentLinkActions& links);

    QString postID() const { return m_postID; }
    // "post", "loading" or "unavailable"; "deleted" after this page deleted the post.
    QString shownState() const;
    MomentsFeedList* list() const { return m_list; }
    const MacMomentInteractionState& interaction() const { return m_interaction; }
    // "返回" with a back action, else "关闭".
    QAbstractButton* leadingButton() const { return m_leading; }
    // The trailing "关闭"; null without a back action.
    QAbstractButton* closeButton() const { return m_close; }
    // Raised by the page's own actions on the post; each raise reads the post again.
    quint64 cacheRevision() const { return m_cacheRevision; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void dismiss();
    void closeInteraction();
    void refreshContent();
    void reloadCachedItem();
    void raiseRevision();
    QCoro::Task<void> runRefresh();
    QCoro::Task<void> runReload(quint64 request);
    QCoro::Task<void> runLike(QString postID, bool liked);
    QCoro::Task<bool> runComment(QString postID, QString text, std::optional<QString> replyTo);
    QCoro::Task<bool> runDelete(QString postID);
    QCoro::Task<void> runOpenMedia(QString postID, QUrl url);
    std::optional<MomentItem> resolvedItem() const;

    QPointer<AppModel> m_model;
    QString m_postID;
    std::function<void()> m_onBack;
    MacMomentInteractionState m_interaction;
    std::optional<MomentItem> m_cachedItem;
    bool m_loadingCachedItem = true;
    std::optional<QString> m_deletedPostID;
    quint64 m_cacheRevision = 0;
    quint64 m_request = 0;
    bool m_refreshed = false;
    QAbstractButton* m_leading;
    QAbstractButton* m_close = nullptr;
    QStackedWidget* m_stack;
    HoverScrollView* m_scroll;
    MomentsFeedList* m_list = nullptr;
    QWidget* m_loading;
    ContentUnavailableView* m_deleted;
    ContentUnavailableView* m_unavailable;
};

} // namespace tessarin
