#include "Tessarin/Contacts/ContactsServices.h"

#include "Tessarin/Contacts/ContactsPaneRows.h"
#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Model/ChatSessionEngine.h"
#include "TessarinKit/Session/OffMainThread.h"
#include "Tessarin/Model/SessionServiceErrors.h"
#include "TessarinCore/Crypto/Conversation.h"
#include "TessarinKit/Messaging/GroupService.h"
#include "TessarinKit/Session/ChatSession.h"
#include "TessarinKit/Sync/AccountSyncService.h"
#include "TessarinStorage/ChatStore/ChatStore.h"

#include <algorithm>

#include <QPointer>

namespace tessarin {

namespace {

// The engine behind the model, when it is the real one (tests put a fake in its place).
ChatSession* chatSessionOf(AppModel* model)
{
    auto* engine = model ? dynamic_cast<ChatSessionEngine*>(&model->session()) : nullptr;
    return engine ? &engine->session() : nullptr;
}

QCoro::Task<void> createGroupThroughEngine(QPointer<AppModel> model, QString name, QList<UserID> members)
{
    ChatSession* session = chatSessionOf(model);
    std::optional<ConversationID> created;
    std::exception_ptr failure;
    try {
        if (!session)
            throw ServiceUnavailableError(QStringLiteral("groups"));
        created = co_await session->groups().createGroup(name, members);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!model)
        co_return;
    if (failure) {
        model->setBanner(AppBanner::warning(QString::fromUtf8("建群失败：") + model->userMessage(failure)));
        co_return;
    }
    co_await model->refreshGroupState(*created);
    if (model)
        model->setSelectedConversation(*created);
}

// One membership operation: the engine call, its failure as a banner, then the refresh.
template <typename Operation>
QCoro::Task<bool> groupOperation(QPointer<AppModel> model, ConversationID group, Operation operation)
{
    ChatSession* session = chatSessionOf(model);
    std::exception_ptr failure;
    try {
        if (!session)
            throw ServiceUnavailableError(QStringLiteral("groups"));
        co_await operation(session->groups());
    } catch (...) {
        failure = std::current_exception();
    }
    if (!model)
        co_return false;
    if (failure)
        model->setBanner(AppBanner::warning(model->userMessage(failure)));
    co_await model->refreshGroupState(group);
    co_return !failure;
}

QCoro::Task<bool> leaveThroughEngine(QPointer<AppModel> model, ConversationID group)
{
    const bool left = co_await groupOperation(model, group, [group](GroupService& groups) { return groups.leaveGroup(group); });
    if (left && model && model->selectedConversation() == group)
        model->setSelectedConversation(std::nullopt);
    co_return left;
}

QCoro::Task<bool> openChatWith(QPointer<AppModel> model, UserID contact)
{
    if (!model)
        co_return false;
    const std::optional<LocalIdentity> identity = model->identity();
    if (identity && identity->userID == contact) {
        const bool opened = co_await model->openOwnChat();
        co_return opened;
    }
    if (!identity)
        co_return false;
    ConversationID direct;
    try {
        direct = Conversation::directID(identity->userID, contact);
    } catch (const std::exception&) {
        co_return false;
    }
    ChatStore* store = &model->store();
    std::optional<ConversationRecord> stored;
    try {
        auto reading = offMainThread([store, direct] { return store->fetchConversation(direct); });
        stored = co_await std::move(reading);
    } catch (const std::exception&) {
        stored.reset(); // an unreadable record takes the add-friend path
    }
    if (!model)
        co_return false;
    if (stored) {
        model->setSelectedConversation(direct);
        co_return true;
    }
    const bool added = co_await model->addFriend(contact.hex());
    if (!added || !model)
        co_return false;
    co_return model->selectedConversation() == direct;
}

QCoro::Task<ContactSharedGroups> sharedGroupsWith(QPointer<AppModel> model, UserID contact)
{
    ContactSharedGroups result;
    if (!model || !model->identity()) {
        result.hasUnavailableRecords = true;
        co_return result;
    }
    const UserID me = model->identity()->userID;
    ChatStore* store = &model->store();
    const std::vector<ConversationRecord> conversations =
        co_await offMainThread([store] { return store->fetchConversations(); });
    ChatSession* session = chatSessionOf(model);
    for (const ConversationRecord& record : conversations) {
        if (record.kind != ConversationKind::group)
            continue;
        if (!model || !session) {
            result.hasUnavailableRecords = true;
            continue;
        }
        std::optional<GroupService::GroupView> view;
        try {
            view = co_await session->groups().groupView(record.convID);
        } catch (const std::exception&) {
            view.reset();
        }
        if (!view || !view->isHealthy) {
            result.hasUnavailableRecords = true;
            continue;
        }
        const auto& members = view->state.members;
        if (!members.contains(me) || !members.contains(contact))
            continue;
        result.groups.append({record.convID, view->name ? *view->name
                                                        : (model ? model->conversationTitle(record.convID) : QString())});
    }
    const QCollator collator = ContactsPaneRows::nameCollator();
    std::stable_sort(result.groups.begin(), result.groups.end(), [&collator](const auto& a, const auto& b) {
        return collator.compare(a.title, b.title) < 0;
    });
    co_return result;
}

QCoro::Task<void> storeStar(QPointer<AppModel> model, bool starred, UserID contact)
{
    if (!model)
        co_return;
    // Through account sync when the real engine runs, so the user's other devices follow.
    if (ChatSession* session = chatSessionOf(model)) {
        co_await session->accountSync().setContactStarred(contact, starred);
        co_return;
    }
    ChatStore* store = &model->store();
    co_await offMainThread([store, starred, contact] { store->setContactStarred(starred, contact); });
}

QCoro::Task<void> storeNote(QPointer<AppModel> model, QString note, QStringList tags, UserID contact)
{
    if (!model)
        co_return;
    if (ChatSession* session = chatSessionOf(model)) {
        co_await session->accountSync().setContactPreferences(contact, std::optional<QString>(note), tags);
        co_return;
    }
    ChatStore* store = &model->store();
    co_await offMainThread([store, note, tags, contact] {
        store->updateContactNoteAndTags(contact, std::optional<QString>(note), tags);
    });
}

} // namespace

ContactsServices ContactsServices::forModel(AppModel* model)
{
    QPointer<AppModel> guarded(model);
    ContactsServices services;
    services.createGroup = [guarded](QString name, QList<UserID> members) {
        return createGroupThroughEngine(guarded, std::move(name), std::move(members));
    };
    services.openChat = [guarded](UserID contact) { return openChatWith(guarded, contact); };
    services.sharedGroups = [guarded](UserID contact) { return sharedGroupsWith(guarded, contact); };
    services.setContactStarred = [guarded](bool starred, UserID contact) { return storeStar(guarded, starred, contact); };
    services.setContactNote = [guarded](QString note, QStringList tags, UserID contact) {
        return storeNote(guarded, std::move(note), std::move(tags), contact);
    };
    services.renameGroup = [guarded](ConversationID group, QString name) {
        return groupOperation(guarded, group, [group, name](GroupService& groups) { return groups.renameGroup(group, name); });
    };
    services.addGroupMembers = [guarded](QList<UserID> users, ConversationID group) {
        return groupOperation(guarded, group,
                              [group, users](GroupService& groups) { return groups.addGroupMembers(users, group); });
    };
    services.removeGroupMember = [guarded](UserID user, ConversationID group) {
        return groupOperation(guarded, group, [group, user](GroupService& groups) {
            return groups.removeGroupMembers(QList<UserID>{user}, group);
        });
    };
    services.leaveGroup = [guarded](ConversationID group) { return leaveThroughEngine(guarded, group); };
    return services;
}

} // namespace tessarin
