#pragma once

#include "TessarinStorage/ChatStore/Records/ContactRecord.h"

#include <QList>
#include <QMap>
#include <QSet>

#include <optional>
#include <utility>
#include <vector>

namespace tessarin {

// The orders the conversation page lists things in. Strings compare by code point, not by
// locale or letter case, and every sort is stable.
namespace ConversationOrders {

// By display name (the note when present and not empty, else the user name).
bool contactBefore(const ContactRecord& a, const ContactRecord& b);
void sortContacts(std::vector<ContactRecord>& contacts);

// The new-group sheet's candidates: every contact but the signed-in user (every contact while
// no one is signed in), sorted.
std::vector<ContactRecord> newGroupCandidates(const QList<ContactRecord>& contacts, const std::optional<UserID>& me);
// The add-members sheet's candidates: the contacts not yet among the group's members, sorted.
std::vector<ContactRecord> addMemberCandidates(const QList<ContactRecord>& contacts, const QSet<UserID>& members);

// Ascending by the ids' hexadecimal text.
QList<UserID> mentionOrder(const QSet<UserID>& users);

// The upload map as rows, ascending by file name.
std::vector<std::pair<QString, double>> uploadRows(const QMap<QString, double>& uploads);

} // namespace ConversationOrders
} // namespace tessarin
