#include "Tessarin/Chat/Sidebar/ChatInfoSidebarServices.h"

#include "Tessarin/Contacts/ContactProfilePopover.h"
#include "Tessarin/Model/AppModel.h"

#include <QPointer>

namespace tessarin {

namespace {

std::optional<ConversationRecord> recordOf(const AppModel& model, const ConversationID& id)
{
    for (const ConversationRecord& record : model.conversations()) {
        if (record.convID == id)
            return record;
    }
    return std::nullopt;
}

// The model inverts the stored flag; inverting only when it differs stores the chosen value.
QCoro::Task<void> setMuted(QPointer<AppModel> model, ConversationID id, bool muted)
{
    if (!model)
        co_return;
    const auto record = recordOf(*model, id);
    if (record && record->muted != muted)
        co_await model->toggleConversationMuted(id);
}

QCoro::Task<void> setPinned(QPointer<AppModel> model, ConversationID id, bool pinned)
{
    if (!model)
        co_return;
    const auto record = recordOf(*model, id);
    if (record && record->pinned != pinned)
        co_await model->toggleConversationPinned(id);
}

QCoro::Task<void> refreshGroup(QPointer<AppModel> model, ConversationID id)
{
    if (model)
        co_await model->refreshGroupState(id);
}

// Group operations report their own failures with a banner; the result is dropped here.
QCoro::Task<void> runGroupOperation(QPointer<AppModel> model, std::function<QCoro::Task<bool>(AppModel&)> operation)
{
    if (!model)
        co_return;
    const QCoro::Task<bool> running = operation(*model);
    co_await running;
}

// The panel's inputs from the model's group view, when it is this group's and there is an identity.
std::optional<GroupInfoPanel::Inputs> groupInputs(const AppModel& model, const ConversationID& id)
{
    const auto& identity = model.identity();
    const auto& view = model.groupState();
    if (!identity || !view || view->convID != id)
        return std::nullopt;
    GroupInfoPanel::Inputs inputs;
    inputs.title = model.conversationTitle(id);
    for (AppModel::GroupMemberEntry& entry : model.sortedGroupMembers()) {
        if (entry.member.convID == id)
            inputs.members.push_back({std::move(entry.contact), std::move(entry.member)});
    }
    inputs.epoch = view->state.epoch ? qint64(*view->state.epoch) : 0;
    inputs.isAdmin = view->state.admins.contains(identity->userID);
    inputs.myUserID = identity->userID;
    inputs.creatorUserID = view->state.creator;
    inputs.chainIsHealthy = view->isHealthy;
    return inputs;
}

} // namespace

ChatInfoSidebarServices ChatInfoSidebarServices::forModel(AppModel* model, ProfileAvatarStore* avatarStore)
{
    ChatInfoSidebarServices services;
    QPointer<AppModel> guarded(model);
    services.setConversationMuted = [guarded](ConversationID id, bool muted) { return setMuted(guarded, id, muted); };
    services.setConversationPinned = [guarded](ConversationID id, bool pinned) {
        return setPinned(guarded, id, pinned);
    };
    services.refreshGroupState = [guarded](ConversationID id) { return refreshGroup(guarded, id); };
    services.groupInfo = [guarded](ConversationID id) -> std::optional<GroupInfoPanel::Inputs> {
        if (!guarded)
            return std::nullopt;
        return groupInputs(*guarded, id);
    };
    // Plain lambdas returning a coroutine of a free function: a capturing coroutine lambda would
    // read its captures from a closure that may be gone by the time it resumes.
    services.renameGroup = [guarded](ConversationID id, QString name) {
        return runGroupOperation(guarded, [id, name](AppModel& model) { return model.renameGroup(id, name); });
    };
    services.removeGroupMember = [guarded](ConversationID id, UserID member) {
        return runGroupOperation(guarded,
                                 [id, member](AppModel& model) { return model.removeGroupMember(member, id); });
    };
    services.setGroupAdmin = [guarded](ConversationID id, UserID member, bool isAdmin) {
        return runGroupOperation(
            guarded, [id, member, isAdmin](AppModel& model) { return model.setGroupAdmin(member, isAdmin, id); });
    };
    services.leaveGroup = [guarded](ConversationID id) {
        return runGroupOperation(guarded, [id](AppModel& model) { return model.leaveGroup(id); });
    };
    services.contactCard = [guarded, avatarStore](const ContactRecord& contact) -> QWidget* {
        if (!guarded)
            return nullptr;
        // The chat is already open: the card's open-chat action does nothing.
        return new ContactProfilePopover(guarded, avatarStore, contact, [] {});
    };
    return services;
}

} // namespace tessarin
