/*
 * Pins the wording of group notices as shown in a chat. Each notice goes to render together with
 * the reader's id, a name lookup, a locale and a translation function. The first test uses the
 * template keys as they are and varies who acts and who is affected; the second swaps in
 * translated templates.
 */
#include "TessarinKit/Messaging/GroupSystemText.h"

#include <gtest/gtest.h>

namespace tessarin {
namespace {

TEST(GroupSystemTextTest, LinesNameTheUserAsYouAndOthersByTheirNames)
{
    const UserID me = UserID::random();
    const UserID ann = UserID::random();
    const UserID bob = UserID::random();
    const UserID cy = UserID::random();
    // Everyone but Ann and Bob is called Cy, the reader included, so a line that failed to say
    // "you" would show up as Cy.
    const auto names = [&](const UserID& user) {
        return user == ann ? QStringLiteral("Ann") : user == bob ? QStringLiteral("Bob") : QStringLiteral("Cy");
    };
    const auto same = [](const QString& key) { return key; };
    using Op = GroupNotice::Operation;
    struct Case {
        Op op;
        UserID actor;
        QList<UserID> targets;
        std::optional<QString> name;
        const char* line;
    };
    // When the reader is among those added, the line names the reader alone and drops the others.
    // The group name holding %@ must come out literally, not be filled in as a placeholder, and a
    // missing name leaves the quotes empty.
    const Case cases[] = {
        {Op::create, me, {ann}, std::nullopt, "你创建了群聊"},
        {Op::create, ann, {me, bob}, std::nullopt, "Ann邀请你加入了群聊"},
        {Op::add, me, {ann, bob}, std::nullopt, "你邀请Ann、Bob加入了群聊"},
        {Op::add, ann, {bob, me, cy}, std::nullopt, "Ann邀请你加入了群聊"},
        {Op::remove, ann, {me}, std::nullopt, "你被Ann移出了群聊"},
        {Op::remove, me, {ann, bob}, std::nullopt, "你将Ann、Bob移出了群聊"},
        {Op::rename, bob, {}, QStringLiteral("%@ 周末"), "Bob修改群名为“%@ 周末”"},
        {Op::rename, bob, {}, std::nullopt, "Bob修改群名为“”"},
        {Op::admin, ann, {me}, std::nullopt, "Ann将你设为管理员"},
    };
    for (const Case& c : cases) {
        GroupNotice notice;
        notice.op = c.op;
        notice.actor = c.actor;
        notice.targets = c.targets;
        notice.name = c.name;
        EXPECT_EQ(GroupSystemText::render(me, names, QLocale::c(), same, notice), QString::fromUtf8(c.line));
    }
}

TEST(GroupSystemTextTest, TheLocalisedTemplateIsUsed)
{
    GroupNotice notice;
    notice.op = GroupNotice::Operation::remove;
    notice.actor = UserID::random();
    notice.targets = {UserID::random(), UserID::random()};
    const auto english = [](const QString& key) {
        if (key == QString::fromUtf8("%@将%@移出了群聊"))
            return QStringLiteral("%@ removed %@");
        // The separator between names is looked up as a key of its own, so a translation can
        // replace it too.
        return key == QString::fromUtf8("、") ? QStringLiteral(", ") : key;
    };
    // The reader is a fresh id, neither actor nor target, so all three people are named.
    EXPECT_EQ(GroupSystemText::render(UserID::random(), [](const UserID&) { return QStringLiteral("X"); }, QLocale::c(),
                                      english, notice),
              QStringLiteral("X removed X, X"));
}

} // namespace
} // namespace tessarin
