/*
 * Checks how a window of messages becomes timeline rows: first the flat entries with their time
 * separators, then the shared nodes that wrap them, then the keys that decide whether a row is
 * drawn or measured again. buildTimelineEntries serves as the reference, because every node list,
 * however it was reached, must hold the same entries as one built from scratch. What the node
 * tests add is identity: a node pointer found in the earlier list means the row was kept, a new
 * pointer means it was made again.
 */
#include "Tessarin/Chat/Conversation/ChatTimelineEntry.h"
#include "Tessarin/Chat/Conversation/ConversationTimeline.h"
#include "Tessarin/Chat/Conversation/TimelinePresentation.h"
#include "TessarinKit/Payload/MessagePayload.h"
#include "TessarinStorage/ChatStore/Records/GroupNotice.h"

#include <gtest/gtest.h>

#include <functional>

namespace tessarin {
namespace {

// A plain text message with a random id; only the time is chosen, as separators depend on nothing
// else here.
MessageRecord at(qint64 ms)
{
    MessageRecord m;
    m.msgID = MessageID::random();
    m.sentAt = ms;
    m.kind = QStringLiteral("text");
    m.body = QStringLiteral("x");
    return m;
}

// Writes a list as letters, T for a time separator and M for a message, so a whole layout can be
// compared as one short string.
QString shape(const std::vector<ChatTimelineEntry>& entries)
{
    QString s;
    for (const auto& e : entries)
        s += e.isTimeSeparator ? QLatin1Char('T') : QLatin1Char('M');
    return s;
}

// The first message gets a separator in every non-empty case; a later one gets it only when it is
// more than 300,000 ms newer than the message just before it.
TEST(TimelineEntriesTest, SeparatorsFollowTheFiveMinuteGapStrictly)
{
    struct Case {
        std::vector<qint64> times;
        QString expected;
    };
    const qint64 ten = 36'000'000; // 10:00:00
    // In the second case the gaps are 299,000 ms and 301,000 ms, so only the third message gets a
    // separator. In the fifth the gap is -900,000 ms, and a message older than the one before it
    // gets none, however large the difference.
    const std::vector<Case> cases{
        {{ten}, QStringLiteral("TM")},
        {{ten, ten + 299'000, ten + 600'000}, QStringLiteral("TMMTM")}, // 10:00:00, 10:04:59, 10:10:00
        {{ten, ten + 300'000}, QStringLiteral("TMM")},                  // exactly 300 s: one separator
        {{ten, ten + 300'001}, QStringLiteral("TMTM")},                 // 300.001 s: two
        {{ten, ten - 900'000}, QStringLiteral("TMM")},                  // older than its predecessor
        {{}, QString()},
    };
    for (const Case& c : cases) {
        std::vector<MessageRecord> messages;
        for (qint64 t : c.times)
            messages.push_back(at(t));
        const auto entries = buildTimelineEntries(messages);
        EXPECT_EQ(shape(entries), c.expected);
        // A separator carries the id of the message it stands above, so the kind has to take part
        // in both equality and the hash. Otherwise the two entries would fall together as one key.
        if (!entries.empty()) {
            EXPECT_EQ(entries[0].id().kind, ChatTimelineEntry::ID::Kind::time);
            EXPECT_EQ(entries[0].id().messageID, entries[1].id().messageID); // shared id, distinct kinds
            EXPECT_FALSE(entries[0].id() == entries[1].id());
            EXPECT_NE(qHash(entries[0].id()), qHash(entries[1].id()));
        }
    }
}

// Strips the nodes down to their entries, so a node list can be compared by value with a freshly
// built one.
std::vector<ChatTimelineEntry> entriesOf(const ConversationTimeline::Nodes& nodes)
{
    std::vector<ChatTimelineEntry> entries;
    for (const auto& node : nodes)
        entries.push_back(node->entry);
    return entries;
}

// How many of `nodes` were not taken over from `before`.
int freshNodes(const ConversationTimeline::Nodes& nodes, const ConversationTimeline::Nodes& before)
{
    int fresh = 0;
    // Nodes are shared pointers, so contains() compares addresses: a node rebuilt with equal
    // contents still counts as fresh.
    for (const auto& node : nodes)
        fresh += before.contains(node) ? 0 : 1;
    return fresh;
}

// Fifteen messages a minute apart, the last five an hour after the others.
std::vector<MessageRecord> fifteen()
{
    std::vector<MessageRecord> messages;
    // Message 9 is at 540,000 ms and message 10 at 4,200,000 ms, a gap of 61 minutes. The first
    // ten span nine minutes but have one separator, because each gap is taken from the message
    // before, not from the last separator.
    for (int i = 0; i < 15; ++i)
        messages.push_back(at(i * 60'000 + (i >= 10 ? 3'600'000 : 0)));
    return messages;
}

// A new window keeps the nodes (and so the rows) of the messages that did not change, and names
// the messages that left it; the entries are always those built from scratch.
TEST(TimelineNodesTest, AnUpdateTakesOverTheNodesOfUnchangedMessagesOnly)
{
    const std::vector<MessageRecord> all = fifteen();
    // The last ten of the fifteen, so the five left out can serve as an older page whose last
    // message is one minute before base's first.
    const std::deque<MessageRecord> base(all.begin() + 5, all.end()); // T M M M M M T M M M M M
    using Window = std::deque<MessageRecord>;
    struct Case {
        const char* name;
        std::function<Window()> change;
        int fresh;
        std::vector<int> dropped; // indices into base
    };
    // The fresh counts include separators. Editing the first message renews it and the separator
    // above it: 2. Five older messages add themselves and a new first separator, while the old one
    // disappears: 6. With the first two gone, the third keeps its own node but needs a separator:
    // 1. Removing the last before the gap renews nothing, as the gap only grows.
    const std::vector<Case> cases{
        {"unchanged", [&] { return base; }, 0, {}},
        {"one delivered", [&] { Window w = base; w[2].state = MessageState::delivered; return w; }, 1, {}},
        {"the first edited, with its separator", [&] { Window w = base; w[0].body = QStringLiteral("y"); return w; }, 2, {}},
        {"an older page in front, close to the first", [&] { return Window(all.begin(), all.end()); }, 6, {}},
        {"the first two gone: the third gets a separator", [&] { return Window(base.begin() + 2, base.end()); }, 1, {0, 1}},
        {"the last before the gap gone", [&] { Window w = base; w.erase(w.begin() + 4); return w; }, 0, {4}},
        {"all gone", [&] { return Window(); }, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
    };
    // With no earlier nodes to take over, all of them are new; the cases below are each measured
    // against this one list.
    const ConversationTimeline::Nodes before = timelineNodes(base, {}).nodes;
    ASSERT_EQ(entriesOf(before), buildTimelineEntries({base.begin(), base.end()}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Window window = c.change();
        const ConversationTimelineNodes update = timelineNodes(window, before);
        EXPECT_EQ(entriesOf(update.nodes), buildTimelineEntries({window.begin(), window.end()}));
        EXPECT_EQ(freshNodes(update.nodes, before), c.fresh);
        QList<MessageID> dropped;
        for (const int i : c.dropped)
            dropped.append(base[size_t(i)].msgID);
        // The order is compared too: the messages that left are named in the order they had in the
        // earlier window.
        EXPECT_EQ(update.dropped, dropped);
    }
}

// A reply's row draws what it quotes: its node is made again when the quoted message changes
// what the quote shows, or leaves the window, and only then.
TEST(TimelineNodesTest, AReplyIsMadeAgainWhenWhatItQuotesChanges)
{
    using Window = std::deque<MessageRecord>;
    const MessageRecord quoted = at(0);
    MessageRecord reply = at(1'000);
    // The quote names its message by id and carries a copy of the text, here the same "x" that
    // at() gives as the body.
    reply.payload = MessagePayload::text(*reply.body, MessagePayload::Quote{quoted.msgID.hex(), quoted.senderUserID.hex(),
                                                                            QStringLiteral("x")})
                        .encode();
    const Window base{quoted, reply, at(2'000)};
    struct Case {
        const char* name;
        std::function<void(Window&)> change;
        int fresh;
        bool replyRedraws;
    };
    // The window starts as T, quoted, reply, other. A recall of the quoted message renews its
    // separator, its row and the reply: 3. Delivery changes the quoted record but not what the
    // quote shows, so the reply's node stays: 2. With the quoted message gone, the reply is
    // renewed and gains a separator: 2.
    const Case cases[] = {
        {"unchanged", [](Window&) {}, 0, false},
        // The quoted one's own nodes (its separator's too) count.
        {"the quoted one recalled", [](Window& w) { w[0].recalled = true; }, 3, true},
        {"the quoted one delivered: the quote shows the same", [](Window& w) { w[0].state = MessageState::delivered; },
         2, false},
        {"the quoted one gone: the reply also takes its separator", [](Window& w) { w.erase(w.begin()); }, 2, true},
        {"another one recalled", [](Window& w) { w[2].recalled = true; }, 1, false},
    };
    const ConversationTimeline::Nodes before = timelineNodes(base, {}).nodes; // T M M M
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Window window = base;
        c.change(window);
        const ConversationTimeline::Nodes after = timelineNodes(window, before).nodes;
        EXPECT_EQ(freshNodes(after, before), c.fresh);
        // A separator's entry holds the message it stands above, so a search by id alone could
        // stop at the reply's separator in the case where it has one.
        const auto replyNode = std::find_if(after.begin(), after.end(), [&](const ConversationTimeline::Node& node) {
            return !node->entry.isTimeSeparator && node->entry.message.msgID == reply.msgID;
        });
        ASSERT_NE(replyNode, after.end());
        // before[2] is the reply, behind the separator and the quoted message. The render key is
        // what has to change for the row to be drawn again.
        EXPECT_EQ(QVariant::fromValue(ConversationRenderKey{*replyNode}) != QVariant::fromValue(ConversationRenderKey{before[2]}),
                  c.replyRedraws);
    }
}

// A page joined at either end takes the earlier nodes as they are; only the earlier first
// message's separator goes when the page's last message is close to it.
TEST(TimelineNodesTest, AJoinedPageKeepsTheEarlierNodes)
{
    const std::vector<MessageRecord> all = fifteen();
    struct Case {
        const char* name;
        int first, heldFirst, heldLast, last; // the window all[first, last), held all[heldFirst, heldLast)
        int fresh;
        int keptOfBefore;
    };
    // In the first case 12 nodes are held (two separators, ten messages); 6 are new and one old
    // separator goes, so 11 are kept. In the last, messages 4 to 7 and their separator are held.
    // Around them come a separator with messages 2 and 3, then 8 and 9, the separator at the gap
    // and 10 to 14: 3 + 2 + 6 = 11 new, and 4 of the 5 old ones stay.
    const std::vector<Case> cases{
        {"older, a minute before: the separator goes", 0, 5, 15, 15, 6, 11},
        {"older, an hour before: the separator stays", 5, 10, 15, 15, 6, 6},
        {"newer, after the gap: with a separator", 0, 0, 10, 15, 6, 11},
        {"both ends", 2, 4, 8, 15, 11, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::deque<MessageRecord> held(all.begin() + c.heldFirst, all.begin() + c.heldLast);
        const std::deque<MessageRecord> window(all.begin() + c.first, all.begin() + c.last);
        const ConversationTimeline::Nodes before = timelineNodes(held, {}).nodes;
        ConversationTimeline::Nodes joined = before;
        // The two counts say how many messages were added in front and behind, for example 2 and 7
        // in the last case. `joined` is changed in place, while `before` stays as the list to
        // compare with.
        joinTimelineNodes(joined, joinedTimelineNodes(window, c.heldFirst - c.first, c.last - c.heldLast, before));
        EXPECT_EQ(entriesOf(joined), buildTimelineEntries({window.begin(), window.end()}));
        EXPECT_EQ(freshNodes(joined, before), c.fresh);
        EXPECT_EQ(joined.size() - c.fresh, c.keptOfBefore);
    }
}

TEST(TimelineEntriesTest, DeliveryRedrawsWithoutMeasuringAndRecallDoesBoth)
{
    // Two keys guard two costs: the render key decides about drawing, the measure key about
    // working out the height. A change that cannot alter the height must leave the measure key
    // alone, or rows are measured for nothing.
    ChatTimelineEntry sent{at(0), false};
    sent.message.state = MessageState::sent;
    // The keys the timeline compares, as each node's item is handed over.
    auto renderKey = [](const ConversationTimeline::Node& node) {
        return QVariant::fromValue(ConversationRenderKey{node});
    };
    auto measureKey = [](const ConversationTimeline::Node& node) {
        return QVariant::fromValue(ConversationMeasureKey{node});
    };
    const auto sentNode = std::make_shared<const ConversationTimelineNode>(sent);
    EXPECT_EQ(renderKey(sentNode), renderKey(sentNode));
    EXPECT_EQ(measureKey(sentNode), measureKey(sentNode));
    // Both keys are made from the same node, yet differ as QVariants because their types differ,
    // so one can never be taken for the other.
    EXPECT_NE(renderKey(sentNode), measureKey(sentNode));

    struct Case {
        const char* name;
        std::function<void(MessageRecord&)> change;
        bool redraws, measures;
    };
    // Delivery alters only what is drawn. A recall or an edit can alter the height as well, so
    // both keys must change. The sender is in neither key, so a change there must leave both
    // equal.
    const Case cases[] = {
        {"delivered", [](MessageRecord& m) { m.state = MessageState::delivered; }, true, false},
        {"recalled", [](MessageRecord& m) { m.recalled = true; }, true, true},
        {"edited", [](MessageRecord& m) { m.body = QStringLiteral("y"); }, true, true},
        {"another sender (neither key holds it)", [](MessageRecord& m) { m.senderUserID = UserID::random(); }, false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChatTimelineEntry changed = sent;
        c.change(changed.message);
        // The entry's own revisions are checked first and the keys after them, so a failure shows
        // which of the two layers went wrong.
        EXPECT_EQ(sent.revision() != changed.revision(), c.redraws);
        EXPECT_EQ(sent.layoutRevision() != changed.layoutRevision(), c.measures);
        const auto changedNode = std::make_shared<const ConversationTimelineNode>(changed);
        EXPECT_EQ(renderKey(sentNode) != renderKey(changedNode), c.redraws);
        EXPECT_EQ(measureKey(sentNode) != measureKey(changedNode), c.measures);
    }
}

TEST(TimelineEntriesTest, AlignmentAndEstimatedHeight)
{
    MessageRecord incoming = at(0);
    MessageRecord outgoing = at(0);
    outgoing.outgoing = true;
    MessageRecord notice = at(0);
    notice.kind = QStringLiteral("groupNotice");
    EXPECT_EQ((ChatTimelineEntry{incoming, false}.alignment()), TimelineRowAlignment::leading);
    EXPECT_EQ((ChatTimelineEntry{outgoing, false}.alignment()), TimelineRowAlignment::trailing);
    EXPECT_EQ((ChatTimelineEntry{notice, false}.alignment()), TimelineRowAlignment::center);
    // A separator is centred even when the message it belongs to is an outgoing one, and it has
    // its own, smaller estimate.
    EXPECT_EQ((ChatTimelineEntry{outgoing, true}.alignment()), TimelineRowAlignment::center);
    EXPECT_EQ((ChatTimelineEntry{outgoing, true}.estimatedHeight()), 28.0);
    EXPECT_EQ((ChatTimelineEntry{outgoing, false}.estimatedHeight()), 56.0);
}

// Equality and hash have to agree, or two equal presentations would be looked up as different
// ones; the names are therefore inserted in opposite orders.
TEST(TimelineEntriesTest, PresentationComparesByValueWhateverTheNameOrder)
{
    const UserID a = UserID::random();
    const UserID b = UserID::random();
    TimelinePresentation one;
    one.noticeNames.insert(a, QStringLiteral("ann"));
    one.noticeNames.insert(b, QStringLiteral("bob"));
    TimelinePresentation two;
    two.noticeNames.insert(b, QStringLiteral("bob"));
    two.noticeNames.insert(a, QStringLiteral("ann"));
    EXPECT_EQ(one, two);
    EXPECT_EQ(qHash(one), qHash(two));
    TimelinePresentation zero = one;
    // -0.0 == 0.0 is true for doubles although their bits differ, so a hash over the raw bits
    // would break the rule that equal values hash alike.
    zero.scale = -0.0;
    TimelinePresentation plusZero = one;
    plusZero.scale = 0.0;
    EXPECT_EQ(qHash(zero), qHash(plusZero));
    // Each change touches one field of a fresh copy, so a field left out of the comparison shows
    // up on its own.
    for (auto change : std::vector<std::function<void(TimelinePresentation&)>>{
             [](auto& p) { p.scale = 1.1; }, [](auto& p) { p.compact = true; },
             [](auto& p) { p.language = AppInterfaceLanguage::english; },
             [&](auto& p) { p.noticeNames[a] = QStringLiteral("Ann"); }}) {
        TimelinePresentation changed = one;
        change(changed);
        EXPECT_FALSE(changed == one);
    }
}

TEST(TimelineEntriesTest, NoticeNamesNameEveryoneTheNoticesNameOnceByTheGivenName)
{
    const UserID actor = UserID::random();
    const UserID stranger = UserID::random();
    GroupNotice notice;
    notice.op = GroupNotice::Operation::add;
    notice.actor = actor;
    // The actor is also a target, so the notice names three people but only two different ones.
    // The lookup must run twice, and the plain text message passed beside it adds nobody.
    notice.targets = {stranger, actor};
    MessageRecord m = at(0);
    m.kind = QStringLiteral("groupNotice");
    m.payload = notice.toJson();
    int asked = 0;
    const auto names = noticeNames({m, at(1)}, [&](const UserID& user) {
        ++asked;
        return user == actor ? QStringLiteral("ann") : user.shortHex();
    });
    EXPECT_EQ(names.size(), 2);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(names.value(actor), QStringLiteral("ann"));
    EXPECT_EQ(names.value(stranger), stranger.shortHex());
}

} // namespace
} // namespace tessarin
