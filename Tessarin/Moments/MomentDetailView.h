#pragma once

#include "Tessarin/Model/MomentItem.h"
#include "Tessarin/Moments/MacMomentInteractionState.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QPointer>

#include <optional>

class QLabel;
class QStackedWidget;

namespace tessarin {

class AppModel;
class HoverScrollView;
class MomentsFeedList;

// One post by itself in a sheet: the post from the loaded feed, or a copy read from the local
// store when the feed does not hold it (kept current as the model's posts change); a loading
// indicator while that read runs, and a notice when the post was deleted or is not stored.
class MomentDetailView : public QDialog {
    Q_OBJECT
public:
    MomentDetailView(AppModel* model, QString postID, bool allowsOwnerDeletion, QWidget* parent = nullptr);
    ~MomentDetailView() override;

    QString postID() const { return m_postID; }
    // "post", "loading" or "unavailable"; "deleted" after this page deleted the post.
    QString shownState() const;
    MomentsFeedList* list() const { return m_list; }
    const MacMomentInteractionState& interaction() const { return m_interaction; }

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void refreshContent();
    void reloadCachedItem();
    QCoro::Task<void> runReload(quint64 request);
    QCoro::Task<bool> runDelete(QString postID);
    std::optional<MomentItem> resolvedItem() const;

    QPointer<AppModel> m_model;
    QString m_postID;
    MacMomentInteractionState m_interaction;
    std::optional<MomentItem> m_cachedItem;
    bool m_loadingCachedItem = true;
    std::optional<QString> m_deletedPostID;
    quint64 m_request = 0;
    QStackedWidget* m_stack;
    HoverScrollView* m_scroll;
    MomentsFeedList* m_list;
    QWidget* m_loading;
    QWidget* m_unavailable;
    QLabel* m_unavailableTitle;
    QLabel* m_unavailableMessage;
};

} // namespace tessarin
