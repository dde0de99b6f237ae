/*
 * Picks a template by the notice's operation and by whether the signed-in user is the actor or a
 * target, then fills it with names. Both the fixed wording and the separator between names pass
 * through localize before use; other users' names come from displayName and go in as they are.
 */
#include "TessarinKit/Messaging/GroupSystemText.h"

namespace tessarin::GroupSystemText {

QString format(const QString& text, const QStringList& arguments)
{
    QString line;
    line.reserve(text.size());
    qsizetype next = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == u'%' && i + 1 < text.size() && text.at(i + 1) == u'@') {
            // A placeholder without an argument becomes empty text and spare arguments are
            // ignored: "%@-%@" with the one argument "A" gives "A-".
            line += next < arguments.size() ? arguments.at(next) : QString();
            ++next;
            ++i;
        } else {
            line += text.at(i);
        }
    }
    return line;
}

QString render(const UserID& me, const DisplayName& displayName, const QLocale&, const Localize& localize,
               const GroupNotice& notice)
{
    const QString you = localize(QString::fromUtf8("你"));
    const auto nameOf = [&](const UserID& user) { return user == me ? you : displayName(user); };
    const QString actor = nameOf(notice.actor);
    QStringList targetNames;
    for (const UserID& target : notice.targets)
        targetNames.append(nameOf(target));
    const QString targets = targetNames.join(localize(QString::fromUtf8("、")));
    // Being a target wins over the list of names: when A adds the user and B, the line addresses
    // the user and leaves B out.
    const bool meAmongTargets = notice.targets.contains(me);
    const auto line = [&](const char* key, const QStringList& arguments) {
        return format(localize(QString::fromUtf8(key)), arguments);
    };

    switch (notice.op) {
    case GroupNotice::Operation::create:
        if (notice.actor == me)
            return localize(QString::fromUtf8("你创建了群聊"));
        return line("%@邀请你加入了群聊", {actor});
    case GroupNotice::Operation::add:
        if (meAmongTargets)
            return line("%@邀请你加入了群聊", {actor});
        return line("%@邀请%@加入了群聊", {actor, targets});
    case GroupNotice::Operation::remove:
        if (meAmongTargets)
            return line("你被%@移出了群聊", {actor});
        return line("%@将%@移出了群聊", {actor, targets});
    case GroupNotice::Operation::rename:
        return line("%@修改群名为“%@”", {actor, notice.name.value_or(QString())});
    case GroupNotice::Operation::admin:
        break;
    }
    // Reached for admin, and for a value outside the enumerators, so the function returns text on
    // every path.
    return line("%@将%@设为管理员", {actor, targets});
}

} // namespace tessarin::GroupSystemText
