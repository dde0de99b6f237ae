#include "Tessarin/Chat/Conversation/ChatTimelineController.h"

#include "Tessarin/Preferences/AppPreferences.h"
#include "Tessarin/Chat/Bubbles/MessageRowStateStore.h"
#include "Tessarin/Chat/Bubbles/TimeSeparator.h"
#include "Tessarin/Chat/Conversation/ChatMessageRow.h"
#include "Tessarin/Chat/Conversation/ChatPageContext.h"
#include "Tessarin/Chat/Conversation/ConversationServices.h"
#include "Tessarin/Chat/Conversation/HistoryPaging.h"
#include "Tessarin/Contacts/GroupNoticeRow.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/TokenColor.h"
#include "Tessarin/Design/Typography.h"
#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Model/MessageWindowPlace.h"
#include "Tessarin/Design/HoverScrollThumb.h"

#include <QKeyEvent>
#include <QLabel>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <utility>

namespace tessarin {

ChatTimelineController::ChatTimelineController(ChatPageContext& page, MacMessageSelection* selection, QObject* parent)
    : QObject(parent), m_page(page), m_rowStates(new MessageRowStateStore(this)),
      m_rowContext(new ChatRowContext(page.model, page.services, selection, this)),
      m_timeline(new ConversationTimeline),
      m_noticeLines([model = page.model](const GroupNotice& notice) { return GroupNoticeRow::line(model, notice); })
{
    m_timeline->setRowBuilder(
        [this](const ChatTimelineEntry& entry, QWidget* previous) { return buildRow(entry, previous); });
    connect(m_timeline, &ConversationTimeline::userScrolled, this, &ChatTimelineController::handleUserScroll);
    connect(m_timeline, &ConversationTimeline::visibleRangeChanged, this, &ChatTimelineController::handleVisibleRange);
    if (HoverScrollThumb* thumb = m_timeline->hoverThumb())
        thumb->setOnJump([this](double fraction) { jumpToFraction(fraction); });
    // The located row's band spans the timeline; the row itself is only as wide as a bubble's column.
    connect(m_rowContext, &ChatRowContext::highlightedRowChanged, this, [this] {
        const std::optional<MessageID> row = m_rowContext->highlightedRow();
        m_timeline->setRowBand(row ? std::optional<QString>(ConversationTimeline::itemID(
                                         ChatTimelineEntry::ID{ChatTimelineEntry::ID::Kind::message, *row}))
                                   : std::nullopt);
    });
}

void ChatTimelineController::connectModel()
{
    AppModel* model = m_page.model;
    m_windowPlace = new MessageWindowPlace(model, this);
    connect(m_windowPlace, &MessageWindowPlace::changed, this, &ChatTimelineController::showWindowPlace);
    connect(model, &AppModel::isLoadingMessagePageChanged, this, &ChatTimelineController::messagePageLoadingChanged);
}

QWidget* ChatTimelineController::buildRow(const ChatTimelineEntry& entry, QWidget* previous)
{
    // A separator or notice gone out of view shows the next one: only its text changes.
    if (entry.isTimeSeparator) {
        auto* separator = qobject_cast<TimeSeparator*>(previous);
        if (!separator)
            return new TimeSeparator(entry.message.sentDate());
        separator->setDate(entry.message.sentDate());
        return separator;
    }
    if (isGroupNotice(entry.message)) {
        auto* label = qobject_cast<QLabel*>(previous);
        if (!label) {
            label = new QLabel;
            label->setTextFormat(Qt::PlainText);
            label->setAlignment(Qt::AlignCenter);
            label->setWordWrap(true);
            label->setFont(Typography::font(Typography::Style::caption));
            setTokenColor(label, QPalette::WindowText, DesignTokens::secondaryLabel());
            // In the timeline a label draws in the list's text colour, not in its own.
            label->setForegroundRole(QPalette::WindowText);
        }
        label->setText(m_noticeLines.line(entry.message.msgID));
        return label;
    }
    std::shared_ptr<MessageRowState> state = m_rowStates->state(entry.message.msgID);
    if (auto* row = qobject_cast<ChatMessageRow*>(previous); row && row->rebind(entry.message, state))
        return row;
    return new ChatMessageRow(m_rowContext, entry.message, std::move(state));
}

ChatMessageRow* ChatTimelineController::row(const MessageID& id) const
{
    QWidget* holder = m_timeline->rowWidget({ChatTimelineEntry::ID::Kind::message, id});
    return holder ? holder->findChild<ChatMessageRow*>() : nullptr;
}

TimelinePresentation ChatTimelineController::presentation() const
{
    TimelinePresentation presentation;
    presentation.scale = m_page.environment.textScale;
    presentation.compact = m_page.environment.compactWindow;
    const AppModel* model = m_page.model;
    presentation.noticeNames = noticeNames(m_noticeUsers, [model](const UserID& user) { return model->displayName(user); });
    if (m_page.environment.preferences)
        presentation.language = m_page.environment.preferences->values().interfaceLanguage;
    presentation.appearance = DesignTokens::appearanceOf(m_page.page);
    presentation.sendRefused = isFormerGroupMember() || m_page.model->peerAccountGone(m_page.conversationID);
    return presentation;
}

bool ChatTimelineController::isFormerGroupMember() const
{
    const AppModel* model = m_page.model;
    const auto& group = model->groupState();
    const auto& me = model->identity();
    if (!group || group->convID != m_page.conversationID || !group->isHealthy || !me)
        return false;
    const auto& members = model->groupMembers();
    return std::none_of(members.begin(), members.end(),
                        [&](const GroupMemberRecord& member) { return member.userID == me->userID && member.isActive(); });
}

const ConversationTimeline::Nodes& ChatTimelineController::entries() const { return m_timeline->nodes(); }

void ChatTimelineController::refresh()
{
    const TimelinePresentation shown = presentation();
    m_rowContext->sendRefused = shown.sendRefused;
    // Only a name that changed draws the rows again: a sender new to the window (a page of a
    // group) brings its row with its name already.
    for (auto it = m_rowNames.begin(); it != m_rowNames.end(); ++it) {
        QString name = m_page.model->displayName(it.key());
        if (name != it.value()) {
            it.value() = std::move(name);
            ++m_rowNamesRevision;
        }
    }
    const auto& me = m_page.model->identity();
    m_noticeLines.setWriting(noticeWriting(shown, me ? qHash(me->userID) : 0));
    m_timeline->setContentRevision(qHashMulti(0, shown, m_attachmentsRevision, m_rowNamesRevision));
}

void ChatTimelineController::attachmentsChanged()
{
    ++m_attachmentsRevision; // the stand-in rows read attachments when they are built
    refresh();
}

// Entries, row states and notice names are carried over for the messages that stayed, so a
// page costs its own messages, not the whole window again.
bool ChatTimelineController::messagesChanged()
{
    AppModel* model = m_page.model;
    const auto& messages = model->messages();
    const AppModel::MessageWindowJoin join = model->messageWindowJoin();
    const size_t joined = size_t(join.older) + size_t(join.newer);
    // Each node read the names its row shows when it was made: everyone its notice names, the
    // sender of a received message (its avatar, its recall notice) and of the message it quotes.
    auto addNamedUsers = [this, model](const ConversationTimeline::Nodes& nodes) {
        auto named = [this, model](const UserID& user) {
            if (!m_rowNames.contains(user))
                m_rowNames.insert(user, model->displayName(user));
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
    m_timeline->setFollowsTail(m_page.state.followLatest && !model->historyAnchor());
    refresh();
    showWindowPlace();

    const std::optional<MessageID> last = messages.empty() ? std::nullopt : std::optional(messages.back().msgID);
    if (last != m_lastMessageID) {
        m_lastMessageID = last;
        lastMessageChanged();
    }
    // A locate that waited for its window.
    if (model->highlightedMessage() && m_rowContext->highlightedRow() != model->highlightedMessage())
        runLocate();
    const std::optional<qint64> envID = messages.empty() ? std::nullopt : messages.back().envID;
    return std::exchange(m_lastEnvID, envID) != envID;
}

void ChatTimelineController::lastMessageChanged()
{
    const AppModel* model = m_page.model;
    if (!m_page.isActive() || model->historyAnchor() || model->highlightedMessage() || !m_page.state.followLatest
        || !m_lastMessageID)
        return;
    scrollToLatest(!m_page.environment.reduceMotion);
}

void ChatTimelineController::setScrollRequest(std::optional<ChatTimelineScrollRequest> request)
{
    m_page.state.timelineScrollRequest = request;
    m_timeline->setScrollRequest(request);
}

void ChatTimelineController::scrollToLatest(bool animated)
{
    setScrollRequest(ChatTimelineScrollRequest{QUuid::createUuid(), std::nullopt, animated});
}

bool ChatTimelineController::showsBackToLatest() const
{
    return m_page.model->historyAnchor().has_value() || !m_page.state.followLatest;
}

void ChatTimelineController::backToLatest()
{
    m_page.state.followLatest = true;
    if (m_page.model->historyAnchor())
        m_page.model->returnToLatestMessages();
    m_timeline->setFollowsTail(true);
    setScrollRequest(ChatTimelineScrollRequest{QUuid::createUuid(), std::nullopt, false});
    m_page.render();
}

void ChatTimelineController::handleUserScroll(bool nearBottom)
{
    if (m_page.state.followLatest == nearBottom)
        return;
    m_page.state.followLatest = nearBottom;
    m_timeline->setFollowsTail(nearBottom && !m_page.model->historyAnchor());
    m_page.render();
}

bool ChatTimelineController::showsLoadingIndicator() const
{
    return m_page.model->isLoadingMessagePage() && !m_page.model->messages().empty();
}

void ChatTimelineController::handleVisibleRange(int lower, int upper)
{
    AppModel* model = m_page.model;
    HistoryPaging::Window window{model->isLoadingMessagePage(), model->hasOlderMessages(), model->hasNewerMessages(),
                                 int(entries().size())};
    // A load that ends without moving the rows (the window read again whole, a failed page)
    // brings no new report, so a page refused now would never be asked for again.
    if (window.loading) {
        HistoryPaging::Window idle = window;
        idle.loading = false;
        if (HistoryPaging::request(lower, upper, idle, m_page.isActive()) != HistoryPaging::Request::none)
            m_pageWantedWhileLoading = true;
    }
    switch (HistoryPaging::request(lower, upper, window, m_page.isActive())) {
    case HistoryPaging::Request::older:
        model->loadMoreMessages(true);
        break;
    case HistoryPaging::Request::newer:
        model->loadMoreMessages(false);
        break;
    case HistoryPaging::Request::none:
        break;
    }
}

// The range is reported again once the rows the load brought are in place, so a page is asked
// for only if the rows in view still need one.
void ChatTimelineController::messagePageLoadingChanged()
{
    if (m_page.model->isLoadingMessagePage() || !std::exchange(m_pageWantedWhileLoading, false))
        return;
    m_timeline->reportVisibleRangeAgain();
}

// After a page that failed, the rows in view stay where they are and the timeline reports no
// new range; the reader's next turn of the wheel against that edge asks for the page again.
void ChatTimelineController::wheelAgainstEdge(int wheelDelta)
{
    const AppModel* model = m_page.model;
    if (model->isLoadingMessagePage() || wheelDelta == 0)
        return;
    const QScrollBar* bar = m_timeline->verticalScrollBar();
    const bool olderDue = wheelDelta > 0 && bar->value() <= bar->minimum() && model->hasOlderMessages();
    const bool newerDue = wheelDelta < 0 && bar->value() >= bar->maximum() && model->hasNewerMessages();
    if (olderDue || newerDue)
        m_timeline->reportVisibleRangeAgain();
}

bool ChatTimelineController::navigateByKey(const QKeyEvent* event)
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
void ChatTimelineController::showWindowPlace()
{
    HoverScrollThumb* thumb = m_timeline->hoverThumb();
    if (thumb && m_windowPlace) {
        const ChatHistoryPlace place = m_windowPlace->place();
        thumb->setUnloadedRows(place.older, place.newer, qint64(m_page.model->messages().size()));
    }
}

void ChatTimelineController::jumpToFraction(double fraction)
{
    if (!m_windowPlace || !m_windowPlace->isCurrent())
        return;
    const ChatHistoryPlace place = m_windowPlace->place();
    const qint64 total = place.older + qint64(m_page.model->messages().size()) + place.newer;
    if (total <= 0)
        return;
    const qint64 position = std::clamp<qint64>(std::llround(fraction * double(total - 1)), 0, total - 1);
    if (position == total - 1)
        backToLatest();
    else
        showMessageAt(position);
}

void ChatTimelineController::showMessageAt(qint64 position)
{
    if (!m_windowPlace)
        return;
    m_page.state.followLatest = false;
    m_timeline->setFollowsTail(false);
    // A message the window holds is only scrolled to; one beyond it is located as a search hit
    // is, and shown the same way. The counts tell where the window lies only once read, and the
    // first message is held only when nothing older is.
    const ChatHistoryPlace place = m_windowPlace->place();
    const auto& messages = m_page.model->messages();
    const qint64 index = position - place.older;
    const bool held = position == 0 ? !messages.empty() && !m_page.model->hasOlderMessages()
                                    : m_windowPlace->isCurrent() && index >= 0 && index < qint64(messages.size());
    if (held) {
        const MessageID id = messages[size_t(position == 0 ? 0 : index)].msgID;
        setScrollRequest(ChatTimelineScrollRequest{QUuid::createUuid(),
                                                   ChatTimelineEntry::ID{ChatTimelineEntry::ID::Kind::message, id}, false});
        m_page.render();
        return;
    }
    m_windowPlace->show(position);
}

void ChatTimelineController::runLocate()
{
    AppModel* model = m_page.model;
    const quint64 generation = ++m_locateGeneration;
    const auto target = model->highlightedMessage();
    if (!target) {
        m_rowContext->setHighlightedRow(std::nullopt);
        return;
    }
    if (!model->message(*target)) {
        if (!model->isLoadingMessagePage())
            model->setHighlightedMessage(std::nullopt);
        return;
    }
    setScrollRequest(ChatTimelineScrollRequest{QUuid::createUuid(),
                                               ChatTimelineEntry::ID{ChatTimelineEntry::ID::Kind::message, *target},
                                               !m_page.environment.reduceMotion});
    m_rowContext->setHighlightedRow(target);
    m_page.environment.schedule(1200, this, [this, generation, target] {
        // A newer locate replaced this one: leave it alone.
        if (generation == m_locateGeneration && m_page.model->highlightedMessage() == target)
            m_page.model->setHighlightedMessage(std::nullopt);
    });
}

} // namespace tessarin
