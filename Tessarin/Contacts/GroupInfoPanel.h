#pragma once

#include "TessarinStorage/ChatStore/Records/ContactRecord.h"
#include "TessarinStorage/ChatStore/Records/GroupMemberRecord.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QMessageBox;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace tessarin {

class AppIconView;
class ConversationAvatarSource;
class GroupMemberGrid;
class ProfileAvatarStore;

// The details of one group and its management: the chain warning, the member grid with adding
// and removing, the name with renaming in place, the owner and leaving. It shows only what the
// host hands in and hands every operation back to the host; the host rebuilds it with new inputs.
class GroupInfoPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int panelWidth = 360;
    static constexpr int panelHeight = 580;

    struct Member {
        std::optional<ContactRecord> contact;
        GroupMemberRecord member;
    };
    struct Inputs {
        QString title;
        std::vector<Member> members;
        qint64 epoch = 0;
        bool isAdmin = false;
        UserID myUserID;
        std::optional<UserID> creatorUserID;
        bool chainIsHealthy = true;
    };
    struct Callbacks {
        std::function<void(const QString&)> onRename;
        std::function<void()> onAddMembers;
        std::function<void(const UserID&)> onRemove;
        std::function<void(const UserID&, bool)> onToggleAdmin; // accepted, never called
        std::function<void()> onLeave;
    };

    // `avatarStore` holds the members' pictures; none: the defaults of the names show.
    GroupInfoPanel(ProfileAvatarStore* avatarStore, Inputs inputs, Callbacks callbacks, bool compact,
                   QWidget* parent = nullptr);

    // New inputs from the host; the panel's own state stays.
    void setInputs(Inputs inputs);
    const Inputs& inputs() const { return m_inputs; }

    bool isActiveMember() const;
    bool isSelfCreator() const;
    bool hasRemovableMembers() const;
    bool canRemove(const UserID& user) const;
    static QString memberDisplayName(const Member& member);
    QString creatorDisplayName() const;

    // Renaming.
    void startEditingTitle();
    void commitTitle();
    void cancelEditingTitle();
    bool isEditingTitle() const { return m_editingTitle; }
    bool saveAllowed() const;
    // Removal mode and the two confirmations.
    void setRemovingMembers(bool removing);
    bool isRemovingMembers() const { return m_removingMembers; }
    void chooseMember(const UserID& user);
    void confirmRemove();
    void requestLeave();
    void confirmLeave();
    QMessageBox* removeConfirmation() const;
    QMessageBox* leaveConfirmation() const;
    std::optional<UserID> selectedMember() const { return m_selectedMember; }

    // Parts, for tests and the tour.
    QWidget* header() const { return m_header; }
    QWidget* chainWarning() const { return m_warning; }
    GroupMemberGrid* grid() const { return m_grid; }
    QLabel* membersTitle() const { return m_membersTitle; }
    QPushButton* removalDoneButton() const { return m_removalDone; }
    QLineEdit* titleEditor() const { return m_editor; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* renameButton() const { return m_renameButton; }
    QLabel* plainTitle() const { return m_plainTitle; }
    QLabel* ownerLabel() const { return m_owner; }
    QLabel* notMemberLabel() const { return m_notMember; }
    QLabel* creatorNote() const { return m_creatorNote; }
    QPushButton* leaveButton() const { return m_leave; }
    QWidget* leaveSection() const { return m_leaveSection; }

signals:
    // "完成" or Escape in the full layout: the host closes the sheet.
    void dismissRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void followAppearance();
    void refresh();
    void rebuildGrid();
    void closeRemoveConfirmation();
    const Member* memberEntry(const UserID& user) const;

    Inputs m_inputs;
    Callbacks m_callbacks;
    bool m_compact;
    bool m_editingTitle = false;
    bool m_removingMembers = false;
    std::optional<UserID> m_selectedMember;
    ConversationAvatarSource* m_avatars;
    QWidget* m_header = nullptr;
    QWidget* m_warning;
    QLabel* m_membersTitle;
    QPushButton* m_removalDone;
    AppIconView* m_renameChevron;
    GroupMemberGrid* m_grid;
    QStackedWidget* m_titleStack;
    QWidget* m_editorBox;
    QLineEdit* m_editor;
    QPushButton* m_save;
    QPushButton* m_renameButton;
    QLabel* m_renameTitle;
    QLabel* m_plainTitle;
    QLabel* m_owner;
    QLabel* m_notMember;
    QWidget* m_leaveSection;
    QLabel* m_creatorNote;
    QPushButton* m_leave;
    QPointer<QMessageBox> m_removeConfirmation;
    QPointer<QMessageBox> m_leaveConfirmation;
};

} // namespace tessarin
