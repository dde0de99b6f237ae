// The event pump: the one consumer of the session engine's events.

#include "Tessarin/Model/AppModel.h"

#include "Platform/Logging/LogCategories.h"
#include "Platform/Logging/LogPrivacy.h"
#include "Tessarin/Model/BannerName.h"
#include "Tessarin/Model/SearchModel.h"
#include "Tessarin/Model/UserMessages.h"
#include "TessarinKit/Session/OffMainThread.h"
#include "TessarinStorage/ChatStore/ChatStore.h"

#include <QPointer>

namespace tessarin {

// Cancels the previous pump before starting another, so that two do not share out the events
// between them. The new pump is not awaited: this returns once it has been started.
QCoro::Task<void> AppModel::startEventPump()
{
    cancelTask(m_eventPump);
    std::shared_ptr<SessionEventStream> stream = m_session->events();
    TaskHandle task = newTask();
    m_eventPump = task;
    runEventPump(task, stream);
    co_return;
}

QCoro::Task<void> AppModel::runEventPump(TaskHandle task, std::shared_ptr<SessionEventStream> stream)
{
    QPointer<AppModel> self(this);
    while (true) {
        // Events are taken strictly one at a time: the next is not asked for until handle() has
        // finished, including its awaits, so a slow handler delays all that follow. An empty
        // result ends the pump.
        std::optional<SessionEvent> event = co_await nextEvent(stream, task);
        if (!event)
            co_return;
        if (self)
            co_await self->handle(std::move(*event));
    }
}

QCoro::Task<void> AppModel::handle(SessionEvent event)
{
    // In any other phase the event is dropped, not kept for later. While locked, events are still
    // handled, so messages and calls go on arriving.
    if (!m_phase.is(Phase::Kind::ready) && !m_phase.is(Phase::Kind::locked))
        co_return;
    QPointer<AppModel> self(this);
    namespace E = SessionEvents;
    if (const auto* e = std::get_if<E::ConnectionState>(&event)) {
        setConnection(e->state);
        if (e->state.kind == ChatConnectionState::Kind::connected) {
            // Only a warning is taken down by a new connection. A danger banner, such as the one
            // for a changed safety number, has to stay until the user deals with it.
            if (m_banner && m_banner->kind == Banner::Kind::warning)
                setBanner(std::nullopt);
            startMomentActivityPolling();
        } else {
            // Every state but connected comes here. Typing marks are cleared because the event
            // that would end them may not arrive while offline.
            stopMomentActivityPolling();
            resetTyping();
        }
    } else if (const auto* e = std::get_if<E::MessageReceived>(&event)) {
        const MessageRecord message = e->record;
        clearRemoteTyping(message.senderDeviceID);
        noteIncomingMessage(message);
        // A first message can bring its sender's contact; most bring nothing new, and every
        // listener of the contacts would wake for nothing.
        QCoro::Task<void> loading = loadContacts(ContactsNotice::whenChanged);
        // Awaited before the notification is built, so that the sender's name can come from a
        // contact this very message brought.
        co_await std::move(loading);
        if (self)
            co_await self->notifyIncomingMessage(message);
    } else if (const auto* e = std::get_if<E::MessageRecalled>(&event)) {
        m_search->dropHit(e->messageID);
        Q_EMIT messageRecalled(e->messageID, e->conversationID);
        // A notification shown before the recall would keep the text on screen.
        std::shared_ptr<NotificationCenter> notifications = m_notifications;
        // The local copy of the shared pointer keeps the notification center alive during the
        // await, even if the model is destroyed meanwhile.
        co_await notifications->removeDeliveredMessage(e->messageID.hex());
    } else if (const auto* e = std::get_if<E::IdentityChanged>(&event)) {
        showDanger(AppModelText::tr("⚠️ %1 的安全码已变更。在确认之前请勿发送敏感内容。").arg(bannerName(displayName(e->userID))));
        co_await reloadContacts();
    } else if (const auto* e = std::get_if<E::GhostDevicesRejected>(&event)) {
        showDanger(AppModelText::tr("服务器为 %1 返回了 %n 台证书无效的设备，已拒绝。", nullptr, e->count)
                       .arg(bannerName(displayName(e->userID))));
    } else if (const auto* e = std::get_if<E::Typing>(&event)) {
        handleTypingEvent(e->userID, e->deviceID, e->conversationID, e->active);
    } else if (const auto* e = std::get_if<E::CallSignalReceived>(&event)) {
        QCoro::Task<void> handling = handleCallSignal(e->signal);
        co_await std::move(handling);
    } else if (const auto* e = std::get_if<E::Error>(&event)) {
        // The engine's own text goes only to the log, marked private; the user sees a general
        // sentence.
        qCCritical(log::session).noquote() << "Session error:" << privateValue(e->text);
        showWarning(AppModelText::tr("请求未完成，请稍后重试。"));
    } else if (std::holds_alternative<E::PrekeysRotated>(event)) {
        setIdentity(m_session->currentIdentity());
    } else if (std::holds_alternative<E::MomentsChanged>(event)) {
        noteMomentsChanged();
    } else if (std::holds_alternative<E::SessionRevoked>(event)) {
        // The event changes nothing by itself; the pump waits for the confirmation before it takes
        // the next event.
        QCoro::Task<void> confirming = confirmSessionRevoked();
        co_await std::move(confirming);
    }
}

// Posts nothing when notifications are switched off or the conversation is already on screen.
// Because the method suspends several times, the model and the visible conversation are checked
// again on the way.
QCoro::Task<void> AppModel::notifyIncomingMessage(MessageRecord message)
{
    if (!m_preferences->values().notificationsEnabled)
        co_return;
    if (m_applicationActive && m_visibleConversation == message.convID)
        co_return;
    QPointer<AppModel> self(this);
    std::shared_ptr<NotificationCenter> notifications = m_notifications;
    if (!m_askedForNotifications) {
        // Set before the request is awaited, so a call that comes in while the prompt is open does
        // not ask again. The answer is not looked at here; the message is posted either way.
        setAskedForNotifications(true);
        co_await notifications->requestAuthorization();
        if (!self)
            co_return;
    }
    std::optional<ConversationRecord> conversation = findConversation(message.convID);
    if (!conversation) {
        // The first message of a new conversation can be handled before the list has read the
        // conversation: its name and mute come from the stored record then.
        ChatStore* store = m_store.get();
        const ConversationID conversationID = message.convID;
        try {
            auto reading = offMainThread([store, conversationID] { return store->fetchConversation(conversationID); });
            conversation = co_await std::move(reading);
        } catch (const std::exception&) {
            // An unreadable record is treated like a missing one: the message still gets a
            // notification, unmuted and with the title found by ID.
            conversation.reset();
        }
        if (!self)
            co_return;
    }
    // Opened meanwhile: it is being read on screen, and marking it read had nothing to take down yet.
    if (self->isViewingConversation(message.convID))
        co_return;
    const QString senderName = self->displayName(message.senderUserID);
    const QString conversationName =
        conversation ? self->conversationTitle(*conversation) : self->conversationTitle(message.convID);
    // A muted conversation still reaches the notification center, with the flag set, and the badge
    // is updated all the same.
    const bool suppress = conversation && conversation->muted;
    // Read after the awaits above, so a lock that happened during them still hides the preview.
    const bool hidePreview = self->m_phase.is(Phase::Kind::locked);
    co_await notifications->postMessageNotification(message, senderName, conversationName, suppress, hidePreview);
    if (self)
        co_await self->updateBadge();
}

QCoro::Task<void> AppModel::updateBadge()
{
    std::shared_ptr<NotificationCenter> notifications = m_notifications;
    co_await notifications->setBadgeCount(unreadSum());
}

// Adds up the whole list, muted conversations included: unread counts of 3, 0 and 2 give 5. An
// empty list gives 0.
qint64 AppModel::unreadSum() const
{
    qint64 sum = 0;
    for (const ConversationRecord& conversation : m_conversations)
        sum += conversation.unreadCount;
    return sum;
}

// Returns a copy, so the result stays usable across an await even if the list is replaced. Nothing
// found means only that the list lacks the conversation; the store may already have it.
std::optional<ConversationRecord> AppModel::findConversation(const ConversationID& conversationID) const
{
    for (const ConversationRecord& conversation : m_conversations) {
        if (conversation.convID == conversationID)
            return conversation;
    }
    return std::nullopt;
}

} // namespace tessarin
