/*
 * Checks the decision rules behind the chat page by direct calls: records and numbers go in, and a
 * value comes out, with no page or store involved. Two small builders make contacts and messages
 * with random ids, so a test copies an id across wherever two records must belong together. Rules
 * with many combinations run through tables of cases. The viewport checks use one object that
 * keeps its last size and requested height, so each of them depends on the calls before it.
 */
#include "Tessarin/Chat/Conversation/ChatViewport.h"
#include "Tessarin/Chat/Conversation/ConversationOrders.h"
#include "Tessarin/Chat/Conversation/HeaderStatus.h"
#include "Tessarin/Chat/Conversation/HistoryPaging.h"
#include "Tessarin/Chat/Conversation/MentionRules.h"
#include "Tessarin/Chat/Conversation/ReminderSummary.h"
#include "Tessarin/Chat/Conversation/SelectionRules.h"
#include "Tessarin/Chat/Conversation/SenderName.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSignalSpy>

#include <cmath>

namespace tessarin {
namespace {

// No note and an empty note are different inputs, yet both are expected to show the user name; the
// tests pass each of them.
ContactRecord contact(const QString& username, std::optional<QString> note = std::nullopt)
{
    ContactRecord c;
    c.userID = UserID::random();
    c.username = username;
    c.note = std::move(note);
    return c;
}

// Compares by the shown name, so a contact with a note appears under the note: bob with the note
// "Boss" is listed as "Boss".
QStringList names(const std::vector<ContactRecord>& contacts)
{
    QStringList out;
    for (const auto& c : contacts)
        out.append(c.displayName());
    return out;
}

TEST(MentionRulesTest, QueryIsTheTextAfterTheLastAtWithoutSpaces)
{
    // A bare "@" gives a query that is present but empty, which is not the same as no query: the
    // picker can open on it.
    EXPECT_EQ(MentionRules::query(QStringLiteral("hi @")), QString());
    EXPECT_EQ(MentionRules::query(QStringLiteral("@ann @bo")), QStringLiteral("bo"));
    // The space ends the mention, so there is no query at all, although an "@" is in the text.
    EXPECT_FALSE(MentionRules::query(QStringLiteral("@bo ")));
    EXPECT_FALSE(MentionRules::query(QStringLiteral("no mention")));
}

TEST(MentionRulesTest, CandidatesHighlightAndWrappingMoves)
{
    const std::vector<ContactRecord> members{contact(QStringLiteral("ann")), contact(QStringLiteral("bob"), QStringLiteral("Boss")),
                                             contact(QStringLiteral("carol"))};
    // The empty query matches all three members and keeps them in the order given.
    EXPECT_EQ(names(MentionRules::candidates(QStringLiteral("@"), members)), (QStringList{"ann", "Boss", "carol"}));
    EXPECT_EQ(names(MentionRules::candidates(QStringLiteral("x @BO"), members)), QStringList{"Boss"}); // note or user name, any case
    EXPECT_EQ(names(MentionRules::candidates(QStringLiteral("x @ca"), members)), QStringList{"carol"});
    EXPECT_TRUE(MentionRules::candidates(QStringLiteral("x @ca "), members).empty());
    EXPECT_TRUE(MentionRules::pickerVisible(false, QStringLiteral("@"), members));
    // True as the first argument hides the picker even though the same text and members would show
    // it.
    EXPECT_FALSE(MentionRules::pickerVisible(true, QStringLiteral("@"), members));
    EXPECT_FALSE(MentionRules::pickerVisible(false, QStringLiteral("@"), {})); // a direct conversation

    // With nothing highlighted the first member stands in, so the picker has a choice from the
    // start.
    EXPECT_EQ(MentionRules::highlighted(members, std::nullopt)->userID, members[0].userID);
    // Steps wrap at both ends: with three members, index 2 plus 1 comes round to 0, and index 0
    // minus 1 comes round to 2.
    EXPECT_EQ(MentionRules::move(members, members[2].userID, 1), members[0].userID); // down from the last
    EXPECT_EQ(MentionRules::move(members, members[0].userID, -1), members[2].userID); // up from the first
    EXPECT_EQ(MentionRules::move(members, UserID::random(), 1), members[1].userID); // unknown: from the first
    // With no members there is nowhere to land, so the answer is no id rather than a first member.
    EXPECT_FALSE(MentionRules::move({}, std::nullopt, 1));
}

TEST(MentionRulesTest, InsertAndPrune)
{
    // The note is set but empty, so the name inserted below has to fall back to "ann".
    const ContactRecord ann = contact(QStringLiteral("ann"), QString());
    // The typed "@a" is replaced as a whole, not added to. The space at the end closes the query
    // and is also what prune needs to recognise the mention.
    EXPECT_EQ(MentionRules::insert(QStringLiteral("hi @a"), ann.displayName()), QStringLiteral("hi @ann "));
    const QHash<UserID, QString> mentionNames{{ann.userID, QStringLiteral("ann")}};
    const QSet<UserID> mentioned{ann.userID, UserID::random()}; // a user without a name is dropped
    EXPECT_EQ(MentionRules::prune(mentioned, mentionNames, QStringLiteral("hi @ann ok")), QSet<UserID>{ann.userID});
    // Without a space after the name the mention no longer counts, so deleting just that space
    // drops the user from the set.
    EXPECT_TRUE(MentionRules::prune(mentioned, mentionNames, QStringLiteral("hi @ann")).isEmpty());
    const QRegularExpression* pattern = MentionRules::mentionPattern();
    ASSERT_TRUE(pattern);
    // A mention ends at the next "@" as well as at a space, so two names written together do not
    // become one.
    EXPECT_EQ(pattern->match(QStringLiteral("hey @ann@bob x")).captured(), QStringLiteral("@ann"));
}

TEST(ConversationOrdersTest, CodePointOrderStableAndHex)
{
    std::vector<ContactRecord> contacts{contact(QStringLiteral("bob")), contact(QStringLiteral("x"), QStringLiteral("Zed")),
                                        contact(QStringLiteral("ann"), QString()), contact(QStringLiteral("bob"))};
    // Kept before sorting, because the sort works in place and moves another contact to index 0.
    const UserID firstBob = contacts[0].userID;
    ConversationOrders::sortContacts(contacts);
    // Capitals come before small letters by code point ("Z" is 90, "a" is 97), so "Zed" leads. It
    // is placed by its note; its user name "x" would have put it last.
    EXPECT_EQ(names(contacts), (QStringList{"Zed", "ann", "bob", "bob"}));
    EXPECT_EQ(contacts[2].userID, firstBob); // equal names keep their order

    // The two ids differ in the sign bit of their first byte. Read as a signed byte, 0xa0 is -96
    // and would wrongly come before 0x0f, so the bytes have to compare as unsigned.
    const UserID low = UserID::fromHex(QStringLiteral("0fffffffffffffffffffffffffffffff"));
    const UserID high = UserID::fromHex(QStringLiteral("a0000000000000000000000000000000"));
    EXPECT_EQ(ConversationOrders::mentionOrder({high, low}), (QList<UserID>{low, high}));

    // The group sheets' candidates: without the signed-in user, or without the members.
    const ContactRecord me = contact(QStringLiteral("me"));
    // `contacts` is sorted by now, so this list reads bob, me, Zed, ann: out of order on purpose,
    // as the candidates must come back sorted.
    const QList<ContactRecord> all{contacts[3], me, contacts[0], contacts[1]};
    EXPECT_EQ(names(ConversationOrders::newGroupCandidates(all, me.userID)), (QStringList{"Zed", "ann", "bob"}));
    // Without a signed-in user nobody is left out, so "me" stays in the list.
    EXPECT_EQ(names(ConversationOrders::newGroupCandidates(all, std::nullopt)), (QStringList{"Zed", "ann", "bob", "me"}));
    // Zed and me are members already, which leaves ann and bob.
    EXPECT_EQ(names(ConversationOrders::addMemberCandidates(all, {contacts[0].userID, me.userID})),
              (QStringList{"ann", "bob"}));

    // "b.png" is given first but its row is expected second.
    const auto rows = ConversationOrders::uploadRows({{QStringLiteral("b.png"), 0.5}, {QStringLiteral("a.pdf"), 0}});
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].first, QStringLiteral("a.pdf"));
    EXPECT_TRUE(ConversationOrders::uploadRows({}).empty());
}

TEST(ChatViewportTest, WidthAndHeightRules)
{
    ChatViewport viewport;
    // These are the values before any size is known; a height of 0 further down leads back to the
    // same maximum.
    EXPECT_EQ(viewport.editorHeight(), 90.0);
    EXPECT_EQ(viewport.maximumEditorHeight(), 240.0);
    EXPECT_FALSE(viewport.showsInlineInformation());
    QSignalSpy inlineSpy(&viewport, &ChatViewport::showsInlineInformationChanged);
    QSignalSpy heightSpy(&viewport, &ChatViewport::editorHeightChanged);
    // At a width of 644 the information moves inline. The maximum grows from 240 to 340, but the
    // editor stays at its requested 90, so no height change is signalled.
    viewport.update(644, 800);
    EXPECT_TRUE(viewport.showsInlineInformation());
    EXPECT_EQ(viewport.maximumEditorHeight(), 340.0);
    EXPECT_EQ(heightSpy.count(), 0);
    // The same size again must not signal a second time, so the count stays at 1.
    viewport.update(644, 800);
    EXPECT_EQ(inlineSpy.count(), 1);
    // Half a unit under 644 is already too narrow; rounding the width first would give 644 and
    // show the information.
    viewport.update(643.5, 800);
    EXPECT_FALSE(viewport.showsInlineInformation());
    // Comparisons with NaN are false, so a width that is not a number has to end up as too narrow.
    viewport.update(std::nan(""), 800);
    EXPECT_FALSE(viewport.showsInlineInformation());
    // A low window pushes the maximum below the default height: the editor gives way from 90 to 34
    // rather than keep its request.
    viewport.update(900, 100);
    EXPECT_EQ(viewport.maximumEditorHeight(), 34.0);
    EXPECT_EQ(viewport.editorHeight(), 34.0);
    viewport.update(900, 0);
    EXPECT_EQ(viewport.maximumEditorHeight(), 240.0);

    // The request is set while the maximum is 240 and is not cut then. The limit applies to the
    // height read out: 400 fits at 1000, is held to 240 at 600, and returns at 1000.
    viewport.setRequestedEditorHeight(400);
    viewport.update(900, 1000);
    EXPECT_EQ(viewport.editorHeight(), 400.0);
    viewport.update(900, 600);
    EXPECT_EQ(viewport.editorHeight(), 240.0);
    viewport.update(900, 1000);
    EXPECT_EQ(viewport.editorHeight(), 400.0); // the request is kept
}

TEST(HistoryPagingTest, ThirtyEntryCases)
{
    using HistoryPaging::Request;
    struct Case {
        int lower, upper;
        // In order: a page is loading, older messages exist, newer messages exist, and the number
        // of entries.
        HistoryPaging::Window window;
        bool active;
        Request expected;
    };
    // The pairs sit on either side of the limits. Of 30 entries, a lower end of 5 asks for older
    // messages and 8 does not; an upper end of 23 asks for newer ones and 22 does not.
    const std::vector<Case> cases{
        {5, 15, {false, true, false, 30}, true, Request::older},
        {8, 15, {false, true, false, 30}, true, Request::none},
        {10, 22, {false, false, true, 30}, true, Request::none},
        {10, 23, {false, false, true, 30}, true, Request::newer},
        {0, 10, {false, true, true, 10}, true, Request::older}, // near both ends: older only
        {5, 15, {true, true, false, 30}, true, Request::none},  // a page is loading
        {5, 15, {false, true, false, 30}, false, Request::none}, // the section is hidden
    };
    for (const Case& c : cases)
        EXPECT_EQ(HistoryPaging::request(c.lower, c.upper, c.window, c.active), c.expected) << c.lower << "," << c.upper;
}

TEST(HeaderStatusTest, StatusTable)
{
    ContactRecord changed = contact(QStringLiteral("bob"));
    // A set time is enough to mark the identity as changed; here its value is just 1.
    changed.identityChangedAt = 1;
    ContactRecord verified = contact(QStringLiteral("bob"));
    verified.verified = true;
    const ContactRecord unverified = contact(QStringLiteral("bob"));
    using C = HeaderStatus::Color;
    struct Case {
        std::optional<ContactRecord> peer;
        std::optional<bool> healthy;
        bool group;
        bool shown;
        QString text;
        C color;
    };
    // A changed identity comes first and shows whether health is false or unknown. The other rows
    // show only when health is false; true or unknown hides them. A hidden row still has a colour:
    // a verified contact stays green.
    const std::vector<Case> cases{
        {changed, std::nullopt, false, true, QStringLiteral("安全码已变更"), C::red},
        {changed, false, false, true, QStringLiteral("安全码已变更"), C::red},
        {std::nullopt, false, true, true, QStringLiteral("⚠️ 群成员记录校验不通过"), C::secondary},
        {verified, false, false, true, QStringLiteral("已验证"), C::green},
        {unverified, false, false, true, QStringLiteral("未验证安全码"), C::secondary},
        {std::nullopt, false, false, true, QString(), C::secondary},
        {verified, true, false, false, QString(), C::green},
        {unverified, std::nullopt, false, false, QString(), C::secondary},
        {std::nullopt, true, true, false, QString(), C::secondary},
    };
    for (const Case& c : cases) {
        const HeaderStatus status = HeaderStatus::make(c.peer, c.healthy, c.group);
        EXPECT_EQ(status.shown, c.shown) << c.text.toStdString();
        EXPECT_EQ(status.text, c.text);
        EXPECT_EQ(status.color, c.color) << c.text.toStdString();
    }
}

TEST(HeaderStatusTest, OnlyDirectConversationsWithAnotherUserHaveACallPeer)
{
    const UserID peer = UserID::random();
    const auto direct = ConversationRecord::make(ConversationID::random(), ConversationKind::direct, peer);
    const auto group = ConversationRecord::make(ConversationID::random(), ConversationKind::group, std::nullopt);
    // The peer is found through the conversation's id in the list, so an id that is not listed has
    // no peer, and neither has a group.
    EXPECT_EQ(callPeer({direct, group}, direct.convID, false), peer);
    EXPECT_FALSE(callPeer({direct, group}, direct.convID, true)); // with oneself
    EXPECT_FALSE(callPeer({direct, group}, group.convID, false));
    EXPECT_FALSE(callPeer({direct}, ConversationID::random(), false));
}

// The sender is random, so a message belongs to no known contact until a test copies an id in. No
// time is set; order comes from the list it is put in.
MessageRecord record(QString kind, std::optional<QString> body = std::nullopt, bool outgoing = false)
{
    MessageRecord m;
    m.msgID = MessageID::random();
    m.senderUserID = UserID::random();
    m.kind = std::move(kind);
    m.body = std::move(body);
    m.outgoing = outgoing;
    return m;
}

TEST(SelectionRulesTest, SelectedMessagesAndCopiedText)
{
    MessageRecord text1 = record(QStringLiteral("text"), QStringLiteral("one"));
    MessageRecord image = record(QStringLiteral("image"));
    MessageRecord recalled = record(QStringLiteral("text"), QStringLiteral("gone"));
    recalled.recalled = true;
    MessageRecord notice = record(QStringLiteral("groupNotice"));
    MessageRecord text2 = record(QStringLiteral("text"), QStringLiteral("two"));
    const std::deque<MessageRecord> window{text1, image, recalled, notice, text2};
    // A set has no order, so the order must come from the window. The random id stands for a
    // selected message that is no longer in it.
    const QSet<MessageID> all{text2.msgID, image.msgID, recalled.msgID, notice.msgID, text1.msgID, MessageID::random()};
    const auto selected = SelectionRules::selectedMessages(window, all);
    ASSERT_EQ(selected.size(), 3u); // window order; recalled, notices and paged-out ids drop out
    EXPECT_EQ(selected[0].msgID, text1.msgID);
    // The image is selected but has no text to copy, so it leaves no blank line between "one" and
    // "two".
    EXPECT_EQ(SelectionRules::copyText(selected), QStringLiteral("one\ntwo"));
    // With nothing to copy the result is absent, not an empty string.
    EXPECT_FALSE(SelectionRules::copyText({image}));
    EXPECT_TRUE(SelectionRules::selectedMessages(window, {recalled.msgID, notice.msgID}).empty());
}

TEST(ReminderSummaryTest, NameColonAndContentByKind)
{
    ContactRecord noted = contact(QStringLiteral("bob"), QStringLiteral("老王"));
    MessageRecord incoming = record(QStringLiteral("text"), QStringLiteral("明天见"));
    // Ties the message to the contact; the summary then uses the note, not the user name "bob".
    incoming.senderUserID = noted.userID;
    const QHash<UserID, ContactRecord> contacts{{noted.userID, noted}};
    EXPECT_EQ(reminderSummary(incoming, contacts, {}), QStringLiteral("老王：明天见"));
    // An outgoing message is named "我" without looking up its sender, whose random id is not among
    // the contacts.
    EXPECT_EQ(reminderSummary(record(QStringLiteral("image"), std::nullopt, true), contacts, {}), QStringLiteral("我：[图片]"));
    MessageRecord stranger = record(QStringLiteral("voice"));
    EXPECT_EQ(reminderSummary(stranger, contacts, {}), stranger.senderUserID.shortHex() + QStringLiteral("：[语音]"));
    MessageRecord file = record(QStringLiteral("file"), std::nullopt, true);
    // With no attachment known for the file, the label stands alone and keeps the space after it.
    EXPECT_EQ(reminderSummary(file, contacts, {}), QStringLiteral("我：[文件] "));
    AttachmentRecord attachment;
    attachment.blobID = BlobID::random();
    // The attachments are keyed by blob id, so this field is what links one to its message.
    attachment.msgID = file.msgID;
    // A file name may contain "%1". Filled in with chained QString::arg calls, it could be taken
    // for a placeholder and replaced, so the name has to come through unchanged.
    attachment.name = QStringLiteral("%1 plan.pdf");
    EXPECT_EQ(reminderSummary(file, contacts, {{attachment.blobID, attachment}}), QStringLiteral("我：[文件] %1 plan.pdf"));
    EXPECT_EQ(reminderSummary(record(QStringLiteral("callLog"), std::nullopt, true), contacts, {}), QStringLiteral("我：[语音通话]"));
}

TEST(SenderNameTest, ContactOrShortIdOrMe)
{
    // An empty note must not give an empty sender name; the user name is used instead.
    ContactRecord emptyNote = contact(QStringLiteral("bob"), QString());
    MessageRecord fromBob = record(QStringLiteral("text"));
    fromBob.senderUserID = emptyNote.userID;
    const QHash<UserID, ContactRecord> contacts{{emptyNote.userID, emptyNote}};
    EXPECT_EQ(senderName(fromBob, std::nullopt, contacts), QStringLiteral("bob"));
    const MessageRecord stranger = record(QStringLiteral("text"));
    // A sender who is not a contact still gets a name, the short form of the id.
    EXPECT_EQ(senderName(stranger, std::nullopt, contacts), stranger.senderUserID.shortHex());
    // The outgoing flag decides before the contacts do, since this random sender would otherwise
    // show as a short id.
    EXPECT_EQ(senderName(record(QStringLiteral("text"), std::nullopt, true), std::nullopt, contacts), QStringLiteral("我"));
}

} // namespace
} // namespace tessarin
