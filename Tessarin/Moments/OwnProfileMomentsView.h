#pragma once

#include "Tessarin/Design/MomentLinkActions.h"
#include "Tessarin/Model/MomentItem.h"
#include "Tessarin/Moments/MacMomentInteractionState.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QPointer>

#include <optional>

class QAbstractButton;
class QLabel;
class QPushButton;
class QStackedWidget;

namespace tessarin {

class AppModel;
class HoverScrollView;
class LocalImageThumbnailLoader;
class MomentDetailView;
class MomentsFeedList;
class ProfileAvatarStore;

// The "我的朋友圈" sheet: the user's own posts among the loaded feed, newest first, with the
// feed's post cell, a footer that asks for the next older feed page, and the detail page of a
// chosen post in place of the list, where the post can be deleted. The posts and every action
// belong to the model.
class OwnProfileMomentsView : public QDialog {
    Q_OBJECT
public:
    static constexpr int sheetWidth = 620;
    static constexpr int sheetHeight = 560;
    static constexpr double mediaContentWidth = 520;

    // `thumbnails` decodes the posts' pictures; `avatarStore` holds the users' avatars.
    OwnProfileMomentsView(AppModel* model, LocalImageThumbnailLoader* thumbnails, ProfileAvatarStore* avatarStore,
                          QWidget* parent = nullptr);
    ~OwnProfileMomentsView() override;

    // The user's posts of `items`, newest first; equal times keep their order.
    static QList<MomentItem> ownItems(const QList<MomentItem>& items);

    // Shows the detail page of a post in place of the list; none goes back to the list.
    void selectPost(std::optional<QString> postID);
    void refresh();
    void loadMore();
    void closeCommentInput();
    // Where the links of the list and of the detail page go; until set, link cards do nothing.
    void setLinkActions(MomentLinkActions links);

    const std::optional<QString>& selectedPostID() const { return m_selectedPostID; }
    const MacMomentInteractionState& interaction() const { return m_interaction; }
    MomentsFeedList* list() const { return m_list; }
    MomentDetailView* detail() const;
    HoverScrollView* scrollView() const { return m_scroll; }
    QAbstractButton* refreshButton() const { return m_refresh; }
    QAbstractButton* closeButton() const { return m_close; }
    // The text above the posts while there are none; hidden otherwise.
    QLabel* emptyLabel() const { return m_empty; }
    QPushButton* loadMoreButton() const { return m_loadMore; }
    QWidget* loadingFooter() const { return m_loadingFooter; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void updateList();
    QCoro::Task<void> runRefresh();
    QCoro::Task<void> runLoadMore();

    QPointer<AppModel> m_model;
    LocalImageThumbnailLoader* m_thumbnails;
    ProfileAvatarStore* m_avatarStore;
    MacMomentInteractionState m_interaction;
    std::optional<QString> m_selectedPostID;
    MomentLinkActions m_links;
    bool m_refreshedOnShow = false;
    QStackedWidget* m_pages = nullptr;
    QWidget* m_listPage = nullptr;
    QAbstractButton* m_refresh = nullptr;
    QAbstractButton* m_close = nullptr;
    HoverScrollView* m_scroll = nullptr;
    QLabel* m_empty = nullptr;
    MomentsFeedList* m_list = nullptr;
    QPushButton* m_loadMore = nullptr;
    QWidget* m_loadingFooter = nullptr;
    QPointer<MomentDetailView> m_detail;
};

} // namespace tessarin
