// Field assignment and its after-set steps; banner expiry.

#include "Tessarin/Model/AppModel.h"

#include <QPointer>

namespace tessarin {

namespace {
// How long a banner stays before setBanner's timer removes it. Danger banners get no timer.
constexpr std::chrono::seconds warningLifetime{6};

// Stores the value; true when it differed, so the caller announces the change.
template <typename T>
bool assign(T& field, T value)
{
    if (field == value)
        return false;
    field = std::move(value);
    return true;
}
} // namespace

void AppModel::setPhase(Phase value)
{
    if (assign(m_phase, std::move(value)))
        Q_EMIT phaseChanged();
    // Leaving the lock screen withdraws an open unlock prompt. A stop source can't be rearmed once
    // used, so a fresh one replaces it; otherwise the next prompt would be cancelled as soon as it
    // opened.
    if (!m_phase.is(Phase::Kind::locked)) {
        m_unlockPrompts.request_stop();
        m_unlockPrompts = std::stop_source();
    }
    // Runs on each call, changed phase or not: polling belongs to ready, and locking or revocation
    // stops it here.
    if (m_phase.is(Phase::Kind::ready))
        startMomentActivityPolling();
    else
        stopMomentActivityPolling();
}

void AppModel::setRestoredSessionOnLaunch(bool value)
{
    if (assign(m_restoredSessionOnLaunch, value))
        Q_EMIT restoredSessionOnLaunchChanged();
}

void AppModel::setConnection(ChatConnectionState value)
{
    // Read before assign overwrites it, for the comparison at the end.
    const ChatConnectionState previous = m_connection;
    if (assign(m_connection, value))
        Q_EMIT connectionChanged();
    // Kinds other than these two leave the flag as it was, so the notice does not flicker between
    // attempts.
    if (value.kind == ChatConnectionState::Kind::connected)
        setNetworkUnavailable(false);
    else if (value.kind == ChatConnectionState::Kind::waitingToReconnect)
        setNetworkUnavailable(true);
    const bool wasConnected = previous.kind == ChatConnectionState::Kind::connected;
    const bool isConnected = value.kind == ChatConnectionState::Kind::connected;
    // Signaling hears of transitions across connected: waiting to connected passes true, connected
    // to waiting passes false, connected to connected passes nothing.
    if (wasConnected != isConnected)
        dispatchSignaling(isConnected);
}

void AppModel::setNetworkUnavailable(bool value)
{
    if (assign(m_networkUnavailable, value))
        Q_EMIT networkUnavailableChanged();
}

void AppModel::setConversations(ConversationList value)
{
    // The epoch of the shown group has to be read from the old list, since the next line replaces
    // it. followShownGroupEpoch gets it afterwards to compare with the new list.
    const std::optional<qint64> shownEpoch = shownGroupEpoch();
    m_conversations = std::move(value);
    Q_EMIT conversationsChanged();
    refreshListedGroup();
    followShownGroupEpoch(shownEpoch);
}

void AppModel::setMessages(MessageList value) { setMessages(std::move(value), MessageWindowJoin()); }

void AppModel::setMessages(MessageList value, MessageWindowJoin join)
{
    // List and join are both in place before the signal, so a handler never pairs new messages
    // with the join of the old ones.
    m_messages = std::move(value);
    m_messageWindowJoin = join;
    Q_EMIT messagesChanged();
}

void AppModel::setContacts(ContactMap value)
{
    m_contacts = std::move(value);
    Q_EMIT contactsChanged();
}

void AppModel::setAttachments(AttachmentMap value)
{
    m_attachments = std::move(value);
    Q_EMIT attachmentsChanged();
}

void AppModel::setUpload(const QString& key, std::optional<double> progress)
{
    // Tests for presence: a progress of 0.0 keeps the entry, no value removes it. Finished and
    // abandoned uploads therefore look the same here.
    if (progress)
        m_uploads.insert(key, *progress);
    else
        m_uploads.remove(key);
    Q_EMIT uploadsChanged();
}

void AppModel::setIdentity(std::optional<LocalIdentity> value)
{
    m_identity = std::move(value);
    Q_EMIT identityChanged();
}

void AppModel::setVisibleConversation(OptionalConversation value)
{
    if (assign(m_visibleConversation, value))
        Q_EMIT visibleConversationChanged();
}

void AppModel::setApplicationActive(bool value)
{
    if (assign(m_applicationActive, value))
        Q_EMIT applicationActiveChanged();
}

void AppModel::setSelectedConversation(OptionalConversation value)
{
    // Choosing the open chat again changes nothing, so the place in its history and its highlights
    // are kept.
    if (!assign(m_selectedConversation, value))
        return;
    Q_EMIT selectedConversationChanged();
    // These belong to the chat just left. They are cleared before selectConversation runs, so the
    // new chat does not start from another chat's anchor.
    setHistoryAnchor(std::nullopt);
    setPendingHistoryHighlight(std::nullopt);
    setHighlightedMessage(std::nullopt);
    selectConversation();
}

void AppModel::setBanner(OptionalBanner value)
{
    if (assign(m_banner, value))
        Q_EMIT bannerChanged();
    // The old timer is dropped even when the banner is equal to the last one, so showing it again
    // starts the six seconds afresh.
    cancelTask(m_bannerExpiry);
    m_bannerExpiry.reset();
    if (!m_banner || m_banner->kind == Banner::Kind::danger)
        return;
    TaskHandle task = newTask();
    m_bannerExpiry = task;
    // The timer remembers which banner it was set for, and one with a different id is left
    // standing.
    const QUuid shown = m_banner->id;
    runAfter(task, warningLifetime, [shown](AppModel& model) {
        if (model.m_banner && model.m_banner->id == shown)
            model.setBanner(std::nullopt);
    });
}

QCoro::Task<void> AppModel::runAfter(TaskHandle task, std::chrono::milliseconds delay,
                                     std::function<void(AppModel&)> action)
{
    QPointer<AppModel> self(this);
    std::shared_ptr<SessionClock> clock = m_clock;
    // The token ties the sleep to the handle, so cancelling the task ends the wait early instead
    // of leaving it to run out.
    const std::stop_token stop = task->token();
    const QCoro::Task<bool> sleeping = clock->sleep(delay, stop);
    const bool slept = co_await sleeping;
    // Three ways to be out of date: the sleep was cut short, the task was cancelled after it ended
    // but before this resumed, or the model is gone. The action needs none of them to hold.
    if (!slept || task->isCancelled() || !self)
        co_return;
    action(*self);
}

void AppModel::setHighlightedMessage(OptionalMessageID value)
{
    if (assign(m_highlightedMessage, value))
        Q_EMIT highlightedMessageChanged();
}

void AppModel::setHistoryAnchor(OptionalMessage value)
{
    // Set and announced without comparing, unlike the ids around it.
    m_historyAnchor = std::move(value);
    Q_EMIT historyAnchorChanged();
}

void AppModel::setPendingHistoryHighlight(OptionalMessageID value)
{
    if (assign(m_pendingHistoryHighlight, value))
        Q_EMIT pendingHistoryHighlightChanged();
}

void AppModel::setHasOlderMessages(bool value)
{
    if (assign(m_hasOlderMessages, value))
        Q_EMIT hasOlderMessagesChanged();
}

void AppModel::setHasNewerMessages(bool value)
{
    if (assign(m_hasNewerMessages, value))
        Q_EMIT hasNewerMessagesChanged();
}

void AppModel::setIsLoadingMessagePage(bool value)
{
    if (assign(m_isLoadingMessagePage, value))
        Q_EMIT isLoadingMessagePageChanged();
}

void AppModel::requestChatNavigation()
{
    // A counter and not a flag, so that a repeated request is a change as well: 3 becomes 4 and
    // watchers react again.
    ++m_chatNavigationRequest;
    Q_EMIT chatNavigationRequestChanged();
}

void AppModel::setAttachmentMediaGallery(OptionalGallery value)
{
    if (assign(m_attachmentMediaGallery, std::move(value)))
        Q_EMIT attachmentMediaGalleryChanged();
}

void AppModel::setExternalPageURL(QUrl value)
{
    if (assign(m_externalPageURL, std::move(value)))
        Q_EMIT externalPageURLChanged();
}

void AppModel::setMomentActivityUnreadCount(int value)
{
    // The badge is derived, so it is taken before and after. With reminders limited to direct
    // interactions, a total going from 3 to 5 changes this count but not the badge, and the second
    // signal is left out.
    const int badge = momentActivityBadgeCount();
    if (assign(m_momentActivityUnreadCount, value))
        Q_EMIT momentActivityUnreadCountChanged();
    if (momentActivityBadgeCount() != badge)
        Q_EMIT momentActivityBadgeCountChanged();
}

void AppModel::setMomentActivityDirectUnreadCount(int value)
{
    // The mirror case: without the limit to direct interactions the badge shows the total, so a
    // new direct count leaves it alone.
    const int badge = momentActivityBadgeCount();
    if (assign(m_momentActivityDirectUnreadCount, value))
        Q_EMIT momentActivityDirectUnreadCountChanged();
    if (momentActivityBadgeCount() != badge)
        Q_EMIT momentActivityBadgeCountChanged();
}

// Worked out from the preferences at each call. With 5 unread, 2 of them direct, it gives 5, or 2
// when limited to direct interactions, or 0 with reminders off.
int AppModel::momentActivityBadgeCount() const
{
    const ModelPreferences preferences = m_preferences->values();
    if (!preferences.momentsReminders)
        return 0;
    return preferences.momentsOnlyDirectInteractions ? m_momentActivityDirectUnreadCount : m_momentActivityUnreadCount;
}

void AppModel::setGroupMembers(std::vector<GroupMemberRecord> value)
{
    if (assign(m_groupMembers, std::move(value)))
        Q_EMIT groupMembersChanged();
}

void AppModel::setGroupState(OptionalGroupView value)
{
    if (assign(m_groupState, std::move(value)))
        Q_EMIT groupStateChanged();
}

void AppModel::clearGroupView()
{
    // Raised before the fields are emptied, so handlers of the two signals already see the new
    // generation.
    ++m_groupRefreshGeneration;
    setGroupState(std::nullopt);
    setGroupMembers({});
}

void AppModel::setAskedForNotifications(bool value)
{
    if (assign(m_askedForNotifications, value))
        Q_EMIT askedForNotificationsChanged();
}

QString AppModel::displayName(const UserID& userID) const
{
    const auto contact = m_contacts.constFind(userID);
    if (contact != m_contacts.constEnd())
        return contact->displayName();
    // A user missing from the directory gives an empty string, the same as a blank name, and both
    // fall back to the short form of the id. A contact's own name comes before either.
    const QString directoryName = m_directoryNames.value(userID);
    return directoryName.isEmpty() ? userID.shortHex() : directoryName;
}

} // namespace tessarin
