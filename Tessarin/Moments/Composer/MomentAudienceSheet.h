#pragma once

#include "Tessarin/Moments/Composer/MomentAudienceSelection.h"

#include <QDialog>
#include <QPointer>

#include <functional>
#include <optional>

class QAbstractButton;
class QPushButton;

namespace tessarin {

class AppModel;
class MomentAudienceFriendsSheet;
class ProfileAvatarStore;

// "谁可以看": picks who may see the new post. It edits a working copy and hands it back only on
// "确定"; it never closes itself. "谁可以看" and "不给谁看" open the friend chooser over it.
class MomentAudienceSheet : public QDialog {
    Q_OBJECT
public:
    static constexpr int sheetWidth = 360;

    // `avatarStore` holds the friends' pictures; none: the defaults show.
    MomentAudienceSheet(AppModel* model, ProfileAvatarStore* avatarStore, MomentAudienceSelection initial,
                        std::function<void()> onCancel, std::function<void(const MomentAudienceSelection&)> onConfirm,
                        QWidget* parent = nullptr);
    ~MomentAudienceSheet() override;

    const MomentAudienceSelection& selection() const { return m_selection; }
    // A tap on a mode's row: everyone and only me are taken at once, the other two open the
    // friend chooser first.
    void choose(MomentAudienceMode mode);
    // Everyone and only me always; the other two when their set holds at least one contact.
    bool canConfirm() const;
    const std::optional<MomentAudienceMode>& choosingFriends() const { return m_choosingFriends; }
    MomentAudienceFriendsSheet* friendsSheet() const;
    void cancelFriends();
    void confirmFriends(const QSet<UserID>& chosen);
    QAbstractButton* row(MomentAudienceMode mode) const;
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* confirmButton() const { return m_confirm; }
    void dismiss();

protected:
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    class ModeRow;
    void refresh();
    void presentFriendsSheet();

    QPointer<AppModel> m_model;
    ProfileAvatarStore* m_avatarStore;
    MomentAudienceSelection m_selection;
    std::optional<MomentAudienceMode> m_choosingFriends;
    QPointer<MomentAudienceFriendsSheet> m_friendsSheet;
    std::function<void()> m_onCancel;
    std::function<void(const MomentAudienceSelection&)> m_onConfirm;
    QList<ModeRow*> m_rows;
    QPushButton* m_cancel;
    QPushButton* m_confirm;
    bool m_dismissing = false;
};

} // namespace tessarin
