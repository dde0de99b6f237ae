#pragma once

#include "Tessarin/Model/ContactSharedGroups.h"
#include "Tessarin/Model/ModelTask.h"
#include "TessarinCore/Identifiers/TypedID.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QStringList>

#include <functional>

namespace tessarin {

class AppModel;

// The operations the contact and group screens start, as one seam: production takes them from
// the model (forModel), tests hand in fakes.
struct ContactsServices {
    // Creates a group with that name and those members; the model selects it and shows its own banner.
    std::function<QCoro::Task<void>(QString name, QList<UserID> members)> createGroup;
    // Opens the direct chat with a contact; true when it is the selected conversation afterwards.
    std::function<QCoro::Task<bool>(UserID contact)> openChat;
    // The groups shared with a contact; throws when they cannot be read, and stops at the next
    // group once the task is cancelled.
    std::function<QCoro::Task<ContactSharedGroups>(UserID contact, TaskHandle task)> sharedGroups;
    // Stores the star of a contact; throws on failure.
    std::function<QCoro::Task<void>(bool starred, UserID contact)> setContactStarred;
    // Stores the remark and the tag pieces of a contact; throws on failure (the store's refusals included).
    std::function<QCoro::Task<void>(QString note, QStringList tags, UserID contact)> setContactNote;
    // The group panel's operations, the model's: each reports its failure as the model's banner
    // and refreshes the model's group view afterwards.
    std::function<QCoro::Task<bool>(ConversationID group, QString name)> renameGroup;
    std::function<QCoro::Task<bool>(QList<UserID> users, ConversationID group)> addGroupMembers;
    std::function<QCoro::Task<bool>(UserID user, ConversationID group)> removeGroupMember;
    std::function<QCoro::Task<bool>(ConversationID group)> leaveGroup;

    static ContactsServices forModel(AppModel* model);
};

} // namespace tessarin
