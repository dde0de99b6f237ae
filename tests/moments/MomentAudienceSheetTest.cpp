#include "Tessarin/Moments/Composer/MomentAudienceFriendsSheet.h"
#include "Tessarin/Moments/Composer/MomentAudienceSheet.h"
#include "tests/model/MomentsFixture.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace tessarin::test {
namespace {

class MomentAudienceSheetTest : public MomentsFixture {
protected:
    std::unique_ptr<MomentAudienceSheet> sheet(MomentAudienceSelection initial)
    {
        return std::make_unique<MomentAudienceSheet>(
            model.get(), std::move(initial), [this] { ++cancels; },
            [this](const MomentAudienceSelection& selection) { confirmed = selection; });
    }
    int cancels = 0;
    std::optional<MomentAudienceSelection> confirmed;
};

TEST_F(MomentAudienceSheetTest, PlainModesAreTakenAtOnceAndKeepBothSets)
{
    const UserID a = contact(QStringLiteral("a"));
    const UserID b = contact(QStringLiteral("b"));
    auto audience = sheet(MomentAudienceSelection{MomentAudienceMode::everyone, {a}, {b}});
    EXPECT_TRUE(audience->row(MomentAudienceMode::everyone)->isChecked());
    ASSERT_TRUE(audience->row(MomentAudienceMode::included) && audience->row(MomentAudienceMode::excluded));
    EXPECT_TRUE(audience->confirmButton()->isEnabled());

    audience->row(MomentAudienceMode::onlyMe)->click();
    EXPECT_TRUE(audience->row(MomentAudienceMode::onlyMe)->isChecked());
    EXPECT_FALSE(audience->row(MomentAudienceMode::everyone)->isChecked());
    EXPECT_FALSE(audience->friendsSheet());
    audience->row(MomentAudienceMode::everyone)->click();
    audience->confirmButton()->click();
    ASSERT_TRUE(confirmed);
    EXPECT_EQ(confirmed->mode, MomentAudienceMode::everyone);
    EXPECT_EQ(confirmed->included, QSet<UserID>{a});
    EXPECT_EQ(confirmed->excluded, QSet<UserID>{b});
    EXPECT_EQ(cancels, 0);
}

TEST_F(MomentAudienceSheetTest, TheFriendModesGoThroughTheChooserAndReplaceOnlyTheirSet)
{
    const UserID a = contact(QStringLiteral("a"));
    const UserID b = contact(QStringLiteral("b"));
    const UserID c = contact(QStringLiteral("c"));
    auto audience = sheet(MomentAudienceSelection{MomentAudienceMode::everyone, {a}, {}});

    // Cancelling the chooser leaves the selection as it was.
    audience->row(MomentAudienceMode::included)->click();
    ASSERT_EQ(audience->choosingFriends(), MomentAudienceMode::included);
    ASSERT_TRUE(audience->friendsSheet());
    EXPECT_EQ(audience->friendsSheet()->selected(), QSet<UserID>{a}) << "the mode's friends are preselected";
    EXPECT_TRUE(audience->row(MomentAudienceMode::everyone)->isChecked()) << "nothing changes while choosing";
    EXPECT_FALSE(audience->row(MomentAudienceMode::included)->isChecked());
    audience->friendsSheet()->cancelButton()->click();
    EXPECT_FALSE(audience->choosingFriends());
    EXPECT_EQ(audience->selection().mode, MomentAudienceMode::everyone);

    audience->row(MomentAudienceMode::included)->click();
    audience->friendsSheet()->toggle(b);
    audience->friendsSheet()->doneButton()->click();
    EXPECT_FALSE(audience->choosingFriends());
    EXPECT_EQ(audience->selection().mode, MomentAudienceMode::included);
    EXPECT_EQ(audience->selection().included, (QSet<UserID>{a, b}));
    EXPECT_TRUE(audience->row(MomentAudienceMode::included)->isChecked());

    audience->row(MomentAudienceMode::excluded)->click();
    EXPECT_TRUE(audience->friendsSheet()->selected().isEmpty());
    audience->friendsSheet()->toggle(c);
    audience->friendsSheet()->doneButton()->click();
    EXPECT_EQ(audience->selection().mode, MomentAudienceMode::excluded);
    EXPECT_EQ(audience->selection().excluded, QSet<UserID>{c});
    EXPECT_EQ(audience->selection().included, (QSet<UserID>{a, b})) << "the other mode's friends stay";

    // Back to "谁可以看": the earlier friends come up again.
    audience->row(MomentAudienceMode::included)->click();
    EXPECT_EQ(audience->friendsSheet()->selected(), (QSet<UserID>{a, b}));
}

TEST_F(MomentAudienceSheetTest, FriendModesConfirmOnlyWithAChosenContact)
{
    const UserID a = contact(QStringLiteral("a"));
    const UserID stranger = UserID::random();
    const struct {
        const char* name;
        MomentAudienceSelection selection;
        bool canConfirm;
    } cases[] = {
        {"everyone", {MomentAudienceMode::everyone, {}, {}}, true},
        {"only me", {MomentAudienceMode::onlyMe, {}, {}}, true},
        {"included, none chosen", {MomentAudienceMode::included, {}, {a}}, false},
        {"included, only a former contact", {MomentAudienceMode::included, {stranger}, {}}, false},
        {"included, one contact left", {MomentAudienceMode::included, {stranger, a}, {}}, true},
        {"excluded, none chosen", {MomentAudienceMode::excluded, {a}, {}}, false},
        {"excluded, a contact", {MomentAudienceMode::excluded, {}, {a}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto audience = sheet(c.selection);
        EXPECT_EQ(audience->canConfirm(), c.canConfirm);
        EXPECT_EQ(audience->confirmButton()->isEnabled(), c.canConfirm);
        confirmed.reset();
        audience->confirmButton()->click();
        EXPECT_EQ(confirmed.has_value(), c.canConfirm);
    }
}

ContactRecord named(QString username, std::optional<QString> note = std::nullopt)
{
    ContactRecord contact;
    contact.userID = UserID::random();
    contact.username = std::move(username);
    contact.note = std::move(note);
    return contact;
}

TEST(MomentAudienceFriendsOrderTest, ContactsSortByShownNameWithNumbersByValueThenById)
{
    const ContactRecord me = named(QStringLiteral("me"));
    const ContactRecord ten = named(QStringLiteral("zz"), QStringLiteral("用户10"));
    const ContactRecord two = named(QStringLiteral("yy"), QStringLiteral("用户2"));
    ContactRecord twinA = named(QStringLiteral("same"));
    ContactRecord twinB = named(QStringLiteral("same"), QString());
    if (twinB.userID.hex() < twinA.userID.hex())
        std::swap(twinA, twinB);
    QHash<UserID, ContactRecord> contacts;
    for (const ContactRecord& each : {me, ten, two, twinB, twinA})
        contacts.insert(each.userID, each);

    QList<UserID> order;
    for (const ContactRecord& each : MomentAudienceFriendsSheet::candidates(contacts, me.userID))
        order.append(each.userID);
    EXPECT_EQ(order, (QList<UserID>{twinA.userID, twinB.userID, two.userID, ten.userID}));
}

TEST(MomentAudienceFriendsOrderTest, TheSearchFindsTheShownNameOrTheUserName)
{
    const ContactRecord noted = named(QStringLiteral("carol.w"), QStringLiteral("卡罗尔"));
    const ContactRecord plain = named(QStringLiteral("José"), QString());
    const QList<ContactRecord> all{noted, plain};
    const struct {
        const char* query;
        QList<UserID> found;
    } cases[] = {
        {"", {noted.userID, plain.userID}},
        {"   ", {noted.userID, plain.userID}},
        {"罗尔", {noted.userID}},
        {" carol ", {noted.userID}},
        {"jose", {plain.userID}},
        {"JOS", {plain.userID}},
        {"bob", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        QList<UserID> found;
        for (const ContactRecord& each : MomentAudienceFriendsSheet::filtered(all, QString::fromUtf8(c.query)))
            found.append(each.userID);
        EXPECT_EQ(found, c.found);
    }
}

TEST_F(MomentAudienceSheetTest, TheChooserListsChoicesInListOrderAndHandsBackOnlyContacts)
{
    const UserID b = contact(QStringLiteral("b"));
    const UserID a = contact(QStringLiteral("a"), QStringLiteral("阿"));
    const UserID c = contact(QStringLiteral("c"));
    const UserID former = UserID::random();
    std::optional<QSet<UserID>> handed;
    int cancelled = 0;
    MomentAudienceFriendsSheet chooser(
        model.get(), MomentAudienceMode::included, {former, me()}, [&] { ++cancelled; },
        [&](const QSet<UserID>& chosen) { handed = chosen; });
    EXPECT_FALSE(chooser.shownContacts().contains(me())) << "the account's own user is no candidate";
    EXPECT_TRUE(chooser.shownChosen().isEmpty());
    EXPECT_FALSE(chooser.doneButton()->isEnabled()) << "only users who are no contacts chosen";

    chooser.contactRow(c)->click();
    chooser.contactRow(b)->click();
    EXPECT_TRUE(chooser.contactRow(c)->isChecked());
    EXPECT_EQ(chooser.shownChosen(), (QList<UserID>{b, c})) << "list order, not the order of taps";
    chooser.contactRow(a)->click();
    chooser.contactRow(a)->click();
    EXPECT_FALSE(chooser.contactRow(a)->isChecked());
    ASSERT_TRUE(chooser.removeButton(b));
    EXPECT_EQ(chooser.removeButton(b)->accessibleName(), QString::fromUtf8("移除b"));
    chooser.removeButton(b)->click();
    EXPECT_FALSE(chooser.contactRow(b)->isChecked());
    EXPECT_EQ(chooser.shownChosen(), QList<UserID>{c});

    chooser.searchField()->setText(QStringLiteral("阿"));
    EXPECT_EQ(chooser.shownContacts(), QList<UserID>{a});
    EXPECT_EQ(chooser.shownChosen(), QList<UserID>{c}) << "the search leaves the chosen list alone";

    chooser.doneButton()->click();
    ASSERT_TRUE(handed);
    EXPECT_EQ(*handed, QSet<UserID>{c}) << "chosen ids that are no contacts are dropped";
    chooser.cancelButton()->click();
    EXPECT_EQ(cancelled, 1);
}

// Every tap and every letter of the search made every row of both columns anew: with a couple
// of thousand friends each froze the sheet for a second or two. Now a tap changes only the
// row's mark and its chosen row, and the search shows and hides the rows it has.
TEST_F(MomentAudienceSheetTest, TapsAndTheSearchKeepTheRowsAndLeaveTheListsWhereTheyWere)
{
    for (int i = 0; i < 40; ++i)
        contact(QStringLiteral("friend%1").arg(i, 2, 10, QLatin1Char('0')));
    MomentAudienceFriendsSheet chooser(
        model.get(), MomentAudienceMode::excluded, {}, [] {}, [](const QSet<UserID>&) {});
    chooser.show();
    const QList<UserID> shown = chooser.shownContacts();
    ASSERT_EQ(shown.size(), 40);
    QList<QPointer<QAbstractButton>> rows;
    for (const UserID& user : shown)
        rows.append(chooser.contactRow(user));
    QScrollArea* list = nullptr;
    for (QWidget* up = rows.last(); up && !list; up = up->parentWidget())
        list = qobject_cast<QScrollArea*>(up);
    ASSERT_TRUE(list);
    QCoreApplication::processEvents();
    QScrollBar* bar = list->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(bar->maximum());

    // Tapped out of list order; taken off again through the chosen column.
    for (const int index : {39, 0, 20, 5})
        rows[index]->click();
    chooser.removeButton(shown[20])->click();
    chooser.searchField()->setText(QStringLiteral("friend3"));
    EXPECT_EQ(chooser.shownContacts(), shown.mid(30));
    for (qsizetype index = 0; index < rows.size(); ++index)
        EXPECT_EQ(rows[index]->isVisibleTo(&chooser), index >= 30) << index;
    chooser.searchField()->clear();
    EXPECT_EQ(chooser.shownContacts(), shown);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    bar->setValue(bar->maximum());
    rows[39]->click();
    rows[39]->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();

    for (qsizetype index = 0; index < rows.size(); ++index) {
        ASSERT_TRUE(rows[index]) << "row " << index << " was made anew";
        EXPECT_EQ(rows[index]->isChecked(), index == 0 || index == 5 || index == 39) << index;
    }
    EXPECT_EQ(bar->value(), bar->maximum());
    const QList<UserID> chosen{shown[0], shown[5], shown[39]};
    EXPECT_EQ(chooser.shownChosen(), chosen);
    // The chosen column shows them in list order, top to bottom.
    int above = -1;
    for (const UserID& user : chosen) {
        QAbstractButton* removing = chooser.removeButton(user);
        ASSERT_TRUE(removing);
        const int top = removing->mapTo(&chooser, QPoint()).y();
        EXPECT_GT(top, above);
        above = top;
    }
    EXPECT_FALSE(chooser.removeButton(shown[20]));
    EXPECT_TRUE(chooser.doneButton()->isEnabled());
}

} // namespace
} // namespace tessarin::test
