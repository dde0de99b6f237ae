// Typing notices: sent to the peer of a one-to-one conversation who has just written, received
// ones shown for a few seconds.

#include "Tessarin/Model/AppModel.h"

#include <QDateTime>
#include <QPointer>

#include <chrono>

namespace tessarin {

namespace {
using namespace std::chrono_literals;

// Least time between two "typing" notices: changes at 0, 500 and 2000 ms send at 0 and 2000.
constexpr qint64 typingOnIntervalMillis = 2000;
constexpr qint64 queueAgeLimitMillis = 3000;
constexpr auto idleTime = 4s;
// Three times the sending interval, so with a peer that repeats its notice every 2 seconds the
// indicator outlasts a lost one.
constexpr auto remoteExpiry = 6s;

QDateTime dateOf(qint64 millis)
{
    return QDateTime::fromMSecsSinceEpoch(millis, Qt::UTC);
}
} // namespace

qint64 AppModel::typingNow() const
{
    return m_clock->nowMillis();
}

bool AppModel::isConnected() const
{
    return m_connection.kind == ChatConnectionState::Kind::connected;
}

// A received message is what gives a conversation its activation window; without one,
// composerTextChanged sends nothing there.
void AppModel::noteIncomingMessage(const MessageRecord& message)
{
    if (message.outgoing)
        return;
    const qint64 now = typingNow();
    TypingState& typing = *m_typing;
    // Expired windows are dropped on each received message, so the map does not keep growing. The
    // visible conversation keeps its window even when expired, since the user may still be writing
    // there.
    for (auto window = typing.typingActivation.begin(); window != typing.typingActivation.end();) {
        if (window->expiresAt >= dateOf(now) || window.key() == m_visibleConversation)
            ++window;
        else
            window = typing.typingActivation.erase(window);
    }
    // The window is built from the time of sending, not of arrival, and replaces an earlier one
    // for the same conversation.
    TypingActivationWindow window(dateOf(message.sentAt));
    // The user is already in this conversation, so the entry is recorded now instead of waiting
    // for noteComposerEntered.
    if (m_visibleConversation == message.convID && m_applicationActive)
        window.markEntered(dateOf(now));
    typing.typingActivation.insert(message.convID, window);
}

void AppModel::noteComposerEntered(const ConversationID& conversationID)
{
    if (!m_applicationActive)
        return;
    const auto window = m_typing->typingActivation.find(conversationID);
    if (window != m_typing->typingActivation.end())
        window->markEntered(dateOf(typingNow()));
}

void AppModel::clearTypingActivation(const ConversationID& conversationID)
{
    // The window is reset in place and stays in the map until noteIncomingMessage prunes or
    // replaces it.
    const auto window = m_typing->typingActivation.find(conversationID);
    if (window != m_typing->typingActivation.end())
        window->reset();
}

// Each condition that rules out a notice also ends one already running: empty text, no connection,
// another conversation on screen, not one-to-one, the user's own account as peer, or a window that
// refuses editing.
void AppModel::composerTextChanged(bool hasText, const ConversationID& conversationID)
{
    TypingState& typing = *m_typing;
    const auto stop = [this, conversationID] { updateOutgoingTyping(conversationID); };
    if (!hasText || !isConnected() || m_visibleConversation != conversationID) {
        stop();
        return;
    }
    const std::optional<ConversationRecord> conversation = findConversation(conversationID);
    if (!conversation || conversation->kind != ConversationKind::direct || !conversation->peerUserID) {
        stop();
        return;
    }
    const UserID peer = *conversation->peerUserID;
    if (m_identity && m_identity->userID == peer) {
        stop();
        return;
    }
    const auto window = typing.typingActivation.find(conversationID);
    if (window == typing.typingActivation.end() || !window->markEditing(dateOf(typingNow()))) {
        stop();
        return;
    }
    // Only one outgoing notice exists at a time. Moving to another conversation first ends the old
    // one, so its peer is told to stop before the new peer is told to start.
    if (!typing.outgoingTyping || typing.outgoingTyping->conversationID != conversationID) {
        if (typing.outgoingTyping)
            updateOutgoingTyping(std::nullopt);
        typing.outgoingTyping = OutgoingTypingState{conversationID, peer};
        // The distant past makes the interval test below pass, so the first change in a
        // conversation is announced at once.
        typing.lastTypingSent = TypingState::distantPast;
    }
    const qint64 now = typingNow();
    if (now - typing.lastTypingSent >= typingOnIntervalMillis) {
        typing.lastTypingSent = now;
        enqueueTypingSend(peer, true);
    }
    // Each accepted change restarts the idle timer, so typing ends 4 seconds after the last
    // change, not after the first.
    cancelTask(typing.typingIdleTask);
    typing.typingIdleTask = newTask();
    runAfter(typing.typingIdleTask, idleTime,
             [conversationID](AppModel& model) { model.updateOutgoingTyping(conversationID); });
}

// Ends outgoing typing. Without an ID it ends whichever conversation is active; with one it leaves
// the notice of another conversation alone, so a late timer or call cannot stop the wrong one.
void AppModel::updateOutgoingTyping(const std::optional<ConversationID>& conversationID)
{
    TypingState& typing = *m_typing;
    std::optional<ConversationID> ended = conversationID;
    if (!ended && typing.outgoingTyping)
        ended = typing.outgoingTyping->conversationID;
    // Editing ends on the window even when no notice is running, hence before the early returns.
    if (ended) {
        const auto window = typing.typingActivation.find(*ended);
        if (window != typing.typingActivation.end())
            window->endEditing();
    }
    if (!typing.outgoingTyping)
        return;
    if (conversationID && *conversationID != typing.outgoingTyping->conversationID)
        return;
    cancelTask(typing.typingIdleTask);
    typing.typingIdleTask.reset();
    const UserID peer = typing.outgoingTyping->peerID;
    typing.outgoingTyping.reset();
    typing.lastTypingSent = TypingState::distantPast;
    // Without a connection nothing is queued, and the peer's indicator is left to expire.
    if (isConnected())
        enqueueTypingSend(peer, false);
}

// Each send holds the one queued before it, which forms a chain; typingSendTask is its newest
// link. The time of queuing travels along so that runTypingSend can judge the age later.
void AppModel::enqueueTypingSend(const UserID& peer, bool active)
{
    std::shared_ptr<TypingSend> previous = m_typing->typingSendTask;
    auto send = std::make_shared<TypingSend>();
    m_typing->typingSendTask = send;
    runTypingSend(previous, send, peer, active, typingNow());
}

QCoro::Task<void> AppModel::runTypingSend(std::shared_ptr<TypingSend> previous, std::shared_ptr<TypingSend> send,
                                          UserID peer, bool active, qint64 requestedAt)
{
    QPointer<AppModel> self(this);
    // Notices reach the engine one at a time, in the order they were queued.
    while (previous && !previous->finished)
        co_await previous->finishedWakeup.wait();
    // Letting go of the finished predecessor here keeps it from living on through the send below.
    previous.reset();
    // Only a "typing" notice goes stale: queued at 10,000 ms it is still sent at 13,000 and
    // dropped at 13,001. A stop is sent however late, as it ends an indicator.
    const bool stale = active && self && self->typingNow() - requestedAt > queueAgeLimitMillis;
    if (self && !send->control->isCancelled() && !stale) {
        try {
            const QCoro::Task<void> sending = self->m_session->sendTyping(peer, active);
            co_await sending;
        } catch (const std::exception&) {
            // A lost notice only leaves the peer's indicator to its own expiry.
        }
    }
    // Set also when the notice was skipped or failed, or the next send would wait forever. The
    // flag comes before the wake-up because the waiter's loop tests it again.
    send->finished = true;
    send->finishedWakeup.wakeAll();
}

bool AppModel::isPeerTyping(const ConversationID& conversationID) const
{
    for (const RemoteTypingState& remote : m_typing->remoteTyping) {
        if (remote.conversationID == conversationID)
            return true;
    }
    return false;
}

void AppModel::handleTypingEvent(const UserID& userID, const DeviceID& deviceID, const ConversationID& conversationID,
                                 bool active)
{
    // The notice counts only if the sender is the peer of that very one-to-one conversation; a
    // group or a mismatched ID is ignored.
    const bool listed = std::any_of(m_conversations.begin(), m_conversations.end(), [&](const ConversationRecord& c) {
        return c.convID == conversationID && c.kind == ConversationKind::direct && c.peerUserID == userID;
    });
    if (!listed)
        return;
    // The device's earlier entry and timer go first, or the old timer would remove the renewed
    // entry too early. State is kept per device, so a peer writing on two devices shows as typing
    // until both have ended.
    clearRemoteTyping(deviceID);
    if (!active)
        return;
    m_typing->remoteTyping.insert(deviceID, RemoteTypingState{userID, conversationID});
    TaskHandle expiry = newTask();
    m_typing->remoteTypingExpiry.insert(deviceID, expiry);
    runAfter(expiry, remoteExpiry, [deviceID](AppModel& model) { model.clearRemoteTyping(deviceID); });
    Q_EMIT remoteTypingChanged();
}

void AppModel::clearRemoteTyping(const DeviceID& deviceID)
{
    // Taking the handle removes it from the map as well; a device without a timer yields null and
    // is skipped.
    if (const TaskHandle expiry = m_typing->remoteTypingExpiry.take(deviceID))
        expiry->cancel();
    if (m_typing->remoteTyping.remove(deviceID) > 0)
        Q_EMIT remoteTypingChanged();
}

void AppModel::resetTyping()
{
    TypingState& typing = *m_typing;
    cancelTask(typing.typingIdleTask);
    typing.typingIdleTask.reset();
    if (typing.typingSendTask)
        typing.typingSendTask->control->cancel();
    typing.typingSendTask.reset();
    typing.outgoingTyping.reset();
    typing.typingActivation.clear();
    for (const TaskHandle& expiry : std::as_const(typing.remoteTypingExpiry))
        expiry->cancel();
    typing.remoteTypingExpiry.clear();
    // Noted before the map is cleared, so listeners hear one change, after all state is gone, and
    // none if nobody was typing.
    const bool wasTyping = !typing.remoteTyping.isEmpty();
    typing.remoteTyping.clear();
    if (wasTyping)
        Q_EMIT remoteTypingChanged();
}

} // namespace tessarin
