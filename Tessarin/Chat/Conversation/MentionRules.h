#pragma once

#include "TessarinStorage/ChatStore/Records/ContactRecord.h"

#include <QHash>
#include <QSet>

#include <optional>
#include <vector>

class QRegularExpression;

namespace tessarin {

// The rules of "@" mentions in a group draft: the query after the last "@", the matching
// members, the highlighted one, keyboard moves, insertion and pruning.
namespace MentionRules {

// The text after the last "@" when it holds no white space (possibly empty); else none.
std::optional<QString> query(const QString& draft);
// Members whose display name or user name contains the query (any letter case), in member order.
std::vector<ContactRecord> candidates(const QString& draft, const std::vector<ContactRecord>& members);
bool pickerVisible(bool dismissed, const QString& draft, const std::vector<ContactRecord>& members);
// The candidate with the selected id, else the first, else none.
std::optional<ContactRecord> highlighted(const std::vector<ContactRecord>& candidates,
                                         const std::optional<UserID>& selected);
// The id after moving `step` places with wrap-around; none without candidates.
std::optional<UserID> move(const std::vector<ContactRecord>& candidates, const std::optional<UserID>& selected, int step);
// The draft with its last "@" fragment replaced by "@", the name and a space; none without "@".
std::optional<QString> insert(const QString& draft, const QString& displayName);
// The mentioned users whose "@name " is still in the draft.
QSet<UserID> prune(const QSet<UserID>& mentioned, const QHash<UserID, QString>& names, const QString& draft);

// "@[^\s@]+", made once per process; the bubbles find mention tokens with it.
const QRegularExpression* mentionPattern();

} // namespace MentionRules
} // namespace tessarin
