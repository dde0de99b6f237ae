#pragma once

#include "Tessarin/Contacts/GroupInfoPanel.h"
#include "TessarinCore/Identifiers/TypedID.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QWidget;

namespace tessarin {

class AppModel;
struct ContactRecord;
class ProfileAvatarStore;

// What the information sidebar asks of the application beyond the model's plain reads: the
// two flag changes, the group state and its operations, and the contact card.
struct ChatInfoSidebarServices {
    // Stores the value the user chose (not the inverse of what is stored).
    std::function<QCoro::Task<void>(ConversationID, bool muted)> setConversationMuted;
    std::function<QCoro::Task<void>(ConversationID, bool pinned)> setConversationPinned;
    // The group panel's inputs for a group, or none while its state is not at hand.
    std::function<std::optional<GroupInfoPanel::Inputs>(ConversationID)> groupInfo;
    std::function<QCoro::Task<void>(ConversationID)> refreshGroupState;
    std::function<QCoro::Task<void>(ConversationID, QString name)> renameGroup;
    std::function<QCoro::Task<void>(ConversationID, UserID member)> removeGroupMember;
    std::function<QCoro::Task<void>(ConversationID, UserID member, bool isAdmin)> setGroupAdmin;
    std::function<QCoro::Task<void>(ConversationID)> leaveGroup;
    // The contact card shown in a popover for the peer of a direct chat.
    std::function<QWidget*(const ContactRecord&)> contactCard;

    // The services of the application model; the contact card's avatar from `avatarStore`.
    static ChatInfoSidebarServices forModel(AppModel* model, ProfileAvatarStore* avatarStore);
};

} // namespace tessarin
