#include "Tessarin/Chat/Conversation/TimelinePresentation.h"

#include "TessarinStorage/ChatStore/Records/GroupNotice.h"

namespace tessarin {

size_t qHash(const TimelinePresentation& p, size_t seed) noexcept
{
    // +0.0 turns a negative zero into zero, which compares equal to it.
    seed = qHashMulti(seed, p.scale + 0.0, p.compact);
    size_t names = 0;
    for (auto it = p.noticeNames.cbegin(); it != p.noticeNames.cend(); ++it)
        names ^= qHashMulti(0, it.key(), it.value());
    return qHashMulti(seed, names, rawValue(p.language));
}

QHash<UserID, QString> noticeNames(const std::vector<MessageRecord>& messages,
                                   const QHash<UserID, ContactRecord>& contacts)
{
    QHash<UserID, QString> names;
    auto add = [&](const UserID& user) {
        if (names.contains(user))
            return;
        const auto contact = contacts.constFind(user);
        names.insert(user, contact != contacts.cend() ? contact->displayName() : user.shortHex());
    };
    for (const MessageRecord& message : messages) {
        const auto notice = groupNotice(message);
        if (!notice)
            continue;
        add(notice->actor);
        for (const UserID& target : notice->targets)
            add(target);
    }
    return names;
}

} // namespace tessarin
