/*
 * Hashes the timeline's presentation values and gathers the names that group notices need.
 * Messages are reduced to a set of users, and each user is then looked up through a
 * caller-supplied function.
 */
#include "Tessarin/Chat/Conversation/TimelinePresentation.h"

#include "TessarinStorage/ChatStore/Records/GroupNotice.h"

namespace tessarin {

size_t qHash(const TimelinePresentation& p, size_t seed) noexcept
{
    // +0.0 turns a negative zero into zero, which compares equal to it.
    seed = qHashMulti(seed, p.scale + 0.0, p.compact);
    // noticeWriting covers the names and the language, so every field compared by operator==
    // enters the hash.
    return qHashMulti(noticeWriting(p, seed), int(p.appearance), p.sendRefused);
}

size_t noticeWriting(const TimelinePresentation& p, size_t seed) noexcept
{
    // QHash has no defined iteration order, so each pair is hashed alone and combined by XOR,
    // which gives the same result in any order.
    size_t names = 0;
    for (auto it = p.noticeNames.cbegin(); it != p.noticeNames.cend(); ++it)
        names ^= qHashMulti(0, it.key(), it.value());
    return qHashMulti(seed, names, rawValue(p.language));
}

QList<UserID> noticeUsers(const MessageRecord& message)
{
    const auto notice = groupNotice(message);
    return notice ? noticeUsers(*notice) : QList<UserID>();
}

QList<UserID> noticeUsers(const GroupNotice& notice)
{
    // Duplicates are kept here: an actor who is also a target appears twice. noticeNames removes
    // them with its set.
    QList<UserID> users{notice.actor};
    for (const UserID& target : notice.targets)
        users.append(target);
    return users;
}

QHash<UserID, QString> noticeNames(const QSet<UserID>& users, const NoticeNameOf& nameOf)
{
    QHash<UserID, QString> names;
    for (const UserID& user : users)
        names.insert(user, nameOf(user));
    return names;
}

QHash<UserID, QString> noticeNames(const std::vector<MessageRecord>& messages, const NoticeNameOf& nameOf)
{
    QSet<UserID> users;
    for (const MessageRecord& message : messages) {
        for (const UserID& user : noticeUsers(message))
            users.insert(user);
    }
    return noticeNames(users, nameOf);
}

} // namespace tessarin
