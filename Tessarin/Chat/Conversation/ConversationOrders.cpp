/*
 * Builds sorted lists for the conversation page from unsorted contacts, ids and uploads. Each
 * function copies its input into a new list and sorts it with the one text comparison below,
 * except sortContacts, which sorts in place.
 */
#include "Tessarin/Chat/Conversation/ConversationOrders.h"

#include <algorithm>
#include <iterator>

namespace tessarin::ConversationOrders {

namespace {
// Code-point order of the canonically equivalent texts.
bool textBefore(const QString& a, const QString& b)
{
    // Composed form makes é equal to e plus a combining accent. Comparing code points instead of
    // UTF-16 units matters beyond U+FFFF: U+1F600 sorts after U+FF21, though its first surrogate,
    // D83D, is smaller.
    const QList<uint> left = a.normalized(QString::NormalizationForm_C).toUcs4();
    const QList<uint> right = b.normalized(QString::NormalizationForm_C).toUcs4();
    return std::lexicographical_compare(left.cbegin(), left.cend(), right.cbegin(), right.cend());
}
} // namespace

bool contactBefore(const ContactRecord& a, const ContactRecord& b) { return textBefore(a.displayName(), b.displayName()); }

void sortContacts(std::vector<ContactRecord>& contacts) { std::stable_sort(contacts.begin(), contacts.end(), contactBefore); }

std::vector<ContactRecord> newGroupCandidates(const QList<ContactRecord>& contacts, const std::optional<UserID>& me)
{
    std::vector<ContactRecord> candidates;
    std::copy_if(contacts.cbegin(), contacts.cend(), std::back_inserter(candidates),
                 [&](const ContactRecord& contact) { return !me || contact.userID != *me; });
    sortContacts(candidates);
    return candidates;
}

std::vector<ContactRecord> addMemberCandidates(const QList<ContactRecord>& contacts, const QSet<UserID>& members)
{
    std::vector<ContactRecord> candidates;
    std::copy_if(contacts.cbegin(), contacts.cend(), std::back_inserter(candidates),
                 [&](const ContactRecord& contact) { return !members.contains(contact.userID); });
    sortContacts(candidates);
    return candidates;
}

QList<UserID> mentionOrder(const QSet<UserID>& users)
{
    // A set has no dependable order, so without the sort the same users could come out differently
    // each time.
    QList<UserID> ordered(users.cbegin(), users.cend());
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const UserID& a, const UserID& b) { return textBefore(a.hex(), b.hex()); });
    return ordered;
}

std::vector<std::pair<QString, double>> uploadRows(const QMap<QString, double>& uploads)
{
    std::vector<std::pair<QString, double>> rows;
    for (auto it = uploads.cbegin(); it != uploads.cend(); ++it)
        rows.emplace_back(it.key(), it.value());
    // The map's own key order goes by UTF-16 units, hence the second sort. Names equal after
    // normalization keep their map order.
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return textBefore(a.first, b.first); });
    return rows;
}

} // namespace tessarin::ConversationOrders
