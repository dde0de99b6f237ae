#include "tests/contacts/ContactsFixture.h"

#include "Tessarin/Contacts/GroupNoticeRow.h"
#include "TessarinStorage/ChatStore/Records/GroupNotice.h"

namespace tessarin::test {
namespace {

class GroupNoticeRowTest : public ContactsFixture {
protected:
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
    fake->directoryNames.insert(dora, QStringLiteral("dora"));
    model->lookUpMemberNames({dora});
    EXPECT_TRUE(waitUntil([&] { return row.line() == QStringLiteral("你邀请dora加入了群聊"); }));
}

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
    GroupNoticeRow noModel(nullptr, noticeMessage({GroupNotice::Operation::create, me(), {}, std::nullopt, 1}));
    EXPECT_FALSE(noModel.line().has_value());
}

} // namespace
} // namespace tessarin::test
