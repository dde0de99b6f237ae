// Creating and changing groups through the reference server, seen by every member.

#include "tests/e2e/LogCapture.h"
#include "tests/e2e/ServerFixture.h"

#include "TessarinCore/Crypto/GroupChain.h"
#include "TessarinCore/Crypto/GroupOp.h"
#include "TessarinKit/Messaging/GroupService.h"
#include "TessarinKit/Messaging/GroupSystemText.h"
#include "TessarinStorage/ChatStore/Records/GroupNotice.h"

#include <algorithm>
#include <map>

#include <gtest/gtest.h>

namespace tessarin {
namespace {

using test::SessionClient;
using Type = Proto::GroupOpType;
namespace E = SessionEvents;

// Runs group changes between clients on one test server and compares what each device ends up
// with: title, member rows, timeline texts, chain and recalled flags. A change goes through one
// client's group service, and a text sent afterwards acts as a barrier, since its arrival means
// the receiver has handled what came before. Clients made with member() also enter their name in
// the shared table that the rendered texts read, so tests comparing those texts must use it
// instead of client(). The server's control object supplies the request log and makes chosen calls
// fail.
class GroupOperationsEndToEndTest : public test::ServerFixture {
protected:
    // The group's timeline lines on one device, oldest operation first, as the screen shows them.
    QStringList systemTexts(SessionClient& viewer, const ConversationID& group) const
    {
        // Messages are fetched newest first, so the notices are sorted again by epoch. A multimap
        // keeps two notices of the same epoch, where a plain map would drop the second and hide a
        // duplicated line.
        std::multimap<std::uint32_t, GroupNotice> notices; // in epoch order
        for (const MessageRecord& message : viewer.store->fetchMessagesBefore(group, std::nullopt, 100)) {
            if (const std::optional<GroupNotice> notice = groupNotice(message))
                notices.emplace(notice->epoch, *notice);
        }
        const auto name = [this](const UserID& user) { return names.value(user, user.shortHex()); };
        // Returns the key untranslated, so together with the C locale the expected strings do not
        // depend on the machine's language.
        const auto same = [](const QString& key) { return key; };
        QStringList lines;
        for (const auto& [epoch, notice] : notices)
            lines.append(GroupSystemText::render(viewer.userID(), name, QLocale::c(), same, notice));
        return lines;
    }

    // A registered, connected client whose name the texts use.
    std::unique_ptr<SessionClient> member(const QString& name)
    {
        auto c = client(name);
        names.insert(c->userID(), name);
        return c;
    }

    // Gives none both for a missing conversation and for one without a title, so a comparison with
    // a name fails in either case.
    static std::optional<QString> title(SessionClient& viewer, const ConversationID& group)
    {
        const std::optional<ConversationRecord> conversation = viewer.store->fetchConversation(group);
        return conversation ? conversation->title : std::nullopt;
    }

    // Reads the active rows only, so someone removed or gone drops out. The set lets two devices
    // be compared whatever order their rows come in.
    static QSet<UserID> memberRows(SessionClient& viewer, const ConversationID& group)
    {
        QSet<UserID> members;
        for (const GroupMemberRecord& row : viewer.store->fetchActiveGroupMembers(group))
            members.insert(row.userID);
        return members;
    }

    // Sends a group text and waits until each receiver has it: everything sent before it into the
    // group has been handled there too.
    static MessageID sendMarker(SessionClient& sender, const ConversationID& group, const QString& text,
                                std::initializer_list<SessionClient*> receivers)
    {
        const MessageID sent = test::runTask(sender.session->groups().sendGroupText(group, text));
        // The filter on the id skips events for other messages. Each receiver listed must be able
        // to get the text: a removed member would make the wait fail.
        for (SessionClient* receiver : receivers)
            receiver->waitFor<E::MessageReceived>([&](const auto& event) { return event.record.msgID == sent; });
        return sent;
    }

    static std::vector<testserver::TestControl::LoggedRequest> posts(testserver::TestServer& server,
                                                                     const ConversationID& group)
    {
        std::vector<testserver::TestControl::LoggedRequest> found;
        // The log also holds requests from before the change under test, so callers clear it
        // first. Matching method and exact path leaves out other groups and other kinds of calls.
        for (const auto& request : server.control()->requestLog()) {
            if (request.method == QLatin1String("POST") && request.path == opsPath(group))
                found.push_back(request);
        }
        return found;
    }
    // Shared by the log filter and by the injected failures, so both refer to the same endpoint.
    static QString opsPath(const ConversationID& group) { return QStringLiteral("/v1/groups/%1/ops").arg(group.hex()); }

    // Filled by member() and read by systemTexts(); a user who is missing here is rendered by the
    // short form of the id.
    QHash<UserID, QString> names;
};

TEST_F(GroupOperationsEndToEndTest, ChangesReachEveryMemberWithTheirSystemTexts)
{
    auto ann = member(QStringLiteral("ann"));
    auto bob = member(QStringLiteral("bob"));
    auto cat = member(QStringLiteral("cat"));
    auto dan = member(QStringLiteral("dan"));

    const ConversationID group =
        test::runTask(ann->session->groups().createGroup(QStringLiteral("team"), {bob->userID(), cat->userID()}));
    EXPECT_EQ(ann->store->fetchConversation(group)->kind, ConversationKind::group);
    EXPECT_EQ(title(*ann, group), QStringLiteral("team"));
    EXPECT_EQ(memberRows(*ann, group), (QSet<UserID>{ann->userID(), bob->userID(), cat->userID()}));
    // Creating a group also names it, yet only one line appears: the naming at epoch 1 adds no
    // text of its own.
    EXPECT_EQ(systemTexts(*ann, group), QStringList{QStringLiteral("你创建了群聊")});

    // The members learn the group and its name from the announcement.
    sendMarker(*ann, group, QStringLiteral("hello"), {bob.get(), cat.get()});
    EXPECT_EQ(title(*bob, group), QStringLiteral("team"));
    EXPECT_EQ(systemTexts(*bob, group), QStringList{QStringLiteral("ann邀请你加入了群聊")});
    EXPECT_EQ(memberRows(*cat, group), memberRows(*ann, group));

    test::runTask(ann->session->groups().addGroupMembers({dan->userID()}, group));
    sendMarker(*ann, group, QStringLiteral("welcome dan"), {bob.get(), cat.get(), dan.get()});
    EXPECT_EQ(title(*dan, group), QStringLiteral("team"));
    // dan's timeline begins with his own invitation and shows nothing of the creation before it,
    // while bob, who was there already, gets a second line about dan.
    EXPECT_EQ(systemTexts(*dan, group), QStringList{QStringLiteral("ann邀请你加入了群聊")});
    EXPECT_EQ(systemTexts(*bob, group),
              (QStringList{QStringLiteral("ann邀请你加入了群聊"), QStringLiteral("ann邀请dan加入了群聊")}));

    // Removed: the next message, even from a member who did not remove cat, carries no key for cat.
    test::runTask(ann->session->groups().removeGroupMembers({cat->userID()}, group));
    const MessageID afterRemoval = sendMarker(*bob, group, QStringLiteral("without cat"), {ann.get(), dan.get()});
    // A message that must not arrive cannot be waited for. bob therefore sends cat a direct text
    // after the group one; once that is in, the group text would have been there too, and its
    // absence means something.
    const MessageID direct = test::runTask(bob->session->sendText(cat->userID(), QStringLiteral("marker")));
    cat->waitFor<E::MessageReceived>([&](const auto& event) { return event.record.msgID == direct; });
    EXPECT_FALSE(cat->store->fetchMessage(afterRemoval).has_value());
    EXPECT_TRUE(systemTexts(*dan, group).contains(QStringLiteral("ann将cat移出了群聊")));
    // cat gets no more group messages that could announce the removal, so her client is made to
    // fetch the chain before her timeline is read.
    test::runTask(cat->session->groups().groupChainState(group));
    EXPECT_EQ(systemTexts(*cat, group).constLast(), QStringLiteral("你被ann移出了群聊"));
    EXPECT_THROW(test::runTask(cat->session->groups().sendGroupText(group, QStringLiteral("still there?"))),
                 SessionError);

    // Any member may rename; the name travels beside the chain's hash.
    test::runTask(bob->session->groups().renameGroup(group, QStringLiteral("crew")));
    sendMarker(*bob, group, QStringLiteral("renamed"), {ann.get(), dan.get()});
    for (SessionClient* member : {ann.get(), bob.get(), dan.get()}) {
        EXPECT_EQ(title(*member, group), QStringLiteral("crew"));
        // The wording depends on the viewer: bob, who made the change, is addressed as "你", and
        // the others see his name.
        EXPECT_EQ(systemTexts(*member, group).constLast(),
                  member == bob.get() ? QStringLiteral("你修改群名为“crew”") : QStringLiteral("bob修改群名为“crew”"));
    }

    // Leaving keeps the conversation and ends every further post.
    test::runTask(dan->session->groups().leaveGroup(group));
    EXPECT_FALSE(memberRows(*dan, group).contains(dan->userID()));
    EXPECT_TRUE(dan->store->fetchConversation(group).has_value());
    // Caught by hand instead of with EXPECT_THROW because the exact error is compared, not just
    // its type. ADD_FAILURE covers the case where nothing is thrown.
    try {
        test::runTask(dan->session->groups().renameGroup(group, QStringLiteral("mine")));
        ADD_FAILURE() << "a former member renamed the group";
    } catch (const SessionError& error) {
        EXPECT_EQ(error, SessionError::notGroupMember(group));
    }
    EXPECT_THROW(test::runTask(dan->session->groups().sendGroupText(group, QStringLiteral("bye"))), SessionError);
    const MessageID last = sendMarker(*ann, group, QStringLiteral("after dan left"), {bob.get()});
    EXPECT_FALSE(dan->store->fetchMessage(last).has_value());
    // Starting from ann, bob and cat, dan was added, cat removed and dan left, which leaves ann
    // and bob.
    EXPECT_EQ(memberRows(*ann, group), (QSet<UserID>{ann->userID(), bob->userID()}));
}

// A creator whose clock runs a year ahead: the members' notice and message are not dated after
// they arrived, so the group does not stay on top of the list and the answers follow them.
TEST_F(GroupOperationsEndToEndTest, AGroupMadeOnAClockAheadIsDatedWhenItArrives)
{
    auto ann = member(QStringLiteral("ann"));
    auto bob = member(QStringLiteral("bob"));
    // Only ann's clock moves, and it moves before the group is made, so both the operations and
    // the text are created a year ahead of bob's time.
    ann->clock->advance(std::chrono::hours(24 * 365));
    const ConversationID group = test::runTask(ann->session->groups().createGroup(QStringLiteral("team"), {bob->userID()}));
    const MessageID hello = sendMarker(*ann, group, QStringLiteral("hello"), {bob.get()});

    // Read after the text has arrived, which makes it an upper bound for everything bob has stored
    // up to here.
    const qint64 now = bob->clock->nowMillis();
    EXPECT_EQ(systemTexts(*bob, group), QStringList{QStringLiteral("ann邀请你加入了群聊")});
    for (const MessageRecord& message : bob->store->fetchMessagesBefore(group, std::nullopt, 10))
        EXPECT_LE(message.sentAt, now) << message.kind.toStdString();
    EXPECT_LE(bob->store->fetchConversation(group)->lastActivityAt, now);
    const MessageID answer = test::runTask(bob->session->groups().sendGroupText(group, QStringLiteral("hi ann")));
    // The newest message comes first. Had ann's text kept its date a year ahead, it would sort
    // above bob's later answer and the two would be swapped.
    const std::vector<MessageRecord> newest = bob->store->fetchMessagesBefore(group, std::nullopt, 2);
    ASSERT_EQ(newest.size(), 2u);
    EXPECT_EQ(newest[0].msgID, answer);
    EXPECT_EQ(newest[1].msgID, hello);
}

TEST_F(GroupOperationsEndToEndTest, ConcurrentChangesBothLandAndTheThirdConflictGivesUp)
{
    auto ann = client(QStringLiteral("ann"));
    auto bob = client(QStringLiteral("bob"));
    auto cat = client(QStringLiteral("cat"));
    const ConversationID group =
        test::runTask(ann->session->groups().createGroup(QStringLiteral("team"), {bob->userID()}));
    sendMarker(*ann, group, QStringLiteral("hello"), {bob.get()});

    // Both start on the same head; the later post is refused once and rebuilt on the new head.
    auto renaming = bob->session->groups().renameGroup(group, QStringLiteral("crew"));
    // The second change is started before the first is awaited. Awaiting the rename first would
    // let it finish, and the addition would then meet no conflict.
    auto adding = ann->session->groups().addGroupMembers({cat->userID()}, group);
    test::runTask(std::move(renaming));
    test::runTask(std::move(adding));
    const GroupChain::ReplayResult chain = test::runTask(ann->session->groups().groupChainState(group));
    ASSERT_TRUE(chain.isIntact());
    // Creation and naming took epochs 0 and 1, so the two changes hold 2 and 3 in whichever order
    // they landed. The member and name checks below show that neither replaced the other.
    EXPECT_EQ(chain.state.epoch, 3u);
    EXPECT_TRUE(chain.state.isMember(cat->userID()));
    EXPECT_EQ(chain.state.nameHash, GroupChain::hashName(QStringLiteral("crew")));
    // The chain state carries only the hash of the new name. ann's title is read after a message
    // from bob, which brings the name itself.
    sendMarker(*bob, group, QStringLiteral("renamed"), {ann.get()});
    EXPECT_EQ(title(*ann, group), QStringLiteral("crew"));

    // A server that refuses every post: three posts, three log lines, then the group's error.
    server.control()->clearRequestLog();
    // The count equals the number of attempts. With fewer refusals a later attempt would go
    // through and no error would come; a fourth attempt would show up in the number of posts.
    server.control()->failCalls(QStringLiteral("POST"), opsPath(group), 409, QStringLiteral("epoch_taken"), 3);
    // Opened only now, so a retry logged during the race above cannot satisfy the check for
    // attempt 1.
    test::LogCapture log;
    try {
        test::runTask(ann->session->groups().renameGroup(group, QStringLiteral("again")));
        ADD_FAILURE() << "the rename went through";
    } catch (const SessionError& error) {
        EXPECT_EQ(error, SessionError::groupChainBroken(group, QString::fromUtf8("反复与他人的群操作冲突，请稍后再试")));
    }
    EXPECT_EQ(posts(server, group).size(), 3u);
    for (int attempt = 1; attempt <= 3; ++attempt)
        EXPECT_TRUE(log.contains(QString::fromUtf8("群操作撞上并发，重试第 %1 次").arg(attempt))) << attempt;
    // The refused rename left the local title alone: the new name is not kept before the server
    // has taken the operation.
    EXPECT_EQ(title(*ann, group), QStringLiteral("crew"));
}

TEST_F(GroupOperationsEndToEndTest, TheLocalCheckKeepsWhatBreaksTheRulesOffTheServer)
{
    auto ann = client(QStringLiteral("ann"));
    auto bob = client(QStringLiteral("bob"));
    // ann names herself among the members here, which is the input that the payload check below is
    // about.
    const ConversationID group =
        test::runTask(ann->session->groups().createGroup(QStringLiteral("team"), {bob->userID(), ann->userID()}));
    sendMarker(*ann, group, QStringLiteral("hello"), {bob.get()});
    // The creator is a member by creating: the creation lists bob alone.
    const std::vector<GroupOpRecord> ops = ann->store->fetchGroupOps(group);
    // Asserted rather than expected, because the next lines index both entries: 0 is the creation,
    // 1 the naming.
    ASSERT_EQ(ops.size(), 2u);
    EXPECT_EQ(GroupOp::decode(ops[0].bytes).payload, GroupOp::encodeMembers({bob->userID()}));
    EXPECT_EQ(GroupOp::decode(ops[1].bytes).payload, GroupChain::hashName(QStringLiteral("team")));

    // Creating the group posted operations to the same path, and they would make the check for an
    // empty list fail.
    server.control()->clearRequestLog();
    // Only administrators remove; an empty addition is malformed.
    EXPECT_THROW(test::runTask(bob->session->groups().removeGroupMembers({ann->userID()}, group)),
                 GroupChain::ChainError);
    // Both refusals are ChainError, raised by the chain's rules, and the empty log after them
    // shows that they came before any post.
    EXPECT_THROW(test::runTask(bob->session->groups().addGroupMembers({}, group)), GroupChain::ChainError);
    EXPECT_TRUE(posts(server, group).empty());

    // Administrators can be made and unmade by administrators.
    test::runTask(ann->session->groups().setGroupAdmin(bob->userID(), true, group));
    // The state is asked of bob's client although ann made the change, so a pass means that it
    // travelled through the server.
    EXPECT_TRUE(test::runTask(bob->session->groups().groupChainState(group)).state.isAdmin(bob->userID()));
    test::runTask(ann->session->groups().setGroupAdmin(bob->userID(), false, group));
    EXPECT_FALSE(test::runTask(bob->session->groups().groupChainState(group)).state.isAdmin(bob->userID()));

    // A broken stored chain posts nothing.
    const ConversationID broken = ConversationID::random();
    // The id is fresh, so this undecodable record at epoch 0 is all ann has for the group, and the
    // replay has to fail on it.
    ann->store->saveGroupOp({broken, 0, QByteArray("junk"), 0});
    server.control()->clearRequestLog();
    try {
        test::runTask(ann->session->groups().renameGroup(broken, QStringLiteral("x")));
        ADD_FAILURE() << "a broken chain was appended to";
    } catch (const SessionError& error) {
        EXPECT_EQ(error, SessionError::groupChainBroken(broken, QString::fromUtf8("本地记录损坏")));
    }
    EXPECT_TRUE(posts(server, broken).empty());
}

TEST_F(GroupOperationsEndToEndTest, DefaultNamesListMembersByTheirNotesInIdOrder)
{
    auto ann = client(QStringLiteral("ann"));
    QList<UserID> others;
    for (int i = 0; i < 6; ++i)
        others.append(UserID::random());
    // The expected names below index into this list, so it must be in the order the service uses.
    // Ids are random, and without the sort the names would change places from run to run.
    std::sort(others.begin(), others.end(), [](const UserID& a, const UserID& b) { return a.hex() < b.hex(); });
    // Known contacts by their note, else their user name; strangers by the start of their id.
    const auto pin = [&](const UserID& user, const QString& username) {
        ann->store->pinContactIdentity(user, username, QByteArray(32, 'k'), QByteArray(32, 'd'), std::nullopt,
                                       std::nullopt, QDateTime::currentDateTimeUtc());
    };
    pin(others[0], QStringLiteral("zed"));
    // This contact has both a user name, zed, and a note, Bo. The cases expect Bo, so the note
    // wins; the next contact has no note and appears as cy.
    ann->store->setContactNote(others[0], QStringLiteral("Bo"));
    pin(others[1], QStringLiteral("cy"));
    const UserID me = ann->userID();
    const GroupService& groups = ann->session->groups();

    struct Case {
        int others;
        QString expected;
    };
    // The first number leaves out ann, who leads the name whatever her id. With 4 others all five
    // members are listed; with 5 the list still stops at five names and "等6人" gives the whole
    // membership, ann included.
    const QList<Case> cases{
        {2, QStringLiteral("ann、Bo、cy")},
        {4, QStringLiteral("ann、Bo、cy、%1、%2").arg(others[2].shortHex(), others[3].shortHex())},
        {5, QStringLiteral("ann、Bo、cy、%1、%2等6人").arg(others[2].shortHex(), others[3].shortHex())},
        {6, QStringLiteral("ann、Bo、cy、%1、%2等7人").arg(others[2].shortHex(), others[3].shortHex())},
    };
    for (const Case& c : cases) {
        // A set has no order of its own, so the order of the names in the result must come from
        // the service.
        QSet<UserID> members{me};
        for (int i = 0; i < c.others; ++i)
            members.insert(others[i]);
        EXPECT_EQ(groups.defaultGroupName(members, me), c.expected) << c.others;
    }

    // An empty name names the group so; the chain carries only its hash.
    const ConversationID group = test::runTask(ann->session->groups().createGroup(QString(), {others[1], others[0]}));
    // The members were passed in reverse, cy before Bo, and the name still comes out in id order.
    EXPECT_EQ(title(*ann, group), QStringLiteral("ann、Bo、cy"));
    EXPECT_EQ(GroupOp::decode(ann->store->fetchGroupOps(group).at(1).bytes).payload,
              GroupChain::hashName(QStringLiteral("ann、Bo、cy")));
}

TEST_F(GroupOperationsEndToEndTest, OwnMessagesAreRecalledInTheGroupWithinTheWindow)
{
    auto ann = client(QStringLiteral("ann"));
    auto bob = client(QStringLiteral("bob"));
    const ConversationID group =
        test::runTask(ann->session->groups().createGroup(QStringLiteral("team"), {bob->userID()}));
    const MessageID sent = sendMarker(*ann, group, QStringLiteral("oops"), {bob.get()});
    // Recallable once the server took it.
    const auto accepted = [&](const MessageID& id) {
        // Arrival at bob does not show that ann's client has seen the server's acceptance, so that
        // event is awaited separately, by message id.
        ann->waitFor<E::MessageAccepted>([&](const auto& event) { return event.messageID == id; });
    };
    accepted(sent);

    // The recall travels as a message with its own id; the recalled one keeps its id and row and
    // is only flagged.
    const MessageID recall = test::runTask(ann->session->groups().recallInGroup(sent, group));
    EXPECT_NE(recall, sent);
    EXPECT_TRUE(ann->store->fetchMessage(sent)->recalled);
    // bob's copy is checked after this text arrives, because the recall was sent before it.
    sendMarker(*ann, group, QStringLiteral("after the recall"), {bob.get()});
    EXPECT_TRUE(bob->store->fetchMessage(sent)->recalled);

    // Another member's message, and an own one past the window, stay.
    const MessageID bobs = sendMarker(*bob, group, QStringLiteral("mine"), {ann.get()});
    // sendMarker has already waited for bob's message on ann's device, so the refusal is not due
    // to an unknown message.
    EXPECT_THROW(test::runTask(ann->session->groups().recallInGroup(bobs, group)), RecallError);
    const MessageID old = sendMarker(*ann, group, QStringLiteral("old"), {bob.get()});
    // Accepted before the clock moves, so that the refusal below comes from the message's age and
    // not from a missing acceptance.
    accepted(old);
    // Ages the message without sleeping. The step has to exceed the recall window, so a longer
    // window in the service needs a larger step here.
    ann->clock->advance(std::chrono::seconds(121));
    EXPECT_THROW(test::runTask(ann->session->groups().recallInGroup(old, group)), RecallError);
    EXPECT_FALSE(ann->store->fetchMessage(old)->recalled);
}

} // namespace
} // namespace tessarin
