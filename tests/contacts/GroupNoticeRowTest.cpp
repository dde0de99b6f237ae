/*
 * Builds group notice rows from stored messages and checks the sentence each one shows, as text or
 * as drawn, and the height it takes. Each valid notice is turned into JSON first, so the row has
 * to parse it as it would a stored one. Names come from the contacts model: the tests create
 * contacts, reload them, and only then build rows. Someone who is not a contact appears by short
 * ID until a directory lookup supplies a name.
 */
#include "tests/contacts/ContactsFixture.h"

#include "Tessarin/Contacts/GroupNoticeRow.h"
#include "TessarinStorage/ChatStore/Records/GroupNotice.h"
#include "tests/support/DrawnText.h"

#include <QApplication>

namespace tessarin::test {
namespace {

class GroupNoticeRowTest : public ContactsFixture {
protected:
    // Only the kind and the payload are set, which is enough for a row to produce its line.
    MessageRecord noticeMessage(const GroupNotice& notice)
    {
        MessageRecord message;
        message.kind = QStringLiteral("groupNotice");
        message.payload = notice.toJson();
        return message;
    }
};

TEST_F(GroupNoticeRowTest, LinesNameOneselfContactsAndStrangers)
{
    // The note starts with a placeholder. If the sentence were filled by one arg() call after
    // another, a later name would land inside this one.
    const ContactRecord bob = contact(QStringLiteral("bob"), QStringLiteral("%1 鲍勃"));
    const ContactRecord carol = contact(QStringLiteral("carol"));
    reloadContacts();
    const UserID stranger = UserID::random();
    using Op = GroupNotice::Operation;
    struct Case {
        GroupNotice notice;
        QString expected;
    };
    const std::vector<Case> cases{
        {{Op::create, me(), {}, std::nullopt, 1}, QStringLiteral("你创建了群聊")},
        {{Op::add, bob.userID, {carol.userID, stranger}, std::nullopt, 2},
         QStringLiteral("%1 鲍勃邀请carol、") + stranger.shortHex() + QStringLiteral("加入了群聊")},
        {{Op::remove, carol.userID, {me()}, std::nullopt, 3}, QStringLiteral("你被carol移出了群聊")},
        {{Op::rename, me(), {}, QStringLiteral("新名字"), 4}, QStringLiteral("你修改群名为“新名字”")},
    };
    for (const Case& c : cases) {
        GroupNoticeRow row(model.get(), noticeMessage(c.notice));
        ASSERT_TRUE(row.line().has_value());
        EXPECT_EQ(*row.line(), c.expected);
        EXPECT_GT(row.heightForWidth(300), 0);
    }
}

TEST_F(GroupNoticeRowTest, AStrangerIsNamedOnceTheDirectoryAnswers)
{
    const UserID dora = UserID::random();
    GroupNoticeRow row(model.get(), noticeMessage({GroupNotice::Operation::add, me(), {dora}, std::nullopt, 2}));
    ASSERT_TRUE(row.line().has_value());
    EXPECT_EQ(*row.line(), QStringLiteral("你邀请") + dora.shortHex() + QStringLiteral("加入了群聊"));
    // The directory gets the name only after the first line was read, so that line had to use the
    // short ID. The row is not rebuilt: it must update itself when the answer arrives, which may
    // take a while, hence the wait.
    fake->directoryNames.insert(dora, QStringLiteral("dora"));
    model->lookUpMemberNames({dora});
    EXPECT_TRUE(waitUntil([&] { return row.line() == QStringLiteral("你邀请dora加入了群聊"); }));
}

// A direction override in a member's name or a group's name turns nothing around, neither the
// name nor the line after it: the override is not shown.
TEST_F(GroupNoticeRowTest, AnOverrideInANameTurnsNothingAround)
{
    const QString overridden = QChar(0x202E) + QString::fromUtf8("一二三");
    const QString reads = QString::fromUtf8("一二三");
    const ContactRecord mallory = contact(QStringLiteral("mallory"), overridden);
    const ContactRecord carol = contact(QStringLiteral("carol"));
    // A closing isolate of its own first, to end the one the name is put in.
    const ContactRecord trent = contact(QStringLiteral("trent"), QChar(0x2069) + overridden);
    reloadContacts();
    using Op = GroupNotice::Operation;
    struct Case {
        const char* name;
        GroupNotice notice;
        QString readsAs;
    };
    // The name is placed first, in the middle and in quotes, so that text on either side of it
    // would show a change of direction.
    const Case cases[] = {
        {"the inviter", {Op::add, mallory.userID, {carol.userID}, std::nullopt, 2}, reads + QString::fromUtf8("邀请carol加入了群聊")},
        {"the invited", {Op::add, carol.userID, {mallory.userID}, std::nullopt, 2}, QString::fromUtf8("carol邀请") + reads + QString::fromUtf8("加入了群聊")},
        {"a name that closes an isolate first", {Op::add, trent.userID, {carol.userID}, std::nullopt, 2},
         reads + QString::fromUtf8("邀请carol加入了群聊")},
        {"the group's new name", {Op::rename, carol.userID, {}, overridden, 3}, QString::fromUtf8("carol修改群名为“") + reads + QString::fromUtf8("”")},
    };
    const QFont font = QApplication::font();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GroupNoticeRow row(model.get(), noticeMessage(c.notice));
        ASSERT_TRUE(row.line().has_value());
        // The drawn lines are compared, since marks that keep the name apart have no visible form
        // but would make the strings differ.
        EXPECT_EQ(drawnLine(*row.line(), font), drawnLine(c.readsAs, font));
    }
}

// The three messages are of another kind, without a payload, and with JSON that lacks its closing
// brace. Each must give no line, zero height and a hidden row, so that no gap is left in the chat.
TEST_F(GroupNoticeRowTest, MalformedNoticesTakeNoRoom)
{
    MessageRecord text;
    text.kind = QStringLiteral("text");
    MessageRecord empty;
    empty.kind = QStringLiteral("groupNotice");
    MessageRecord broken = empty;
    broken.payload = QByteArray("{\"op\":\"create\"");
    for (const MessageRecord& message : {text, empty, broken}) {
        GroupNoticeRow row(model.get(), message);
        EXPECT_FALSE(row.line().has_value());
        EXPECT_EQ(row.heightForWidth(300), 0);
        EXPECT_TRUE(row.isHidden());
    }
    // This notice is well formed, but without a model there is nobody to take names from, so it
    // has no line either.
    GroupNoticeRow noModel(nullptr, noticeMessage({GroupNotice::Operation::create, me(), {}, std::nullopt, 1}));
    EXPECT_FALSE(noModel.line().has_value());
}

} // namespace
} // namespace tessarin::test
