/*
 * Exercises the contact picker used to start a group or add members: search, selection limits,
 * confirming and cancelling. Contacts are built in memory with random IDs and the sheet gets a
 * null first argument, so no fixture or store is involved. A recorder passed as the creation
 * callback counts its calls and keeps the last name and member list. Limits are tested by toggling
 * contacts across each boundary and reading the labels, the button and the row flags.
 */
#include "Tessarin/Contacts/NewGroupSheet.h"
#include "Tessarin/Design/SearchField.h"
#include "tests/support/ButtonFill.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>

namespace tessarin::test {
namespace {

// The random ID is what makes a contact distinct; two calls with the same username still give two
// candidates.
ContactRecord contact(const QString& username, std::optional<QString> note = std::nullopt)
{
    ContactRecord c;
    c.userID = UserID::random();
    c.username = username;
    c.note = std::move(note);
    return c;
}

// Names run from user0 upwards, and a contact's position in the vector is also its row in an
// unfiltered candidate list.
std::vector<ContactRecord> many(int count)
{
    std::vector<ContactRecord> contacts;
    for (int i = 0; i < count; ++i)
        contacts.push_back(contact(QStringLiteral("user%1").arg(i)));
    return contacts;
}

struct Created {
    int calls = 0;
    QString name;
    QList<UserID> members;
};

// Captures the struct by reference, so `created` has to be declared before the sheet and outlive
// it. Name and members are overwritten on a repeated call; only the counter reveals one.
NewGroupSheet::OnCreate recorder(Created& created)
{
    return [&created](const QString& name, const QList<UserID>& members) {
        ++created.calls;
        created.name = name;
        created.members = members;
    };
}

TEST(NewGroupSheetTest, DuplicatesDropAndSearchCoversNameUserNameAndId)
{
    ContactRecord amy = contact(QStringLiteral("amy_w"), QStringLiteral("Amy"));
    ContactRecord bob = contact(QStringLiteral("Bob"));
    // Same user ID under another username: duplicates are judged by ID, and the first record wins,
    // so "amy_w" stays and "other" is dropped.
    ContactRecord amyAgain = amy;
    amyAgain.username = QStringLiteral("other");
    Created created;
    NewGroupSheet sheet(nullptr, {amy, bob, amyAgain}, NewGroupSheet::Mode::create, {}, recorder(created));
    ASSERT_EQ(sheet.uniqueCandidates().size(), 2u);
    EXPECT_EQ(sheet.uniqueCandidates()[0].username, QStringLiteral("amy_w"));
    struct Case {
        QString query;
        std::vector<UserID> expected;
    };
    // Blank queries show everyone in candidate order. "my_" is found only inside the username
    // "amy_w", not in the note "Amy", so a note does not hide the username from search. The ID
    // case takes ten hex digits from the middle, in upper case, to show that neither position nor
    // case matters.
    const std::vector<Case> cases{{QStringLiteral("   "), {amy.userID, bob.userID}},
                                  {QStringLiteral("AMY"), {amy.userID}},
                                  {QStringLiteral("my_"), {amy.userID}},
                                  {bob.userID.hex().mid(4, 10).toUpper(), {bob.userID}},
                                  {QStringLiteral(" bob "), {bob.userID}},
                                  {QStringLiteral("nobody"), {}}};
    for (const Case& c : cases) {
        sheet.setQuery(c.query);
        std::vector<UserID> shown;
        for (const ContactRecord& r : sheet.filteredCandidates())
            shown.push_back(r.userID);
        EXPECT_EQ(shown, c.expected) << c.query.toStdString();
    }
    // Depends on the last case above: "nobody" leaves the list empty although candidates exist.
    // With no candidates at all, the label has a different text.
    EXPECT_EQ(sheet.candidateEmptyLabel()->text(), QStringLiteral("没有匹配的联系人"));
    NewGroupSheet empty(nullptr, {}, NewGroupSheet::Mode::create, {}, recorder(created));
    EXPECT_EQ(empty.candidateEmptyLabel()->text(), QStringLiteral("暂无可选联系人"));
    EXPECT_EQ(empty.pickedEmptyLabel()->text(), QStringLiteral("请从左侧选择联系人"));
    EXPECT_EQ(empty.countLabel()->text(), QStringLiteral("已选择 0 位联系人"));
    EXPECT_EQ(empty.confirmButton()->text(), QStringLiteral("确定"));
    EXPECT_FALSE(empty.confirmButton()->isEnabled());
    EXPECT_EQ(empty.size(), QSize(600, 500));
}

// A confirm button that cannot be pressed must not look like the green one that can.
TEST(NewGroupSheetTest, TheConfirmButtonLooksDisabledUntilAContactIsPicked)
{
    const ContactRecord amy = contact(QStringLiteral("amy"));
    Created created;
    NewGroupSheet sheet(nullptr, {amy}, NewGroupSheet::Mode::create, {}, recorder(created));
    sheet.show();
    QPushButton* confirm = sheet.confirmButton();
    ASSERT_FALSE(confirm->isEnabled());
    // Read before the toggle, because the same button changes its fill once a contact is picked.
    const QColor disabled = buttonFill(confirm);
    sheet.toggle(amy.userID);
    ASSERT_TRUE(confirm->isEnabled());
    // Not a shade of the enabled green: a washed-out fill.
    expectWashedOut(disabled, buttonFill(confirm));
}

TEST(NewGroupSheetTest, LimitsWarningAndTheConfirmTitle)
{
    const std::vector<ContactRecord> contacts = many(140);
    Created created;
    NewGroupSheet sheet(nullptr, contacts, NewGroupSheet::Mode::create, {}, recorder(created));
    // 99 picks stay below the warning; the next one, the hundredth, brings it up.
    for (int i = 0; i < 99; ++i)
        sheet.toggle(contacts[size_t(i)].userID);
    EXPECT_TRUE(sheet.warningLabel()->isHidden());
    sheet.toggle(contacts[99].userID);
    EXPECT_FALSE(sheet.warningLabel()->isHidden());
    // Picks 100 to 127 bring the total to 128, the largest group that can still be confirmed. From
    // there unpicked contacts are locked, while picked ones stay selectable so they can be
    // removed.
    for (int i = 100; i < 128; ++i)
        sheet.toggle(contacts[size_t(i)].userID);
    EXPECT_EQ(sheet.confirmButton()->text(), QStringLiteral("确定（128）"));
    EXPECT_TRUE(sheet.confirmButton()->isEnabled());
    EXPECT_FALSE(sheet.isSelectable(contacts[130].userID));
    EXPECT_TRUE(sheet.isSelectable(contacts[0].userID));
    const QModelIndex unpicked = sheet.candidateList()->model()->index(130, 0);
    EXPECT_FALSE(unpicked.flags() & Qt::ItemIsEnabled);
    // At the limit a toggle of an unpicked contact is ignored, so the count stays 128.
    sheet.toggle(contacts[130].userID);
    EXPECT_EQ(sheet.selectedIDs().size(), 128);
    // Removing one leaves 127, which unlocks the other rows again.
    sheet.toggle(contacts[0].userID);
    EXPECT_TRUE(sheet.isSelectable(contacts[130].userID));
    EXPECT_TRUE(sheet.candidateList()->model()->index(130, 0).flags() & Qt::ItemIsEnabled);
    EXPECT_EQ(sheet.countLabel()->text(), QStringLiteral("已选择 127 位联系人"));
}

TEST(NewGroupSheetTest, OverLargePreselectionDisablesConfirmUntilUnticked)
{
    const std::vector<ContactRecord> contacts = many(130);
    QSet<UserID> preselected;
    for (const ContactRecord& c : contacts)
        preselected.insert(c.userID);
    preselected.insert(UserID::random()); // not a candidate: ignored
    Created created;
    NewGroupSheet sheet(nullptr, contacts, NewGroupSheet::Mode::create, preselected, recorder(created));
    // 131 IDs were passed and the unknown one dropped. The 130 left exceed the limit but are kept,
    // not cut to 128; confirming is blocked instead.
    EXPECT_EQ(sheet.selectedIDs().size(), 130);
    EXPECT_FALSE(sheet.confirmButton()->isEnabled());
    sheet.toggle(contacts[0].userID);
    sheet.toggle(contacts[0].userID); // 129: no ticking back
    EXPECT_EQ(sheet.selectedIDs().size(), 129);
    // The second toggle above was refused because 129 is still over the limit. This removal
    // reaches 128, and confirming is allowed again.
    sheet.untick(contacts[1].userID);
    EXPECT_TRUE(sheet.confirmButton()->isEnabled());
    sheet.confirm();
    EXPECT_EQ(created.calls, 1);
}

TEST(NewGroupSheetTest, ConfirmHandsOverCandidateOrderOnceWithAnEmptyName)
{
    const std::vector<ContactRecord> contacts = many(5);
    Created created;
    NewGroupSheet sheet(nullptr, contacts, NewGroupSheet::Mode::create, {}, recorder(created));
    sheet.show();
    sheet.toggle(contacts[3].userID);
    sheet.toggle(contacts[1].userID);
    // Return in the search field confirms. Together with the direct call below there are three
    // attempts, and only the first may reach the callback.
    QTest::keyClick(sheet.searchField()->lineEdit(), Qt::Key_Return);
    QTest::keyClick(sheet.searchField()->lineEdit(), Qt::Key_Return);
    sheet.confirm();
    EXPECT_EQ(created.calls, 1);
    EXPECT_EQ(created.name, QString());
    // Picked as 3 then 1 but delivered as 1 then 3: the order follows the candidates, not the
    // clicks.
    EXPECT_EQ(created.members, (QList<UserID>{contacts[1].userID, contacts[3].userID}));
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
}

TEST(NewGroupSheetTest, EscapeClosesWithoutCreatingAndModesDiffer)
{
    const std::vector<ContactRecord> contacts = many(2);
    Created created;
    NewGroupSheet sheet(nullptr, contacts, NewGroupSheet::Mode::addMembers, {contacts[0].userID}, recorder(created));
    sheet.show();
    EXPECT_EQ(sheet.title(), QStringLiteral("添加成员"));
    ASSERT_TRUE(sheet.membersNote());
    EXPECT_EQ(sheet.membersNote()->text(), QStringLiteral("新成员看不到加入之前的消息。"));
    // A preselected contact counts as a pick, so the button is enabled before any click.
    EXPECT_TRUE(sheet.confirmButton()->isEnabled());
    EXPECT_EQ(sheet.pickedList()->model()->rowCount(), 1);
    QTest::keyClick(sheet.searchField()->lineEdit(), Qt::Key_Escape);
    EXPECT_EQ(sheet.result(), QDialog::Rejected);
    EXPECT_EQ(created.calls, 0);
    NewGroupSheet create(nullptr, contacts, NewGroupSheet::Mode::create, {}, recorder(created));
    EXPECT_FALSE(create.membersNote());
    EXPECT_EQ(create.title(), QStringLiteral("发起群聊"));
    // The name itself contains "%1", which must come out unchanged and not be taken for a
    // placeholder.
    EXPECT_EQ(NewGroupSheet::untickText(QStringLiteral("%1 x")), QStringLiteral("取消选择 %1 x"));
}

} // namespace
} // namespace tessarin::test
