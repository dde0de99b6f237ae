#include "Tessarin/Chat/Conversation/ChatTimelineEntry.h"
#include "Tessarin/Chat/Conversation/TimelinePresentation.h"
#include "TessarinStorage/ChatStore/Records/GroupNotice.h"

#include <gtest/gtest.h>

namespace tessarin {
namespace {

MessageRecord at(qint64 ms)
{
    MessageRecord m;
    m.msgID = MessageID::random();
    m.sentAt = ms;
    m.kind = QStringLiteral("text");
    m.body = QStringLiteral("x");
    return m;
}

QString shape(const std::vector<ChatTimelineEntry>& entries)
{
    QString s;
    for (const auto& e : entries)
        s += e.isTimeSeparator ? QLatin1Char('T') : QLatin1Char('M');
    return s;
}

TEST(TimelineEntriesTest, SeparatorsFollowTheFiveMinuteGapStrictly)
{
    struct Case {
        std::vector<qint64> times;
        QString expected;
    };
    const qint64 ten = 36'000'000; // 10:00:00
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
        if (!entries.empty()) {
            EXPECT_EQ(entries[0].id().kind, ChatTimelineEntry::ID::Kind::time);
            EXPECT_EQ(entries[0].id().messageID, entries[1].id().messageID); // shared id, distinct kinds
            EXPECT_FALSE(entries[0].id() == entries[1].id());
            EXPECT_NE(qHash(entries[0].id()), qHash(entries[1].id()));
        }
    }
}

TEST(TimelineEntriesTest, DeliveryRedrawsWithoutMeasuringAndRecallDoesBoth)
{
    ChatTimelineEntry sent{at(0), false};
    sent.message.state = MessageState::sent;
    ChatTimelineEntry delivered = sent;
    delivered.message.state = MessageState::delivered;
    EXPECT_NE(sent.revision(), delivered.revision());
    EXPECT_EQ(sent.layoutRevision(), delivered.layoutRevision());

    ChatTimelineEntry recalled = sent;
    recalled.message.recalled = true;
    EXPECT_NE(sent.revision(), recalled.revision());
    EXPECT_NE(sent.layoutRevision(), recalled.layoutRevision());

    ChatTimelineEntry otherSender = sent; // neither key holds the sender
    otherSender.message.senderUserID = UserID::random();
    EXPECT_EQ(sent.revision(), otherSender.revision());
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
    EXPECT_EQ((ChatTimelineEntry{outgoing, true}.alignment()), TimelineRowAlignment::center);
    EXPECT_EQ((ChatTimelineEntry{outgoing, true}.estimatedHeight()), 28.0);
    EXPECT_EQ((ChatTimelineEntry{outgoing, false}.estimatedHeight()), 56.0);
}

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
    zero.scale = -0.0;
    TimelinePresentation plusZero = one;
    plusZero.scale = 0.0;
    EXPECT_EQ(qHash(zero), qHash(plusZero));
    for (auto change : std::vector<std::function<void(TimelinePresentation&)>>{
             [](auto& p) { p.scale = 1.1; }, [](auto& p) { p.compact = true; },
             [](auto& p) { p.language = AppInterfaceLanguage::english; },
             [&](auto& p) { p.noticeNames[a] = QStringLiteral("Ann"); }}) {
        TimelinePresentation changed = one;
        change(changed);
        EXPECT_FALSE(changed == one);
    }
}

TEST(TimelineEntriesTest, NoticeNamesUseContactsThenShortIds)
{
    const UserID actor = UserID::random();
    const UserID stranger = UserID::random();
    ContactRecord contact;
    contact.userID = actor;
    contact.username = QStringLiteral("ann");
    contact.note = QString(); // empty note: the user name
    GroupNotice notice;
    notice.op = GroupNotice::Operation::add;
    notice.actor = actor;
    notice.targets = {stranger, actor};
    MessageRecord m = at(0);
    m.kind = QStringLiteral("groupNotice");
    m.payload = notice.toJson();
    const auto names = noticeNames({m, at(1)}, {{actor, contact}});
    EXPECT_EQ(names.size(), 2);
    EXPECT_EQ(names.value(actor), QStringLiteral("ann"));
    EXPECT_EQ(names.value(stranger), stranger.shortHex());
}

} // namespace
} // namespace tessarin
