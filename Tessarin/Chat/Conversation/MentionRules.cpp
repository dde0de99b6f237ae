/*
 * Finds the mention being typed after the draft's last @, lists the members that fit and puts the
 * chosen name into the text. The functions keep no state of the conversation: the caller holds the
 * draft, the selected user and the set of mentioned users, and passes them in. insert closes a
 * name with a space, which ends the query and is what prune looks for.
 */
#include "Tessarin/Chat/Conversation/MentionRules.h"

#include <QRegularExpression>

#include <algorithm>

namespace tessarin::MentionRules {

std::optional<QString> query(const QString& draft)
{
    const qsizetype at = draft.lastIndexOf(QLatin1Char('@'));
    if (at < 0)
        return std::nullopt;
    const QString rest = draft.mid(at + 1);
    // Whitespace ends the mention: "hi @an" gives "an", "hi @an " gives none, and a bare @ gives
    // an empty text, for which candidates returns every member.
    if (std::any_of(rest.cbegin(), rest.cend(), [](QChar c) { return c.isSpace(); }))
        return std::nullopt;
    return rest;
}

std::vector<ContactRecord> candidates(const QString& draft, const std::vector<ContactRecord>& members)
{
    const auto text = query(draft);
    if (!text)
        return {};
    std::vector<ContactRecord> matching;
    for (const ContactRecord& member : members) {
        if (text->isEmpty() || member.displayName().contains(*text, Qt::CaseInsensitive)
            || member.username.contains(*text, Qt::CaseInsensitive))
            matching.push_back(member);
    }
    return matching;
}

bool pickerVisible(bool dismissed, const QString& draft, const std::vector<ContactRecord>& members)
{
    return !dismissed && query(draft).has_value() && !members.empty();
}

std::optional<ContactRecord> highlighted(const std::vector<ContactRecord>& candidates, const std::optional<UserID>& selected)
{
    if (candidates.empty())
        return std::nullopt;
    const auto found = std::find_if(candidates.cbegin(), candidates.cend(),
                                    [&](const ContactRecord& c) { return selected && c.userID == *selected; });
    // A selection that typing has filtered out falls back to the first candidate.
    return found != candidates.cend() ? *found : candidates.front();
}

std::optional<UserID> move(const std::vector<ContactRecord>& candidates, const std::optional<UserID>& selected, int step)
{
    if (candidates.empty())
        return std::nullopt;
    const auto current = highlighted(candidates, selected);
    const auto found = std::find_if(candidates.cbegin(), candidates.cend(),
                                    [&](const ContactRecord& c) { return current && c.userID == current->userID; });
    const int n = int(candidates.size());
    const int i = found != candidates.cend() ? int(found - candidates.cbegin()) : 0;
    // Wraps at both ends although % keeps the sign: with 3 candidates, step -1 from 0 gives -1,
    // then 2.
    const int next = ((i + step) % n + n) % n;
    return candidates[size_t(next)].userID;
}

std::optional<QString> insert(const QString& draft, const QString& displayName)
{
    const qsizetype at = draft.lastIndexOf(QLatin1Char('@'));
    if (at < 0)
        return std::nullopt;
    return draft.left(at) + QLatin1Char('@') + displayName + QLatin1Char(' ');
}

QSet<UserID> prune(const QSet<UserID>& mentioned, const QHash<UserID, QString>& names, const QString& draft)
{
    QSet<UserID> kept;
    for (const UserID& user : mentioned) {
        const auto name = names.constFind(user);
        // The closing space keeps "@Annabel " from counting as a mention of Anna.
        if (name != names.cend() && draft.contains(QLatin1Char('@') + *name + QLatin1Char(' ')))
            kept.insert(user);
    }
    return kept;
}

const QRegularExpression* mentionPattern()
{
    // Built on the first call and kept, so the returned pointer stays valid between calls.
    static const QRegularExpression pattern(QStringLiteral("@[^\\s@]+"));
    return pattern.isValid() ? &pattern : nullptr;
}

} // namespace tessarin::MentionRules
