// The conversation page's timeline: entries, follow-latest, back to latest, paging and locate.

#include "Tessarin/Chat/Bubbles/MessageRowStateStore.h"
#include "Tessarin/Chat/Conversation/ChatView.h"

#include "Tessarin/Chat/Conversation/ChatMessageRow.h"
#include "Tessarin/Chat/Conversation/ConversationTimeline.h"
#include "Tessarin/Chat/ReadAloud/MessageReadAloud.h"
#include "Tessarin/Design/HoverScrollThumb.h"
#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Model/MessageWindowPlace.h"
#include "Tessarin/Preferences/AppPreferences.h"

#include <QKeyEvent>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <utility>

namespace tessarin {

TimelinePresentation ChatView::presentation() const
{
    TimelinePresentation presentation;
    presentation.scale = m_environment.textScale;
    presentation.compact = m_environment.compactWindow;
    const AppModel* model = m_model;
    presentation.noticeNames = noticeNames(m_noticeUsers, [model](const UserID& user) { return model->displayName(user); });
    if (m_environment.preferences)
        presentation.language = m_environment.preferences->values().interfaceLanguage;
    presentation.appearance = DesignTokens::appearanceOf(this);
    presentation.sendRefused = isFormerGroupMember();
    return presentation;
}

bool ChatView::isFormerGroupMember() const
{
    const auto& group = m_model->groupState();
    const auto& me = m_model->identity();
    if (!group || group->convID != m_conversationID || !group->isHealthy || !me)
        return false;
    const auto& members = m_model->groupMembers();
    return std::none_of(members.begin(), members.end(),
                        [&](const GroupMemberRecord& member) { return member.userID == me->userID && member.isActive(); });
}

const ConversationTimeline::Nodes& ChatView::entries() const { return m_timeline->nodes(); }

void ChatView::refreshTimeline()
{
    const TimelinePresentation shown = presentation();
    m_rowContext->sendRefused = shown.sendRefused;
    // Only a name that changed draws the rows again: a sender new to the window (a page of a
    // group) brings its row with its name already.
    for (auto it = m_rowNames.begin(); it != m_rowNames.end(); ++it) {
        QString name = m_model->displayName(it.key());
        if (name != it.value()) {
            it.value() = std::move(name);
            ++m_rowNamesRevision;
        }
    }
    const auto& me = m_model->identity();
    m_noticeLines.setWriting(noticeWriting(shown, me ? qHash(me->userID) : 0));
    m_timeline->setContentRevision(qHashMulti(0, shown, m_attachmentsRevision, m_rowNamesRevision));
}

// Entries, row states and notice names are carried over for the messages that stayed, so a
// page costs its own messages, not the whole window again.
void ChatView::messagesChanged()
{
    const auto& messages = m_model->messages();
    const AppModel::MessageWindowJoin join = m_model->messageWindowJoin();
    const size_t joined = size_t(join.older) + size_t(join.newer);
    // Each node read the names its row shows when it was made: everyone its notice names, the
    // sender of a received message (its avatar, its recall notice) and of the message it quotes.
    auto addNamedUsers = [this](const ConversationTimeline::Nodes& nodes) {
        auto named = [this](const UserID& user) {
            if (!m_rowNames.contains(user))
                m_rowNames.insert(user, m_model->displayName(user));
        };
        for (const ConversationTimeline::Node& node : nodes) {
            for (const UserID& user : node->noticeUsers)
                m_noticeUsers.insert(user);
            if (!node->entry.isTimeSeparator && !node->entry.message.outgoing)
                named(node->entry.message.senderUserID);
            if (node->quoted)
                named(node->quoted->senderUserID);
        }
    };
    if (joined > 0 && m_messageCount + joined == messages.size()) {
        const ConversationTimeline::Join page = joinedTimelineNodes(messages, join.older, join.newer, m_timeline->nodes());
        addNamedUsers(page.older);
        addNamedUsers(page.newer);
        m_noticeLines.add(page.older);
        m_noticeLines.add(page.newer);
        m_timeline->joinNodes(page);
    } else {
        ConversationTimelineNodes update = timelineNodes(messages, m_timeline->nodes());
        if (!update.dropped.isEmpty())
            m_rowStates->forget(update.dropped);
        m_noticeUsers.clear();
        addNamedUsers(update.nodes);
        m_noticeLines.replace(update.nodes);
        m_timeline->setNodes(std::move(update.nodes));
    }
    m_messageCount = messages.size();
    m_timeline->setFollowsTail(m_state.followLatest && !m_model->historyAnchor());
    refreshTimeline();
    showWindowPlace();

    const std::optional<MessageID> last = messages.empty() ? std::nullopt : std::optional(messages.back().msgID);
    if (last != m_lastMessageID) {
        m_lastMessageID = last;
        lastMessageChanged();
    }
    const std::optional<qint64> envID = messages.empty() ? std::nullopt : messages.back().envID;
    if (envID != m_lastEnvID) {
        m_lastEnvID = envID;
        newMessageArrived();
    }
    // The quote waiting in the composer follows a recall of its message: neither the bar nor
    // the reply may show the recalled text again.
    if (m_state.quoting && !m_state.quoting->recalled) {
        const auto quoted = std::find_if(messages.begin(), messages.end(),
                                         [&](const MessageRecord& m) { return m.msgID == m_state.quoting->msgID; });
        if (quoted != messages.end() && quoted->recalled)
            m_state.quoting = *quoted;
    }
    // Nor may reading aloud speak it.
    if (m_readAloud && m_readAloud->conversationID() == m_conversationID) {
        QSet<MessageID> recalled;
        for (const MessageRecord& message : messages) {
            if (message.recalled)
                recalled.insert(message.msgID);
        }
        if (!recalled.isEmpty())
            m_readAloud->withdraw(recalled);
    }
    // A locate that waited for its window.
    if (m_model->highlightedMessage() && m_rowContext->highlightedRow() != m_model->highlightedMessage())
        runLocate();
    render();
}

void ChatView::lastMessageChanged()
{
    if (!isActive() || m_model->historyAnchor() || m_model->highlightedMessage() || !m_state.followLatest
        || !m_lastMessageID)
        return;
    scrollToLatest(!m_environment.reduceMotion);
}

void ChatView::setScrollRequest(std::optional<ChatTimelineScrollRequest> request)
{
    m_state.timelineScrollRequest = request;
    m_timeline->setScrollRequest(request);
}

void ChatView::scrollToLatest(bool animated)
{
    setScrollRequest(ChatTimelineScrollRequest{QUuid::createUuid(), std::nullopt, animated});
}

bool ChatView::showsBackToLatest() const { return m_model->historyAnchor().has_value() || !m_state.followLatest; }

void ChatView::backToLatest()
{
    m_state.followLatest = true;
    if (m_model->historyAnchor())
        m_model->returnToLatestMessages();
    m_timeline->setFollowsTail(true);
    setScrollRequest(ChatTimelineScrollRequest{QUuid::createUuid(), std::nullopt, false});
    render();
}

void ChatView::handleUserScroll(bool nearBottom)
{
    if (m_state.followLatest == nearBottom)
        return;
    m_state.followLatest = nearBottom;
    m_timeline->setFollowsTail(nearBottom && !m_model->historyAnchor());
    render();
}

bool ChatView::showsLoadingIndicator() const { return m_model->isLoadingMessagePage() && !m_model->messages().empty(); }

void ChatView::handleVisibleRange(int lower, int upper)
{
    HistoryPaging::Window window{m_model->isLoadingMessagePage(), m_model->hasOlderMessages(),
                                 m_model->hasNewerMessages(), int(entries().size())};
    // A load that ends without moving the rows (the window read again whole, a failed page)
    // brings no new report, so a page refused now would never be asked for again.
    if (window.loading) {
        HistoryPaging::Window idle = window;
        idle.loading = false;
        if (HistoryPaging::request(lower, upper, idle, isActive()) != HistoryPaging::Request::none)
            m_pageWantedWhileLoading = true;
    }
    switch (HistoryPaging::request(lower, upper, window, isActive())) {
    case HistoryPaging::Request::older:
        m_model->loadMoreMessages(true);
        break;
    case HistoryPaging::Request::newer:
        m_model->loadMoreMessages(false);
        break;
    case HistoryPaging::Request::none:
        break;
    }
}

// The range is reported again once the rows the load brought are in place, so a page is asked
// for only if the rows in view still need one.
void ChatView::messagePageLoadingChanged()
{
    if (m_model->isLoadingMessagePage() || !std::exchange(m_pageWantedWhileLoading, false))
        return;
    m_timeline->reportVisibleRangeAgain();
}

// After a page that failed, the rows in view stay where they are and the timeline reports no
// new range; the reader's next turn of the wheel against that edge asks for the page again.
void ChatView::wheelAgainstEdge(int wheelDelta)
{
    if (m_model->isLoadingMessagePage() || wheelDelta == 0)
        return;
    const QScrollBar* bar = m_timeline->verticalScrollBar();
    const bool olderDue = wheelDelta > 0 && bar->value() <= bar->minimum() && m_model->hasOlderMessages();
    const bool newerDue = wheelDelta < 0 && bar->value() >= bar->maximum() && m_model->hasNewerMessages();
    if (olderDue || newerDue)
        m_timeline->reportVisibleRangeAgain();
}

void ChatView::keyPressEvent(QKeyEvent* event)
{
    if (!navigateByKey(event))
        QWidget::keyPressEvent(event);
}

bool ChatView::navigateByKey(const QKeyEvent* event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (modifiers != Qt::NoModifier && modifiers != Qt::ControlModifier)
        return false;
    if (event->key() == Qt::Key_Home) {
        showMessageAt(0);
        return true;
    }
    if (event->key() == Qt::Key_End) {
        backToLatest();
        return true;
    }
    return false;
}

// The thumb stands for the whole conversation: what the window holds and what lies beyond it.
void ChatView::showWindowPlace()
{
    HoverScrollThumb* thumb = m_timeline->hoverThumb();
    if (thumb && m_windowPlace) {
        const ChatHistoryPlace place = m_windowPlace->place();
        thumb->setUnloadedRows(place.older, place.newer, qint64(m_model->messages().size()));
    }
}

void ChatView::jumpToFraction(double fraction)
{
    if (!m_windowPlace || !m_windowPlace->isCurrent())
        return;
    const ChatHistoryPlace place = m_windowPlace->place();
    const qint64 total = place.older + qint64(m_model->messages().size()) + place.newer;
    if (total <= 0)
        return;
    const qint64 position = std::clamp<qint64>(std::llround(fraction * double(total - 1)), 0, total - 1);
    if (position == total - 1)
        backToLatest();
    else
        showMessageAt(position);
}

void ChatView::showMessageAt(qint64 position)
{
    if (!m_windowPlace)
        return;
    m_state.followLatest = false;
    m_timeline->setFollowsTail(false);
    // A message the window holds is only scrolled to; one beyond it is located as a search hit
    // is, and shown the same way. The counts tell where the window lies only once read, and the
    // first message is held only when nothing older is.
    const ChatHistoryPlace place = m_windowPlace->place();
    const auto& messages = m_model->messages();
    const qint64 index = position - place.older;
    const bool held = position == 0 ? !messages.empty() && !m_model->hasOlderMessages()
                                    : m_windowPlace->isCurrent() && index >= 0 && index < qint64(messages.size());
    if (held) {
        const MessageID id = messages[size_t(position == 0 ? 0 : index)].msgID;
        setScrollRequest(ChatTimelineScrollRequest{QUuid::createUuid(),
                                                   ChatTimelineEntry::ID{ChatTimelineEntry::ID::Kind::message, id}, false});
        render();
        return;
    }
    m_windowPlace->show(position);
}

void ChatView::runLocate()
{
    const quint64 generation = ++m_locateGeneration;
    const auto target = m_model->highlightedMessage();
    if (!target) {
        m_rowContext->setHighlightedRow(std::nullopt);
        return;
    }
    if (!m_model->message(*target)) {
        if (!m_model->isLoadingMessagePage())
            m_model->setHighlightedMessage(std::nullopt);
        return;
    }
    setScrollRequest(ChatTimelineScrollRequest{QUuid::createUuid(),
                                           ChatTimelineEntry::ID{ChatTimelineEntry::ID::Kind::message, *target},
                                           !m_environment.reduceMotion});
    m_rowContext->setHighlightedRow(target);
    m_environment.schedule(1200, this, [this, generation, target] {
        // A newer locate replaced this one: leave it alone.
        if (generation == m_locateGeneration && m_model->highlightedMessage() == target)
            m_model->setHighlightedMessage(std::nullopt);
    });
}

} // namespace tessarin
