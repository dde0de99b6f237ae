// Creating groups, membership changes, the shown group's view and its member order, and the
// names of members this device has not met.

#include "Tessarin/Model/AppModel.h"

#include "Tessarin/Model/GroupChainWarning.h"
#include "Tessarin/Model/MemberNameLookup.h"
#include "Tessarin/Model/UserMessages.h"
#include "TessarinCore/Text/VisibleName.h"
#include "TessarinKit/Session/OffMainThread.h"
#include "TessarinStorage/ChatStore/ChatStore.h"

#include <QPointer>

#include <algorithm>
#include <utility>

namespace tessarin {

namespace {

// Plain code-point order of the canonical form: no locale, case-sensitive.
QList<uint> memberNameKey(const QString& name)
{
    // Normalizing makes "e" followed by a combining accent equal to the single letter "é".
    // Comparing UCS-4 values instead of UTF-16 units puts U+1F600 after U+FF21; its first
    // surrogate, D83D, would sort before it.
    return name.normalized(QString::NormalizationForm_C).toUcs4();
}

// The view of the locally stored chain; none when it cannot be built.
QCoro::Task<std::optional<SessionEngine::GroupView>> groupViewOrNone(SessionEngine* session,
                                                                      ConversationID conversationID)
{
    std::optional<SessionEngine::GroupView> view;
    try {
        const QCoro::Task<SessionEngine::GroupView> viewing = session->groupView(conversationID);
        view.emplace(co_await viewing);
    } catch (const std::exception&) {
        view.reset();
    }
    co_return view;
}

// The server bounds user names; a name longer than any it accepts is cut, never split inside a
// surrogate pair.
QString boundedDirectoryName(QString name)
{
    // Counts UTF-16 units. With 63 letters followed by an emoji the name has 65 units; the cut at
    // 64 leaves half the emoji, which is then dropped, giving 63.
    constexpr qsizetype longest = 64;
    if (name.size() > longest) {
        name.truncate(longest);
        if (name.back().isHighSurrogate())
            name.chop(1);
    }
    return name;
}

} // namespace

// Gives the lookup its two callbacks: one fetches a single name through the session, the other
// stores a batch of results. Both hold a QPointer, as they may be called after the model is gone.
void AppModel::makeMemberNameLookup()
{
    QPointer<AppModel> self(this);
    auto lookUp = [self](UserID user) -> QCoro::Task<QString> {
        if (!self)
            co_return QString();
        // Captures live in the lambda object, not in the coroutine frame, so self is not read
        // again after the suspension below.
        const QCoro::Task<QString> looking = self->m_session->directoryUsername(user);
        const QString name = co_await looking;
        co_return name;
    };
    auto learned = [self](QHash<UserID, QString> names) {
        if (!self)
            return;
        // Names are bounded first and then made displayable. A newer name for the same user
        // replaces the stored one, and the whole batch is announced with one signal.
        for (auto name = names.cbegin(); name != names.cend(); ++name)
            self->m_directoryNames.insert(name.key(), visibleName(boundedDirectoryName(name.value())));
        Q_EMIT self->directoryNamesChanged();
    };
    m_memberNames = std::make_unique<MemberNameLookup>(std::move(lookUp), std::move(learned));
}

void AppModel::lookUpMemberNames(const QList<UserID>& members)
{
    // Locked too: a group that arrives behind the lock screen is named when it lifts.
    if (!m_identity || !(m_phase.is(Phase::Kind::ready) || m_phase.is(Phase::Kind::locked)))
        return;
    QList<UserID> unknown;
    for (const UserID& user : members) {
        // The user's own account and contacts already have a name on this device, so the directory
        // is not asked about them.
        if (user != m_identity->userID && !m_contacts.contains(user))
            unknown.push_back(user);
    }
    m_memberNames->request(unknown);
}

bool AppModel::isLookingUpMemberNames() const
{
    return m_memberNames->isRunning();
}

void AppModel::forgetDirectoryNames()
{
    m_memberNames->reset();
    // Signals only when there were names to drop, so a repeated call causes no needless update.
    if (!m_directoryNames.isEmpty()) {
        m_directoryNames.clear();
        Q_EMIT directoryNamesChanged();
    }
}

// Wraps readGroupState with a count of running refreshes, which followShownGroupEpoch consults to
// postpone its own refresh. Errors are passed on to the caller once the count is right again.
QCoro::Task<void> AppModel::refreshGroupState(ConversationID conversationID)
{
    QPointer<AppModel> self(this);
    ++m_groupRefreshesRunning;
    std::exception_ptr failure;
    try {
        const QCoro::Task<void> reading = readGroupState(conversationID);
        co_await reading;
    } catch (...) {
        // Caught so that the count below is lowered on failure too; a count stuck above zero would
        // make followShownGroupEpoch postpone its refreshes for good.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    --m_groupRefreshesRunning;
    // The order of the conditions matters: the flag is cleared only when the last refresh ends.
    // With two running, the first to end leaves the flag set and the second consumes it and starts
    // one follow-up, however many epoch moves were noted. The follow-up is not awaited.
    if (m_groupRefreshesRunning == 0 && std::exchange(m_shownGroupEpochMoved, false) && shownGroupEpoch())
        refreshGroupState(*m_selectedConversation);
    if (failure)
        std::rethrow_exception(failure);
}

// Checks the local chain, syncs it, reads it again, then publishes the state, the members and any
// warning, and at last looks up missing names. The model may disappear or the selection change at
// each await, so the checks are repeated after them.
QCoro::Task<void> AppModel::readGroupState(ConversationID conversationID)
{
    QPointer<AppModel> self(this);
    // If one refresh takes 7 and a later one 8, the first finds a mismatch when it resumes and
    // writes nothing, even if it finishes last.
    const quint64 generation = ++m_groupRefreshGeneration;
    // Only the newest refresh of the group still selected writes; an older or foreign one would
    // put another group's members in front of the user.
    const auto current = [self, generation, conversationID] {
        return self && self->m_groupRefreshGeneration == generation && self->m_selectedConversation == conversationID;
    };
    // Clears the view of a group that cannot be read, under the same rule as a successful refresh:
    // an outdated call must not blank the newer group.
    const auto unavailable = [self, current] {
        if (!current())
            return;
        self->setGroupState(std::nullopt);
        self->setGroupMembers({});
    };

    SessionEngine* session = m_session.get();
    // Tasks are named before they are awaited: GCC 12 destroys temporaries of an awaited
    // expression twice.
    const QCoro::Task<std::optional<SessionEngine::GroupView>> firstView = groupViewOrNone(session, conversationID);
    // The view before syncing. It ends the refresh early when there is no usable chain, and its
    // name serves in the warning further down.
    const std::optional<SessionEngine::GroupView> first = co_await firstView;
    if (!self)
        co_return;
    if (!first) {
        unavailable();
        co_return;
    }
    try {
        const QCoro::Task<void> syncing = session->groupChainState(conversationID);
        co_await syncing;
    } catch (const std::exception&) {
        // The locally stored chain still describes the group.
    }
    if (!self)
        co_return;
    const QCoro::Task<std::optional<SessionEngine::GroupView>> secondView = groupViewOrNone(session, conversationID);
    // Read again because the sync may have advanced the stored chain; this is the view that gets
    // published.
    const std::optional<SessionEngine::GroupView> second = co_await secondView;
    if (!self)
        co_return;
    if (!second) {
        unavailable();
        co_return;
    }
    if (!current())
        co_return;
    setGroupState(second);

    ChatStore* store = m_store.get();
    std::vector<GroupMemberRecord> members;
    try {
        auto read = [store, conversationID] { return store->fetchActiveGroupMembers(conversationID); };
        const QCoro::Task<std::vector<GroupMemberRecord>> reading = offMainThread(std::move(read));
        members = co_await reading;
    } catch (const std::exception&) {
        // A failed read is shown as an empty member list; the group state set above stays.
        members.clear();
    }
    // The selection may have changed while the members were being read, so the earlier check no
    // longer counts.
    if (!current())
        co_return;
    // The IDs are collected before the records are moved into the model, for the name lookup at
    // the end.
    QList<UserID> memberIDs;
    for (const GroupMemberRecord& member : members)
        memberIDs.push_back(member.userID);
    setGroupMembers(std::move(members));

    if (!second->isHealthy) {
        const QString named = first->name ? visibleName(*first->name) : QString();
        // A group without a displayable name is identified by the short form of its ID, so the
        // warning still says which group it concerns.
        const QString title = named.isEmpty() ? conversationID.shortHex() : named;
        const QString reason = second->brokenReason ? *second->brokenReason : AppModelText::tr("未知原因");
        showDanger(groupChainWarning(title, reason));
    }
    // Contacts come first because lookUpMemberNames skips users found in m_contacts; with an
    // outdated list it could ask about people who are already contacts.
    co_await reloadContacts();
    if (self)
        self->lookUpMemberNames(memberIDs);
}

// Shared path of the membership and naming operations: run, warn on failure, then refresh the
// group. The refresh follows a failure too, since the chain may have changed anyway. Returns true
// when the operation threw nothing and the model still exists; an exception from the refresh
// itself goes to the caller.
QCoro::Task<bool> AppModel::runGroupOperation(std::function<QCoro::Task<void>()> operation,
                                              ConversationID conversationID)
{
    QPointer<AppModel> self(this);
    std::exception_ptr failure;
    try {
        const QCoro::Task<void> running = operation();
        co_await running;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return false;
    if (failure)
        showWarning(userMessage(failure));
    const QCoro::Task<void> refreshing = refreshGroupState(conversationID);
    co_await refreshing;
    if (!self)
        co_return false;
    co_return !failure;
}

// An empty result means that creation failed, which has been shown as a warning, or that the model
// is gone, in which case the group may exist all the same.
QCoro::Task<std::optional<ConversationID>> AppModel::createGroup(QString name, QList<UserID> members)
{
    QPointer<AppModel> self(this);
    std::optional<ConversationID> created;
    std::exception_ptr failure;
    try {
        const QCoro::Task<ConversationID> creating = m_session->createGroup(std::move(name), std::move(members));
        created.emplace(co_await creating);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return std::nullopt;
    if (failure) {
        showWarning(AppModelText::tr("建群失败：") + userMessage(failure));
        co_return std::nullopt;
    }
    // The new group is normally not selected yet, so readGroupState syncs its chain but publishes
    // nothing. That is why another refresh is arranged below.
    const QCoro::Task<void> refreshing = refreshGroupState(*created);
    co_await refreshing;
    if (!self)
        co_return std::nullopt;
    // The list learns of the group a moment later; it is refreshed again once listed.
    m_groupAwaitingListing = created;
    setSelectedConversation(created);
    co_return created;
}

void AppModel::refreshListedGroup()
{
    if (!m_groupAwaitingListing)
        return;
    // The user has moved to another conversation, so the pending refresh is dropped.
    if (m_selectedConversation != m_groupAwaitingListing) {
        m_groupAwaitingListing.reset();
        return;
    }
    const std::optional<ConversationRecord> listed = findConversation(*m_groupAwaitingListing);
    // Not listed yet: the mark stays, and a later call tries again.
    if (!listed)
        return;
    // Cleared before refreshing, so the group gets this extra refresh once and not at each later
    // call.
    m_groupAwaitingListing.reset();
    if (listed->kind == ConversationKind::group)
        refreshGroupState(listed->convID);
}

// Empty when nothing is selected, when the selection is not in the list yet, or when it is a
// direct conversation.
std::optional<qint64> AppModel::shownGroupEpoch() const
{
    if (!m_selectedConversation)
        return std::nullopt;
    const std::optional<ConversationRecord> listed = findConversation(*m_selectedConversation);
    if (!listed || listed->kind != ConversationKind::group)
        return std::nullopt;
    return listed->groupEpoch;
}

// Other members' operations reach the store without passing through this model: when a received
// group message or announcement caught the chain up, the shown group's epoch moves in the list.
void AppModel::followShownGroupEpoch(std::optional<qint64> epochBefore)
{
    if (!epochBefore)
        return;
    // Compares with the epoch the caller noted before the change: 4 then 5 leads to a refresh, 4
    // then 4 does not. Without an earlier epoch there is nothing to compare.
    const std::optional<qint64> epoch = shownGroupEpoch();
    if (!epoch || *epoch == *epochBefore)
        return;
    // A refresh under way is not cut short: the group is read again once it has ended.
    if (m_groupRefreshesRunning > 0)
        m_shownGroupEpochMoved = true;
    else
        refreshGroupState(*m_selectedConversation);
}

QCoro::Task<bool> AppModel::addGroupMembers(QList<UserID> users, ConversationID conversationID)
{
    SessionEngine* session = m_session.get();
    // The lambda holds copies, because the operation may still be running after this function has
    // returned and its parameters are gone.
    return runGroupOperation([session, users, conversationID] { return session->addGroupMembers(users, conversationID); },
                             conversationID);
}

QCoro::Task<bool> AppModel::removeGroupMember(UserID user, ConversationID conversationID)
{
    SessionEngine* session = m_session.get();
    QList<UserID> users;
    users.append(user);
    return runGroupOperation(
        [session, users, conversationID] { return session->removeGroupMembers(users, conversationID); }, conversationID);
}

QCoro::Task<bool> AppModel::setGroupAdmin(UserID user, bool isAdmin, ConversationID conversationID)
{
    SessionEngine* session = m_session.get();
    return runGroupOperation(
        [session, user, isAdmin, conversationID] { return session->setGroupAdmin(user, isAdmin, conversationID); },
        conversationID);
}

QCoro::Task<bool> AppModel::renameGroup(ConversationID conversationID, QString name)
{
    SessionEngine* session = m_session.get();
    return runGroupOperation([session, name, conversationID] { return session->renameGroup(conversationID, name); },
                             conversationID);
}

// Runs the common operation first and changes the selection only on success, so a refused
// departure leaves the group on screen with its warning.
QCoro::Task<bool> AppModel::leaveGroup(ConversationID conversationID)
{
    QPointer<AppModel> self(this);
    SessionEngine* session = m_session.get();
    const QCoro::Task<bool> leaving =
        runGroupOperation([session, conversationID] { return session->leaveGroup(conversationID); }, conversationID);
    const bool done = co_await leaving;
    if (!self)
        co_return false;
    // Another conversation chosen while the request was under way stays selected.
    if (done && m_selectedConversation == conversationID)
        setSelectedConversation(std::nullopt);
    co_return done;
}

// Orders the creator first, then admins, then the rest, each by name. With creator Zed, admin Bob
// and members amy and Carl the result is Zed, Bob, Carl, amy, as capitals precede small letters in
// code-point order.
std::vector<AppModel::GroupMemberEntry> AppModel::sortedGroupMembers() const
{
    std::optional<UserID> creator;
    if (m_groupState)
        creator = m_groupState->state.creator;
    // Holds the sort key beside the entry, so each name is normalized once and not at every
    // comparison.
    struct Keyed {
        bool creator = false;
        bool admin = false;
        QList<uint> name;
        GroupMemberEntry entry;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(m_groupMembers.size());
    for (const GroupMemberRecord& member : m_groupMembers) {
        Keyed item;
        const auto contact = m_contacts.constFind(member.userID);
        if (contact != m_contacts.constEnd())
            item.entry.contact = *contact;
        item.entry.member = member;
        // Compares an optional with a value: while no group state is loaded, creator is empty and
        // no member matches.
        item.creator = creator == member.userID;
        item.admin = member.isAdmin;
        // The name the member grid shows: a stranger by the short form of the ID, never by a
        // directory name the grid does not show.
        item.name = memberNameKey(item.entry.contact ? item.entry.contact->displayName() : member.userID.shortHex());
        keyed.push_back(std::move(item));
    }
    // The stable sort leaves members with the same rank and name in the order of m_groupMembers,
    // so they do not swap places between calls.
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.creator != b.creator)
            return a.creator;
        if (a.admin != b.admin)
            return a.admin;
        return a.name < b.name;
    });
    std::vector<GroupMemberEntry> sorted;
    sorted.reserve(keyed.size());
    for (Keyed& item : keyed)
        sorted.push_back(std::move(item.entry));
    return sorted;
}

bool AppModel::isGroupAdmin() const
{
    // False as well while the identity or the group state is not loaded, so a missing state grants
    // no admin rights.
    return m_identity && m_groupState && m_groupState->state.admins.contains(m_identity->userID);
}

bool AppModel::selectedConversationIsGroup() const
{
    if (!m_selectedConversation)
        return false;
    // A group just created counts as no group here until the list contains it.
    const std::optional<ConversationRecord> conversation = findConversation(*m_selectedConversation);
    return conversation && conversation->kind == ConversationKind::group;
}

} // namespace tessarin
