// Opening the conversation with oneself, adding a friend, titles, locating a message, contacts.

#include "Tessarin/Model/AppModel.h"

#include "Platform/Logging/LogCategories.h"
#include "Platform/Logging/LogPrivacy.h"
#include "Tessarin/Model/StoredTitle.h"
#include "Tessarin/Model/UserMessages.h"
#include "TessarinCore/Connection/OperationCancelled.h"
#include "TessarinKit/Session/OffMainThread.h"
#include "TessarinCore/Crypto/Conversation.h"
#include "TessarinStorage/ChatStore/ChatStore.h"

#include <QDateTime>
#include <QPointer>

namespace tessarin {

// A chat with oneself is the direct conversation whose two parties are the same user. Without an
// identity, or when the ID cannot be derived, there is none.
std::optional<ConversationID> AppModel::selfConversationID() const
{
    if (!m_identity)
        return std::nullopt;
    try {
        return Conversation::directID(m_identity->userID, m_identity->userID);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

QCoro::Task<void> AppModel::insertDirectConversation(ConversationID conversationID, UserID peer)
{
    ChatStore* store = m_store.get();
    // The time is read before the work leaves this thread, and the lambda holds only copies and
    // the store pointer, so the worker never touches the model.
    const qint64 now = m_clock->nowMillis();
    // An existing conversation is opened unchanged.
    auto ensure = [store, conversationID, peer, now] {
        store->ensureConversation(conversationID, ConversationKind::direct, peer, now);
    };
    // Named before it is awaited: GCC 12 destroys temporaries of an awaited expression twice.
    auto ensuring = offMainThread(std::move(ensure));
    co_await ensuring;
}

// Creates the conversation on first use and then selects it. False means that there is no
// identity, that the model went away, or that the insertion failed, and only the last of these
// shows a warning.
QCoro::Task<bool> AppModel::openOwnChat()
{
    if (!m_identity)
        co_return false;
    QPointer<AppModel> self(this);
    const UserID me = m_identity->userID;
    std::exception_ptr failure;
    ConversationID conversationID;
    try {
        conversationID = Conversation::directID(me, me);
        co_await insertDirectConversation(conversationID, me);
    } catch (...) {
        // Kept rather than reported at once: the model may have gone during the await, and the
        // warning needs it alive.
        failure = std::current_exception();
    }
    if (!self)
        co_return false;
    if (failure) {
        showWarning(AppModelText::tr("无法打开自己的聊天：") + userMessage(failure));
        co_return false;
    }
    setSelectedConversation(conversationID);
    requestChatNavigation();
    co_return true;
}

// Checks the ID locally, asks the server for the peer, stores the conversation and only then
// selects it. openChat() also comes here for a contact without a stored conversation, so each
// refusal must return false.
QCoro::Task<bool> AppModel::addFriend(QString userID)
{
    if (!m_identity)
        co_return false;
    const QString trimmed = userID.trimmed();
    std::optional<UserID> peer;
    try {
        // Surrounding white space from a pasted ID is already removed; whatever fromHex still
        // refuses ends here, before any request is made.
        peer = UserID::fromHex(trimmed);
    } catch (const std::exception&) {
        showWarning(AppModelText::tr("请输入对方的 32 位用户 ID（可让对方点击左上角头像复制）"));
        co_return false;
    }
    const UserID me = m_identity->userID;
    // One's own ID is refused here because that chat is opened by openOwnChat(), which openChat()
    // chooses before it would call this method.
    if (*peer == me) {
        showWarning(AppModelText::tr("不能添加自己为朋友"));
        co_return false;
    }
    QPointer<AppModel> self(this);
    std::exception_ptr failure;
    ConversationID conversationID;
    try {
        const UserID verified = co_await m_session->lookUpPeer(*peer);
        // Both the conversation ID and the stored peer come from the user the lookup returned, not
        // from the typed text, so the two always agree.
        conversationID = Conversation::directID(me, verified);
        co_await insertDirectConversation(conversationID, verified);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return false;
    if (failure) {
        showWarning(AppModelText::tr("无法建立会话：") + userMessage(failure));
        co_return false;
    }
    // The chat opens without waiting for the server: the push and the bump after it are one or
    // two more round trips.
    if (!m_friendRecordings || m_friendRecordings->isCancelled())
        m_friendRecordings = newTask();
    // Not awaited, so it runs on beside the steps below. All recordings share one task handle:
    // cancelling it stops every one in progress, and the next friend added then gets a new handle.
    runFriendRecording(m_friendRecordings, *peer);
    co_await reloadContacts();
    if (!self)
        co_return false;
    setSelectedConversation(conversationID);
    requestChatNavigation();
    co_return true;
}

// After the await only the task and the error are used, never the model, which is why no QPointer
// is kept here.
QCoro::Task<void> AppModel::runFriendRecording(TaskHandle task, UserID peer)
{
    SessionEngine* session = m_session.get();
    try {
        QCoro::Task<void> recording = session->recordFriend(peer, task->token());
        co_await std::move(recording);
    } catch (const std::exception& error) {
        // The chat is there all the same; the other devices learn of the friend once the friend writes.
        if (!task->isCancelled() && !dynamic_cast<const OperationCancelled*>(&error))
            qCWarning(log::accountSync).noquote()
                << "Friend not recorded for the other devices:" << privateValue(QString::fromUtf8(error.what()));
    }
}

// Publishes the contacts even when they equal the present ones; loadContacts() with whenChanged
// stays silent in that case.
QCoro::Task<void> AppModel::reloadContacts()
{
    QCoro::Task<void> loading = loadContacts(ContactsNotice::always);
    co_await std::move(loading);
}

QCoro::Task<void> AppModel::loadContacts(ContactsNotice notice)
{
    QPointer<AppModel> self(this);
    ChatStore* store = m_store.get();
    // Numbers the reads in the order they begin. If reads 4 and 5 overlap and 5 ends first, 5 is
    // shown and 4 is dropped on arrival; if 4 ends first, both are applied in turn.
    const quint64 reload = ++m_contactReloadsStarted;
    std::optional<std::vector<ContactRecord>> contacts;
    try {
        contacts = co_await offMainThread([store] { return store->fetchContacts(); });
    } catch (const std::exception&) {
        // A failed read leaves the contacts and the number last shown untouched, so an earlier
        // read still under way can be applied. Callers are not told of the failure, and
        // friendRemoved() allows for that.
        co_return;
    }
    if (!self)
        co_return;
    // Reads end in any order; one begun later has seen every write this one saw.
    if (reload < m_contactReloadShown)
        co_return;
    m_contactReloadShown = reload;
    ContactMap map;
    for (const ContactRecord& contact : *contacts)
        map.insert(contact.userID, contact);
    // The comparison comes after the number has been recorded, so an unchanged result still shuts
    // out the older reads.
    if (notice == ContactsNotice::whenChanged && map == m_contacts)
        co_return;
    setContacts(std::move(map));
}

QString AppModel::conversationTitle(const ConversationID& conversationID) const
{
    const std::optional<ConversationRecord> conversation = findConversation(conversationID);
    // A conversation the list does not hold gets the general title; a caller that has read the
    // record from the store should pass the record instead.
    return conversation ? conversationTitle(*conversation) : AppModelText::tr("会话");
}

QString AppModel::conversationTitle(const ConversationRecord& conversation) const
{
    // The order decides the title: the chat with oneself has a fixed name that wins over a stored
    // title, a stored title wins over the peer's name, and the general word is left for a
    // conversation with neither.
    if (isSelfConversation(conversation.convID))
        return AppModelText::tr("文件传输助手");
    if (std::optional<QString> title = shownStoredTitle(conversation))
        return *title;
    if (conversation.peerUserID)
        return displayName(*conversation.peerUserID);
    return AppModelText::tr("会话");
}

// Reads the message again by its ID, because the caller's copy, a search hit for instance, may be
// older than the store.
QCoro::Task<bool> AppModel::locateMessage(MessageRecord message)
{
    QPointer<AppModel> self(this);
    ChatStore* store = m_store.get();
    const MessageID messageID = message.msgID;
    std::optional<MessageRecord> stored;
    std::exception_ptr failure;
    try {
        auto fetch = [store, messageID] { return store->fetchMessage(messageID); };
        auto fetching = offMainThread(std::move(fetch));
        stored = co_await fetching;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return false;
    if (failure) {
        showWarning(AppModelText::tr("无法定位聊天记录：") + userMessage(failure));
        co_return false;
    }
    // A message that is gone, or now belongs to another conversation, gives false without a
    // warning; the caller has to tell the user if that is wanted.
    if (!stored || stored->convID != message.convID)
        co_return false;
    setSelectedConversation(stored->convID);
    // The anchor and the pending highlight both come from the record just read, and the highlight
    // of an earlier jump is cleared so that two messages are not marked.
    setHistoryAnchor(stored);
    setPendingHistoryHighlight(stored->msgID);
    setHighlightedMessage(std::nullopt);
    requestChatNavigation();
    selectConversation();
    co_return true;
}

QCoro::Task<void> AppModel::markContactVerified(ContactRecord compared)
{
    QPointer<AppModel> self(this);
    ChatStore* store = m_store.get();
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(m_clock->nowMillis(), Qt::UTC);
    try {
        auto mark = [store, compared, now] {
            // Passes on the two public keys from the record the user compared, not those the
            // contact list holds by now, since the keys may have changed during the comparison.
            store->markContactVerified(compared.userID, compared.ikSigPub, compared.ikDhPub, now);
        };
        co_await offMainThread(std::move(mark));
    } catch (const std::exception&) {
        // The contacts are reloaded and the notice cleared all the same.
    }
    if (!self)
        co_return;
    co_await reloadContacts();
    // The reload suspends as well, so the model is checked a second time before the banner is
    // cleared.
    if (self)
        self->setBanner(std::nullopt);
}

// Acknowledges the change in the store without passing any keys, unlike markContactVerified(). The
// contacts are reloaded before the banner goes.
QCoro::Task<void> AppModel::clearIdentityChange(UserID userID)
{
    QPointer<AppModel> self(this);
    ChatStore* store = m_store.get();
    try {
        auto acknowledge = [store, userID] { store->acknowledgeIdentityChange(userID); };
        auto acknowledging = offMainThread(std::move(acknowledge));
        co_await acknowledging;
    } catch (const std::exception&) {
        // As with verifying: reload and clear regardless.
    }
    if (!self)
        co_return;
    co_await reloadContacts();
    if (self)
        self->setBanner(std::nullopt);
}

} // namespace tessarin
