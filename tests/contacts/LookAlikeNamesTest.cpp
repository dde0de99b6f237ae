/*
 * Checks that names padded with invisible or direction-changing characters are shown stripped, and
 * that the badge and the user ID still separate people whose names then read alike. The set-up
 * stores a verified contact and two strangers, and reloads the model so its name lookups know
 * them. One test follows the stripped names through the model, the list rows and a group notice;
 * the other compares member tiles and opens a sender's card.
 */
#include "tests/contacts/ContactsFixture.h"

#include "Tessarin/Chat/Bubbles/ProfilePopover.h"
#include "Tessarin/Chat/List/ConversationListRows.h"
#include "Tessarin/Chat/List/ConversationListView.h"
#include "Tessarin/Contacts/ContactProfilePopover.h"
#include "Tessarin/Contacts/GroupMemberRow.h"
#include "Tessarin/Contacts/GroupNoticeRow.h"
#include "Tessarin/Design/SelectableWrappingText.h"
#include "TessarinStorage/ChatStore/Records/GroupNotice.h"

#include <QWidget>

namespace tessarin::test {
namespace {

// Strangers who took the name of a contact or of the user, with characters that draw nothing.
class LookAlikeNamesTest : public ContactsFixture {
protected:
    void SetUp() override
    {
        ContactsFixture::SetUp();
        alice = contact(QStringLiteral("alice"));
        ASSERT_TRUE(model->store().markContactVerified(alice.userID, alice.ikSigPub, alice.ikDhPub,
                                                       QDateTime::currentDateTimeUtc()));
        // Read back from the store, because the record returned by contact() was made before the
        // verification and the tile takes its badge from this copy.
        alice = *model->store().fetchContact(alice.userID);
        secondAlice = contact(QString::fromUtf16(u"alice\u200B"));
        secondMe = contact(QString::fromUtf16(u"a\u200Dn\u200Dn"));
        reloadContacts();
    }

    GroupMemberRow tile(const ContactRecord& contact) const
    {
        GroupMemberRow row;
        row.contact = contact;
        row.member = {{}, contact.userID, 0, std::nullopt, false};
        // secondMe has an ID of its own, so its tile must not get the user's mark although its
        // name reads the same.
        row.myUserID = model->identity()->userID;
        return row;
    }

    ContactRecord alice, secondAlice, secondMe;
};

TEST_F(LookAlikeNamesTest, TheListTitlesAndNoticesShowTheNamesWithoutWhatDrawsNothing)
{
    ConversationRecord direct = ConversationRecord::make(ConversationID::random(), ConversationKind::direct, secondAlice.userID);
    // U+202E draws what follows from right to left, so the raw title would look like
    // "invoiceexe.pdf". Dropping the mark shows the real ending, ".exe".
    const ConversationRecord group = conversation(QString::fromUtf16(u"invoice\u202Efdp.exe"));
    store({direct, group});
    EXPECT_EQ(model->displayName(secondAlice.userID), QStringLiteral("alice")); // notifications, calls, banners
    EXPECT_EQ(model->conversationTitle(direct.convID), QStringLiteral("alice"));
    EXPECT_EQ(model->conversationTitle(group.convID), QStringLiteral("invoicefdp.exe"));

    ConversationListView list(model.get(), nullptr, [] {});
    const auto shown = [&](const ConversationRecord& record) {
        // Asks for the display role by row, so it tests the text the list hands out and not just
        // the model's title.
        return list.rows()->data(list.rows()->index(list.rows()->rowOf(record.convID)), Qt::DisplayRole).toString();
    };
    EXPECT_EQ(shown(direct), QStringLiteral("alice"));
    EXPECT_EQ(shown(group), QStringLiteral("invoicefdp.exe"));

    MessageRecord notice;
    notice.kind = QStringLiteral("groupNotice");
    // The creator's stored name has joiners between its letters; the finished notice must read
    // plain "ann".
    notice.payload = GroupNotice{GroupNotice::Operation::create, secondMe.userID, {}, std::nullopt, 1}.toJson();
    EXPECT_EQ(GroupNoticeRow::line(model.get(), notice), QString::fromUtf8("ann邀请你加入了群聊"));
}

// The name cannot tell them apart any more, so what the screens show beside it must.
TEST_F(LookAlikeNamesTest, TheIdentityCuesTellALookAlikeFromTheContactAndTheUser)
{
    const GroupMemberRow real = tile(alice), copy = tile(secondAlice), own = tile(secondMe);
    EXPECT_EQ(real.nameLine(), QStringLiteral("alice"));
    EXPECT_EQ(copy.nameLine(), QStringLiteral("alice"));
    EXPECT_EQ(real.badge(), GroupMemberRow::Badge::verified);
    EXPECT_EQ(copy.badge(), GroupMemberRow::Badge::none);
    EXPECT_EQ(own.nameLine(), QStringLiteral("ann")) << "the user's own tile alone is marked （我）";

    // The sender's card under a message shows whose ID it is and the state of its safety number.
    QWidget anchor;
    MessageRecord message;
    message.senderUserID = secondAlice.userID;
    showProfilePopover(&anchor, model.get(), message, secondAlice, nullptr, nullptr);
    auto* card = anchor.findChild<ContactProfilePopover*>();
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->displayName(), QStringLiteral("alice"));
    QStringList texts;
    for (const SelectableWrappingText* text : card->findChildren<SelectableWrappingText*>())
        texts.append(text->text());
    EXPECT_TRUE(texts.contains(QString::fromUtf8("用户 ID：") + secondAlice.userID.hex())) << texts.join(u'|').toStdString();
    // Closed and drained while the anchor, the card's ancestor, still exists.
    card->close();
    drain();
}

} // namespace
} // namespace tessarin::test
