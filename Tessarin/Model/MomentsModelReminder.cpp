// The moments reminder: the author of the newest unseen post or the user of the newest
// interaction not yet acknowledged, whichever is newer; acknowledgements kept per account.

#include "Tessarin/Model/MomentsModel.h"

#include "Tessarin/Model/AppModel.h"

#include <QSettings>

namespace tessarin {

namespace {

// Newest: the greatest time, then the greatest id; the first of equals.
bool isNewer(const MomentActivityNotificationRecord& candidate, const MomentActivityNotificationRecord& best)
{
    if (candidate.createdAt != best.createdAt)
        return candidate.createdAt > best.createdAt;
    return candidate.id > best.id;
}

// One pass over the list, which need not be sorted. The result is empty when the list is empty or
// the filter accepts nothing.
std::optional<MomentActivityNotificationRecord> newestOf(const std::vector<MomentActivityNotificationRecord>& items,
                                                         const std::function<bool(const MomentActivityNotificationRecord&)>& keep)
{
    std::optional<MomentActivityNotificationRecord> newest;
    for (const MomentActivityNotificationRecord& item : items) {
        if (keep(item) && (!newest || isNewer(item, *newest)))
            newest = item;
    }
    return newest;
}

} // namespace

QString MomentsModel::reminderKey(const UserID& userID)
{
    return QStringLiteral("momentReminderAcknowledgedAt.") + userID.hex();
}

std::optional<UserID> MomentsModel::momentReminderUserID() const
{
    // With the preference off there is no reminder, whatever is unseen.
    if (!m_app.preferences().values().momentsReminders)
        return std::nullopt;
    const std::optional<MomentActivityNotificationRecord> activity = newestUnacknowledgedMomentActivity();
    const OptionalPost& post = m_momentFeedLatestUnseen;
    // Equal times favour the interaction: with both at 500 its user is returned, while a post at
    // 501 wins over it.
    if (activity && post)
        return activity->createdAt >= post->createdAt ? activity->actorUserID : post->authorUserID;
    if (activity)
        return activity->actorUserID;
    if (post)
        return post->authorUserID;
    return std::nullopt;
}

std::optional<MomentActivityNotificationRecord> MomentsModel::newestUnacknowledgedMomentActivity() const
{
    // A badge count below one suppresses interaction reminders even if unread items are in the
    // list.
    if (m_app.momentActivityBadgeCount() < 1)
        return std::nullopt;
    const qint64 acknowledged = m_momentReminderAcknowledgedAt;
    return newestOf(m_momentActivityItems, [acknowledged](const MomentActivityNotificationRecord& item) {
        // The acknowledged time itself counts as seen: after acknowledging 500, an item at 500 is
        // left out and one at 501 qualifies.
        return !item.isRead && item.createdAt > acknowledged;
    });
}

// Any unread item goes before read ones regardless of age, so an unread one at 300 is chosen over
// a read one at 900.
std::optional<MomentActivityNotificationRecord> MomentsModel::newestMomentActivity(const ActivityList& items)
{
    if (auto unread = newestOf(items, [](const MomentActivityNotificationRecord& item) { return !item.isRead; }))
        return unread;
    return newestOf(items, [](const MomentActivityNotificationRecord&) { return true; });
}

void MomentsModel::loadMomentReminderAcknowledgement(const UserID& userID)
{
    if (m_momentReminderAcknowledgedAccount == userID)
        return;
    // Noted before the setter emits its signal, so a slot that calls back in returns at the check
    // above.
    m_momentReminderAcknowledgedAccount = userID;
    // An account without a stored value starts at 0.
    setMomentReminderAcknowledgedAt(m_settings.value(reminderKey(userID), 0).toLongLong());
}

QCoro::Task<void> MomentsModel::acknowledgeMomentReminder()
{
    if (const std::optional<UserID> me = signedInUser()) {
        // Loaded first, because the comparison below must use this account's value and not one
        // left by another.
        loadMomentReminderAcknowledgement(*me);
        qint64 latest = 0;
        for (const MomentActivityNotificationRecord& item : m_momentActivityItems)
            latest = std::max(latest, item.createdAt);
        // The mark only moves forward: with 800 acknowledged and 500 the latest in the list,
        // neither the field nor the setting changes.
        if (m_momentReminderAcknowledgedAt < latest) {
            setMomentReminderAcknowledgedAt(latest);
            m_settings.setValue(reminderKey(*me), latest);
        }
    }
    // Runs without a signed-in user too, as only the interaction mark depends on the account.
    co_await markMomentFeedViewed();
}

} // namespace tessarin
