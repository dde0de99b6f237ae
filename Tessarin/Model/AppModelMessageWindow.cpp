// The conversation list, the selected conversation's message window and attachments, paging
// and the read mark.

#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Model/UserMessages.h"

#include "TessarinCore/Connection/EventLoopTurn.h"
#include "TessarinKit/Session/OffMainThread.h"
#include "TessarinStorage/ChatStore/ChatStore.h"

#include <QPointer>

namespace tessarin {

namespace {
// The first two sizes count around a history anchor, the third applies when there is none;
// loadMoreMessages grows them by that same split.
constexpr int initialPreceding = 50;
constexpr int initialFollowing = 50;
constexpr int initialLatest = 100;
// Serves both as the growth of the window counts and as the size of a page read, so a joined page
// and a later full read of the window agree on how far it reaches.
constexpr int pageStep = 100;
} // namespace

// The previous pump is cancelled before its handle is overwritten; afterwards nothing here could
// reach it any more.
void AppModel::startConversationPump()
{
    cancelTask(m_conversationPump);
    TaskHandle task = newTask();
    m_conversationPump = task;
    runConversationPump(task);
}

// Follows the observed conversation list for as long as it delivers values, publishing each list
// and then the badge computed from it. The shared pointer to the notification center keeps that
// object alive across the awaits, independently of the model.
QCoro::Task<void> AppModel::runConversationPump(TaskHandle task)
{
    QPointer<AppModel> self(this);
    ChatStore* store = m_store.get();
    std::shared_ptr<NotificationCenter> notifications = m_notifications;
    std::unique_ptr<ValueObservation<std::vector<ConversationRecord>>> observation;
    bool failed = false;
    try {
        observation = store->observeConversations();
    } catch (const std::exception&) {
        failed = true;
    }
    while (observation) {
        std::optional<std::vector<ConversationRecord>> list = co_await nextValue(*observation, task);
        if (!list) {
            // No value means the observation has ended. That counts as a failure only if the task
            // was not cancelled and the observation has an error text.
            failed = !task->isCancelled() && !observation->failure().isEmpty();
            break;
        }
        if (!self)
            continue;
        self->setConversations(std::move(*list));
        // The model is tested once more after setConversations has run; if it is gone, the badge
        // is set to 0.
        co_await notifications->setBadgeCount(self ? self->unreadSum() : 0);
    }
    if (failed && self)
        self->showWarning(AppModelText::tr("会话列表读取失败"));
}

// Stops the three tasks of the former selection, empties what they filled, resets the window sizes
// and then starts over for the current selection. m_historyAnchor is left as it is and is picked
// up by loadMessageWindow, so a caller that wants another anchor must set it beforehand.
void AppModel::selectConversation()
{
    cancelTask(m_messagePump);
    cancelTask(m_messagePage);
    cancelTask(m_attachmentPump);
    setMessages({});
    setAttachments({});
    m_precedingMessageCount = initialPreceding;
    m_followingMessageCount = initialFollowing;
    m_latestMessageCount = initialLatest;
    setHasOlderMessages(false);
    setHasNewerMessages(false);
    // Renewed here as well as in loadMessageWindow, because with no conversation selected the
    // method returns early and work still in flight must find its generation outdated.
    m_messageWindowGeneration = QUuid::createUuid();
    // The cancelled pump and page return without clearing this flag, so it has to be lowered here
    // or loadMoreMessages would keep refusing.
    setIsLoadingMessagePage(false);
    if (!m_selectedConversation) {
        clearGroupView();
        return;
    }
    const ConversationID selected = *m_selectedConversation;
    const std::optional<ConversationRecord> conversation = findConversation(selected);
    // A selected conversation that is not found in the list takes the else branch and is shown
    // without group state.
    if (conversation && conversation->kind == ConversationKind::group)
        refreshGroupState(selected);
    else
        clearGroupView();
    TaskHandle attachmentTask = newTask();
    m_attachmentPump = attachmentTask;
    runAttachmentPump(attachmentTask, selected);
    loadMessageWindow(selected);
}

// Publishes the selected conversation's attachments until the observation ends, the model goes
// away or another conversation is selected. A failure to open the observation is not reported; the
// attachments then stay empty as selectConversation left them.
QCoro::Task<void> AppModel::runAttachmentPump(TaskHandle task, ConversationID conversationID)
{
    QPointer<AppModel> self(this);
    std::unique_ptr<ValueObservation<QHash<BlobID, AttachmentRecord>>> observation;
    try {
        observation = m_store->observeConversationAttachments(conversationID);
    } catch (const std::exception&) {
        co_return;
    }
    while (true) {
        std::optional<QHash<BlobID, AttachmentRecord>> attachments = co_await nextValue(*observation, task);
        if (!attachments || !self || self->m_selectedConversation != conversationID)
            co_return;
        self->setAttachments(std::move(*attachments));
    }
}

void AppModel::returnToLatestMessages()
{
    // The anchor has to be cleared before selectConversation, which reads it when it starts the
    // new window.
    setHistoryAnchor(std::nullopt);
    setPendingHistoryHighlight(std::nullopt);
    setHighlightedMessage(std::nullopt);
    selectConversation();
}

// Replaces the running window read with one for the current anchor and counts. The messages on
// display are not cleared, so they stay until the first value of the new observation arrives.
void AppModel::loadMessageWindow(const ConversationID& conversationID)
{
    cancelTask(m_messagePump);
    cancelTask(m_messagePage);
    const QUuid generation = QUuid::createUuid();
    m_messageWindowGeneration = generation;
    setIsLoadingMessagePage(true);
    TaskHandle task = newTask();
    m_messagePump = task;
    // The counts are handed over by value so the pump can later compare what it was started with
    // against what the model wants by then.
    runMessagePump(task, conversationID, generation, m_historyAnchor, m_precedingMessageCount,
                   m_followingMessageCount, m_latestMessageCount);
}

// Each value replaces the whole message list, provided the window it belongs to is still the
// current one. Conversation, generation and counts are checked again after every await, since any
// of them may have changed meanwhile.
QCoro::Task<void> AppModel::runMessagePump(TaskHandle task, ConversationID conversationID, QUuid generation,
                                           std::optional<MessageRecord> anchor, int preceding, int following,
                                           int latest)
{
    QPointer<AppModel> self(this);
    std::optional<ChatHistoryCursor> cursor;
    if (anchor)
        cursor = ChatHistoryCursor::of(*anchor);
    std::unique_ptr<ValueObservation<ChatMessageWindow>> observation;
    bool failed = false;
    try {
        observation = m_store->observeMessageWindow(conversationID, cursor, preceding, following, latest);
    } catch (const std::exception&) {
        failed = true;
    }
    while (observation) {
        std::optional<ChatMessageWindow> window = co_await nextValue(*observation, task);
        if (!window) {
            failed = !observation->failure().isEmpty();
            break;
        }
        // The conversation alone is not enough: after switching from A to B and back to A the id
        // matches again, but the generation differs and the old pump stops.
        if (task->isCancelled() || !self || self->m_selectedConversation != conversationID
            || self->m_messageWindowGeneration != generation)
            co_return;
        // A page grew the window since this observation started: its value has the old size, so
        // the window is read again whole with the current counts.
        if (preceding != self->m_precedingMessageCount || following != self->m_followingMessageCount
            || latest != self->m_latestMessageCount) {
            // This cancels the present task and renews the generation, so the pump must return
            // right after it. For example, a pump started with 100 latest messages finds 200 once
            // a page was requested, and a page read still in flight is cancelled too.
            self->loadMessageWindow(conversationID);
            co_return;
        }
        self->setMessages(MessageList(std::make_move_iterator(window->messages.begin()),
                                      std::make_move_iterator(window->messages.end())));
        self->setHasOlderMessages(window->hasOlder);
        self->setHasNewerMessages(window->hasNewer);
        self->setIsLoadingMessagePage(false);
        self->showPendingHighlight();
    }
    // The generation check keeps an outdated pump from clearing the loading flag of the window
    // that replaced it.
    if (failed && !task->isCancelled() && self && self->m_messageWindowGeneration == generation) {
        self->setIsLoadingMessagePage(false);
        self->showWarning(AppModelText::tr("消息读取失败"));
    }
}

// Called after each change of the window. A message that is not loaded yet stays pending, so a
// later value or page can still bring the highlight.
void AppModel::showPendingHighlight()
{
    const OptionalMessageID pending = m_pendingHistoryHighlight;
    if (!pending)
        return;
    const bool shown = std::any_of(m_messages.begin(), m_messages.end(),
                                   [&](const MessageRecord& m) { return m.msgID == *pending; });
    if (shown) {
        setPendingHistoryHighlight(std::nullopt);
        setHighlightedMessage(pending);
    }
}

// Raises the count for the wanted direction first, then reads one page. Without an anchor the
// window is defined by its newest messages, so it is the latest count that grows, for example from
// 100 to 200.
void AppModel::loadMoreMessages(bool older)
{
    // While a read is running further requests are dropped, so one page cannot raise the counts
    // twice.
    if (m_isLoadingMessagePage || !m_selectedConversation || !(older ? m_hasOlderMessages : m_hasNewerMessages))
        return;
    if (!m_historyAnchor)
        m_latestMessageCount += pageStep;
    else if (older)
        m_precedingMessageCount += pageStep;
    else
        m_followingMessageCount += pageStep;
    // There is no edge message to read on from, so the window is read whole with the raised count.
    if (m_messages.empty()) {
        loadMessageWindow(*m_selectedConversation);
        return;
    }
    // Only the page beyond the held window's edge is read and joined to it: reading the grown
    // window whole would make every page cost the whole depth scrolled so far. The window's
    // observation stays; its next value reads the whole window again with the grown counts.
    const bool towardsOlder = older || !m_historyAnchor;
    cancelTask(m_messagePage);
    setIsLoadingMessagePage(true);
    TaskHandle task = newTask();
    m_messagePage = task;
    // The generation is passed on unchanged because the page extends the present window. The edge
    // is the first message held for older ones and the last for newer ones, which relies on the
    // list running from oldest to newest.
    runMessagePage(task, *m_selectedConversation, m_messageWindowGeneration, towardsOlder,
                   towardsOlder ? m_messages.front() : m_messages.back());
}

QCoro::Task<void> AppModel::runMessagePage(TaskHandle task, ConversationID conversationID, QUuid generation,
                                           bool older, MessageRecord edge)
{
    QPointer<AppModel> self(this);
    ChatStore* store = m_store.get();
    const ChatHistoryCursor cursor = ChatHistoryCursor::of(edge);
    std::vector<MessageRecord> page;
    bool failed = false;
    // The window grows on a later turn of the loop, never inside the caller's request: a read
    // that finishes at once would otherwise answer before the caller returns.
    co_await nextEventLoopTurn();
    try {
        // One more than a page tells whether the window still has more beyond it.
        auto read = [store, conversationID, cursor, older] {
            return store->fetchMessagesBeyond(conversationID, cursor, older, pageStep + 1);
        };
        auto reading = offMainThread(std::move(read));
        page = co_await reading;
    } catch (const std::exception&) {
        failed = true;
    }
    // A page that no longer fits is dropped without lowering the loading flag, which by now
    // belongs to whatever replaced the window.
    if (task->isCancelled() || !self || self->m_selectedConversation != conversationID
        || self->m_messageWindowGeneration != generation)
        co_return;
    if (failed) {
        self->setIsLoadingMessagePage(false);
        self->showWarning(AppModelText::tr("消息读取失败"));
        co_return;
    }
    // With 101 messages read there is more beyond, and the one farthest from the held window is
    // removed to leave 100. With exactly 100 or fewer, all are kept and that end is reached.
    const bool more = page.size() > size_t(pageStep);
    if (more)
        page.erase(older ? page.begin() : page.end() - 1);
    const int joined = int(page.size());
    // The list is moved out and handed back through setMessages with no suspension in between, so
    // no other task on this thread resumes while it is empty.
    MessageList window = std::move(self->m_messages);
    window.insert(older ? window.begin() : window.end(), std::make_move_iterator(page.begin()),
                  std::make_move_iterator(page.end()));
    // The join tells how many messages were added at each end: a full older page gives 100 at the
    // front and 0 at the back.
    self->setMessages(std::move(window), older ? MessageWindowJoin{joined, 0} : MessageWindowJoin{0, joined});
    if (older)
        self->setHasOlderMessages(more);
    else
        self->setHasNewerMessages(more);
    self->setIsLoadingMessagePage(false);
    self->showPendingHighlight();
}

// Marks up to the highest envID among the loaded messages; messages without one are passed over,
// and with none at all the mark is 0. It is taken before the first suspension, while m_messages
// still belongs to the conversation just checked.
QCoro::Task<void> AppModel::markConversationRead()
{
    const OptionalConversation visible = m_visibleConversation;
    if (!visible || m_selectedConversation != visible || !isViewingConversation(visible))
        co_return;
    qint64 mark = 0;
    for (const MessageRecord& message : m_messages) {
        if (message.envID)
            mark = std::max(mark, *message.envID);
    }
    QPointer<AppModel> self(this);
    ChatStore* store = m_store.get();
    std::shared_ptr<NotificationCenter> notifications = m_notifications;
    const ConversationID conversationID = *visible;
    try {
        auto markRead = [store, conversationID, mark] { store->markConversationRead(conversationID, mark); };
        auto marking = offMainThread(std::move(markRead));
        co_await marking;
    } catch (const std::exception&) {
        // The badge and the notifications are still brought up to date.
    }
    co_await notifications->removeDelivered(conversationID.hex());
    if (self)
        co_await self->updateBadge();
}

// An empty argument equals an empty m_visibleConversation, so a caller for whom that matters must
// rule it out first, as markConversationRead does.
bool AppModel::isViewingConversation(const OptionalConversation& conversationID) const
{
    return m_applicationActive && m_visibleConversation == conversationID;
}

} // namespace tessarin
