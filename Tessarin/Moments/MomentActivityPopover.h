#pragma once

#include "TessarinCore/Identifiers/TypedID.h"

#include <QPointer>
#include <QFrame>

#include <functional>

class QLabel;
class QScrollArea;

namespace tessarin {

class AppModel;
class LocalImageThumbnailLoader;
class MomentActivityList;
class ProfileAvatarStore;

// The interactions on the user's own posts in a popover: a title, then the model's list of
// likes and comments, or a notice when there are none. Being shown marks them all read; the
// host decides what a chosen row leads to and closes the popover.
class MomentActivityPopover : public QFrame {
    Q_OBJECT
public:
    static constexpr int popoverWidth = 360;
    static constexpr int popoverHeight = 460;

    MomentActivityPopover(AppModel* model, LocalImageThumbnailLoader* thumbnails, ProfileAvatarStore* avatarStore,
                          std::function<void(PostID)> onSelect, QWidget* parent = nullptr);

    bool showsEmptyNotice() const;
    MomentActivityList* list() const { return m_list; }
    QLabel* emptyNotice() const { return m_empty; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    QPointer<AppModel> m_model;
    std::function<void(PostID)> m_onSelect;
    QLabel* m_empty;
    QScrollArea* m_scroll;
    MomentActivityList* m_list;
};

} // namespace tessarin
