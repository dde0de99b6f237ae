// Opening the chat with a contact, the groups shared with a contact, following the stored
// contacts, and what follows the removal of a friend.

#include "Tessarin/Model/AppModel.h"

#include "Tessarin/Model/LocalizedOrder.h"
#include "Tessarin/Model/ModelTask.h"
#include "Tessarin/Model/TaskCancelledError.h"
#include "TessarinCore/Crypto/Conversation.h"
#include "TessarinCore/Text/VisibleName.h"
#include "TessarinKit/Session/OffMainThread.h"
#include "TessarinStorage/ChatStore/ChatStore.h"

#include <QPointer>

#include <algorithm>

namespace tessarin {

QCoro::Task<bool> AppModel::openChat(UserID contact)
{
    QPointer<AppModel> self(this);
    if (m_identity && m_identity->userID == contact) {
        const bool opened = co_await openOwnChat();
        co_return opened;
    }
    if (!m_identity)
        co_return false;
    ConversationID direct;
    try {
        direct = Conversation::directID(m_identity->userID, contact);
    } catch (const std::exception&) {
        co_return false;
    }
    ChatStore* store = m_store.get();
    std::optional<ConversationRecord> stored;
    try {
        auto reading = offMainThread([store, direct] { return store->fetchConversation(direct); });
        stored = co_await std::move(reading);
    } catch (const std::exception&) {
        stored.reset(); // an unreadable record takes the add-friend path
    }
    if (!self)
        co_return false;
    if (stored) {
        setSelectedConversation(direct);
        co_return true;
    }
    QCoro::Task<bool> adding = addFriend(contact.hex());
    const bool added = co_await std::move(adding);
    if (!added || !self)
        co_return false;
    co_return self->selectedConversation() == direct;
}

QCoro::Task<ContactSharedGroups> AppModel::sharedGroups(UserID contact, TaskHandle task)
{
    ContactSharedGroups result;
    if (!m_identity) {
        result.hasUnavailableRecords = true;
        co_return result;
    }
    QPointer<AppModel> self(this);
    const auto cancelled = [&self, &task] { return !self || (task && task->isCancelled()); };
    const UserID me = m_identity->userID;
    ChatStore* store = m_store.get();
    auto reading = offMainThread([store] { return store->fetchConversations(); });
    const std::vector<ConversationRecord> conversations = co_await std::move(reading);
    for (const ConversationRecord& record : conversations) {
        if (record.kind != ConversationKind::group)
            continue;
        if (cancelled())
            throw TaskCancelledError();
        std::optional<SessionEngine::GroupView> view;
        try {
            QCoro::Task<SessionEngine::GroupView> replaying = m_session->groupView(record.convID);
            view = co_await std::move(replaying);
        } catch (const std::exception&) {
            view.reset();
        }
        if (cancelled())
            throw TaskCancelledError();
        // A group that cannot be examined is never listed, whatever its partial member set holds.
        if (!view || !view->isHealthy) {
            result.hasUnavailableRecords = true;
            continue;
        }
        const auto& members = view->state.members;
        if (!members.contains(me) || !members.contains(contact))
            continue;
        const QString named = view->name ? visibleName(*view->name) : QString();
        result.groups.append({record.convID, named.isEmpty() ? conversationTitle(record.convID) : named});
    }
    const QCollator collator = localizedStandardCollator();
    std::stable_sort(result.groups.begin(), result.groups.end(), [&collator](const auto& a, const auto& b) {
        return collator.compare(a.title, b.title) < 0;
    });
    co_return result;
}

void AppModel::startContactPump()
{
    cancelTask(m_contactPump);
    TaskHandle task = newTask();
    m_contactPump = task;
    runContactPump(task);
}

QCoro::Task<void> AppModel::runContactPump(TaskHandle task)
{
    QPointer<AppModel> self(this);
    std::unique_ptr<ValueObservation<bool>> writes;
    try {
        writes = m_store->observeContactWrites();
    } catch (const std::exception&) {
        co_return; // the store is not open; the contacts keep their last value
    }
    // The pump only asks for the model's own reload, so a read it began can never put back
    // contacts older than those of a reload begun after it.
    while (true) {
        const std::optional<bool> written = co_await nextValue(*writes, task);
        if (!written || !self)
            co_return;
        QCoro::Task<void> loading = self->loadContacts(ContactsNotice::whenChanged);
        co_await std::move(loading);
        if (!self || task->isCancelled())
            co_return;
    }
}

QCoro::Task<void> AppModel::friendRemoved(UserID user)
{
    QPointer<AppModel> self(this);
    co_await reloadContacts();
    if (!self)
        co_return;
    // A reload that failed still lists the user, who must not receive the new key.
    if (m_contacts.contains(user)) {
        ContactMap kept = m_contacts;
        kept.remove(user);
        setContacts(std::move(kept));
    }
    QCoro::Task<void> rotating = rotateMomentsEpochWithout(user);
    co_await std::move(rotating);
}

} // namespace tessarin
