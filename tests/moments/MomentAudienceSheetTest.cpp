/*
 * Tests the sheet that chooses who may see a moment, and the friends chooser it opens for the two
 * modes that need a list of people. The sheet keeps a mode and two separate sets of users; plain
 * modes change just the mode, while the friend modes change mode and set together when the chooser
 * is done. The chooser is also tested alone: the order and search of its contacts, its ticks and
 * chosen column, and how it behaves when contacts change. Small helpers tap, scroll and read rows
 * the way a person or assistive technology would.
 */
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Moments/Composer/MomentAudienceChosenList.h"
#include "Tessarin/Moments/Composer/MomentAudienceFriendsSheet.h"
#include "Tessarin/Moments/Composer/MomentAudienceSheet.h"
#include "tests/model/MomentsFixture.h"
#include "tests/support/AppearanceRestore.h"
#include "tests/support/InkStrength.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QListView>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

namespace tessarin::test {
namespace {

class MomentAudienceSheetTest : public MomentsFixture {
protected:
    // Builds a sheet whose callbacks write into this fixture: cancelling counts up, confirming
    // stores the selection. They capture `this`, so a sheet must not outlive the test that made
    // it.
    std::unique_ptr<MomentAudienceSheet> sheet(MomentAudienceSelection initial)
    {
        return std::make_unique<MomentAudienceSheet>(
            model.get(), nullptr, std::move(initial), [this] { ++cancels; },
            [this](const MomentAudienceSelection& selection) { confirmed = selection; });
    }
    int cancels = 0;
    // Empty until a sheet confirms, which is how a test tells a refused confirmation from an
    // accepted one.
    std::optional<MomentAudienceSelection> confirmed;
};

TEST_F(MomentAudienceSheetTest, PlainModesAreTakenAtOnceAndKeepBothSets)
{
    const UserID a = contact(QStringLiteral("a"));
    const UserID b = contact(QStringLiteral("b"));
    // The selection is written as mode, included set, excluded set. Both sets are filled although
    // the mode uses neither, to see whether they survive.
    auto audience = sheet(MomentAudienceSelection{MomentAudienceMode::everyone, {a}, {b}});
    EXPECT_TRUE(audience->row(MomentAudienceMode::everyone)->isChecked());
    ASSERT_TRUE(audience->row(MomentAudienceMode::included) && audience->row(MomentAudienceMode::excluded));
    EXPECT_TRUE(audience->confirmButton()->isEnabled());

    audience->row(MomentAudienceMode::onlyMe)->click();
    EXPECT_TRUE(audience->row(MomentAudienceMode::onlyMe)->isChecked());
    EXPECT_FALSE(audience->row(MomentAudienceMode::everyone)->isChecked());
    // A plain mode needs no list of people, so no chooser may open.
    EXPECT_FALSE(audience->friendsSheet());
    // Goes to another mode and back before confirming; the sets must come through both changes.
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
    // The mode being chosen for is kept apart from the mode in force, which stays as it was until
    // the chooser is done.
    ASSERT_EQ(audience->choosingFriends(), MomentAudienceMode::included);
    ASSERT_TRUE(audience->friendsSheet());
    EXPECT_EQ(audience->friendsSheet()->selected(), QSet<UserID>{a}) << "the mode's friends are preselected";
    EXPECT_TRUE(audience->row(MomentAudienceMode::everyone)->isChecked()) << "nothing changes while choosing";
    EXPECT_FALSE(audience->row(MomentAudienceMode::included)->isChecked());
    audience->friendsSheet()->cancelButton()->click();
    EXPECT_FALSE(audience->choosingFriends());
    EXPECT_EQ(audience->selection().mode, MomentAudienceMode::everyone);

    audience->row(MomentAudienceMode::included)->click();
    // Added to the preselected friend, so the included set becomes a and b rather than b alone.
    audience->friendsSheet()->toggle(b);
    audience->friendsSheet()->doneButton()->click();
    EXPECT_FALSE(audience->choosingFriends());
    EXPECT_EQ(audience->selection().mode, MomentAudienceMode::included);
    EXPECT_EQ(audience->selection().included, (QSet<UserID>{a, b}));
    EXPECT_TRUE(audience->row(MomentAudienceMode::included)->isChecked());

    audience->row(MomentAudienceMode::excluded)->click();
    // Each mode opens with its own set: a and b belong to the included one and must not be ticked
    // here.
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
    // In the cases with nothing chosen the other mode's set does hold a contact, so a check that
    // looks at the wrong set fails. The stranger has an id but no contact record, and does not
    // count towards a valid choice.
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
        // Cleared for each case, as the fixture's value would otherwise still hold the selection
        // confirmed by an earlier one.
        confirmed.reset();
        // click() on a disabled Qt button does nothing, so where confirming is not possible the
        // callback must stay silent.
        audience->confirmButton()->click();
        EXPECT_EQ(confirmed.has_value(), c.canConfirm);
    }
}

// A contact made in memory with a random id, without the store or the model. A missing note and an
// empty one are different values here, and the tests below use both.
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
    // Compared as plain text, the name with 10 would come before the one with 2. The expected
    // order has 2 first, so digits are compared by their value.
    const ContactRecord ten = named(QStringLiteral("zz"), QStringLiteral("用户10"));
    const ContactRecord two = named(QStringLiteral("yy"), QStringLiteral("用户2"));
    ContactRecord twinA = named(QStringLiteral("same"));
    // An empty note counts as none, so both twins are shown by the same user name and their ids
    // have to decide.
    ContactRecord twinB = named(QStringLiteral("same"), QString());
    // The ids are random, so the twins are swapped where needed to make twinA the one with the
    // smaller id; the expected order below relies on it.
    if (twinB.userID.hex() < twinA.userID.hex())
        std::swap(twinA, twinB);
    // A hash keeps no order of its own, so the order that comes out is the work of candidates().
    // The account's own user is put in as well and must be left out.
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
    // Blanks around the query are dropped, so three blanks find both contacts just as an empty
    // query does. The first contact is found by part of its note and by its user name, although
    // the note is what is shown; "jose" finds the accented name, so case and accents make no
    // difference.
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

// Taps as a person makes them: on the row, scrolled into view, and on the chosen row's cross.
void tapContact(MomentAudienceFriendsSheet& chooser, const UserID& user)
{
    QListView* list = chooser.contactList();
    // The row is the contact's place among those shown now. A contact hidden by the search gives
    // -1 and fails the check on the next line.
    const int row = int(chooser.shownContacts().indexOf(user));
    ASSERT_GE(row, 0);
    const QModelIndex index = list->model()->index(row, 0);
    // A row out of view has its rectangle outside the viewport, and a click there would miss it.
    // This may move the list, so tests that watch the scroll position use it just for rows already
    // in view.
    list->scrollTo(index);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
}

// Takes a choice back through the chosen column, whose rows are numbered apart from the contact
// rows.
void tapRemove(MomentAudienceFriendsSheet& chooser, const UserID& user)
{
    MomentAudienceChosenList* list = chooser.chosenList();
    const int row = int(chooser.shownChosen().indexOf(user));
    ASSERT_GE(row, 0);
    list->scrollTo(list->model()->index(row, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->removeButtonRect(row).center());
}

// What assistive technology and the painted mark read for a contact row.
bool ticked(const MomentAudienceFriendsSheet& chooser, const UserID& user)
{
    // Reads the check state from the model behind the list. A contact that the search hides has no
    // row and is reported as not ticked, even if it is chosen.
    const int row = int(chooser.shownContacts().indexOf(user));
    if (row < 0)
        return false;
    return chooser.contactList()->model()->index(row, 0).data(Qt::CheckStateRole) == Qt::Checked;
}

// The contact row of that name as assistive technology finds it.
QAccessibleInterface* accessibleContact(const MomentAudienceFriendsSheet& chooser, const QString& name)
{
    // Goes through the rows by their accessible names. The result is null where the list has no
    // interface or no row bears the name, so callers check it first.
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(chooser.contactList());
    for (int i = 0; list && i < list->childCount(); ++i) {
        if (list->child(i)->text(QAccessible::Name) == name)
            return list->child(i);
    }
    return nullptr;
}

// The contact at the upper left corner of the viewport, even if its row is partly cut off. An
// empty list gives a default id.
UserID topContact(const MomentAudienceFriendsSheet& chooser)
{
    const QModelIndex top = chooser.contactList()->indexAt(QPoint(0, 0));
    return top.isValid() ? chooser.shownContacts().value(top.row()) : UserID();
}

TEST_F(MomentAudienceSheetTest, TheChooserListsChoicesInListOrderAndHandsBackOnlyContacts)
{
    const UserID b = contact(QStringLiteral("b"));
    const UserID a = contact(QStringLiteral("a"), QStringLiteral("阿"));
    const UserID c = contact(QStringLiteral("c"));
    // Neither this id nor the account's own is a contact. Both are preselected to show that they
    // are not listed, do not enable the done button and are not handed back.
    const UserID former = UserID::random();
    std::optional<QSet<UserID>> handed;
    int cancelled = 0;
    MomentAudienceFriendsSheet chooser(
        model.get(), nullptr, MomentAudienceMode::included, {former, me()}, [&] { ++cancelled; },
        [&](const QSet<UserID>& chosen) { handed = chosen; });
    chooser.show();
    EXPECT_FALSE(chooser.shownContacts().contains(me())) << "the account's own user is no candidate";
    EXPECT_TRUE(chooser.shownChosen().isEmpty());
    EXPECT_FALSE(chooser.doneButton()->isEnabled()) << "only users who are no contacts chosen";

    tapContact(chooser, c);
    tapContact(chooser, b);
    EXPECT_TRUE(ticked(chooser, c));
    EXPECT_EQ(chooser.shownChosen(), (QList<UserID>{b, c})) << "list order, not the order of taps";
    // Two taps on the same row cancel each other out, leaving b and c as the choice.
    tapContact(chooser, a);
    tapContact(chooser, a);
    EXPECT_FALSE(ticked(chooser, a));
    // The two rows are looked for by the name shown, so the contact with a note is found under the
    // note. Being checkable and being checked are separate states: the unticked row must still say
    // that it can be ticked.
    for (const auto& [name, checked] : {std::pair{"c", true}, {"阿", false}}) {
        QAccessibleInterface* row = accessibleContact(chooser, QString::fromUtf8(name));
        ASSERT_TRUE(row) << name;
        EXPECT_TRUE(row->state().checkable) << name;
        EXPECT_EQ(bool(row->state().checked), checked) << name;
    }
    // Fetched once and used again after the removal, so it must follow the list from two children
    // down to one.
    QAccessibleInterface* chosen = QAccessible::queryAccessibleInterface(chooser.chosenList());
    ASSERT_TRUE(chosen);
    ASSERT_EQ(chosen->childCount(), 2);
    EXPECT_EQ(chosen->child(0)->text(QAccessible::Name), QString::fromUtf8("移除b"));
    EXPECT_EQ(chosen->indexOfChild(chosen->child(1)), 1);
    tapRemove(chooser, b);
    EXPECT_FALSE(ticked(chooser, b));
    EXPECT_EQ(chooser.shownChosen(), QList<UserID>{c});
    ASSERT_EQ(chosen->childCount(), 1);
    EXPECT_EQ(chosen->child(0)->text(QAccessible::Name), QString::fromUtf8("移除c"));

    // Hides c from the contact rows while it stays chosen; the choice handed back below must still
    // hold it.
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
// of thousand friends each froze the sheet for a second or two. A tap changes only the row's
// mark and its chosen row, and both lists stay where they were.
// The chooser keeps its light look in a dark window, its search field too: the placeholder "搜索"
// is grey and the typed text dark on the white field, never the dark appearance's pale colours.
TEST_F(MomentAudienceSheetTest, TheSearchFieldReadsInEitherAppearance)
{
    AppearanceRestore restore;
    contact(QStringLiteral("a"));
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        SCOPED_TRACE(appearance == Appearance::dark ? "dark" : "light");
        switchAppearance(appearance);
        // Made after the switch, so it is built in the appearance under test.
        MomentAudienceFriendsSheet chooser(model.get(), nullptr, MomentAudienceMode::included, {}, [] {},
                                           [](const QSet<UserID>&) {});
        chooser.show();
        QLineEdit* search = chooser.searchField();
        // The inks are the light variants in both runs, as the chooser is to look the same in a
        // dark window. An empty text brings up the placeholder in the secondary colour, a typed
        // letter the primary one.
        const struct {
            const char* text;
            QColor ink;
        } cases[] = {{"", DesignTokens::secondaryLabel().light}, {"a", DesignTokens::primaryLabel().light}};
        for (const auto& c : cases) {
            SCOPED_TRACE(c.text);
            search->setText(QString::fromUtf8(c.text));
            const QImage drawn = chooser.grab().toImage();
            // The field's rectangle in the coordinates of the picture, which was taken of the
            // whole chooser.
            const QRect area(search->mapTo(&chooser, QPoint(0, 0)), search->size());
            const QColor white(Qt::white);
            EXPECT_EQ(drawn.pixelColor(area.topLeft()), white) << "the field lies clear on its white box";
            // The ink is laid over white before it is measured, so a partly transparent label
            // colour is compared as it appears on the field.
            const double expected = colourDistance(laidOver(c.ink, white), white);
            const double drawnInk = strongestInk(drawn, area, white);
            // Thin, smoothed strokes need not reach the full colour, so half the distance is
            // enough. A pale ink on white stays close to zero and fails here, while the upper
            // limit, with 16 to spare, catches an ink that is too dark.
            EXPECT_GT(drawnInk, expected / 2);
            EXPECT_LT(drawnInk, expected + 16);
        }
    }
}

TEST_F(MomentAudienceSheetTest, TapsKeepTheListsWhereTheyWere)
{
    // Two digits with a leading zero, friend00 to friend39, so the place in the list equals the
    // number in the name.
    for (int i = 0; i < 40; ++i)
        contact(QStringLiteral("friend%1").arg(i, 2, 10, QLatin1Char('0')));
    MomentAudienceFriendsSheet chooser(
        model.get(), nullptr, MomentAudienceMode::excluded, {}, [] {}, [](const QSet<UserID>&) {});
    chooser.show();
    const QList<UserID> shown = chooser.shownContacts();
    ASSERT_EQ(shown.size(), 40);
    QScrollBar* bar = chooser.contactList()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(bar->maximum());
    // Watches for the model being rebuilt from here on. A reset would make the rows anew, which a
    // tap must not do.
    QSignalSpy resets(chooser.contactList()->model(), &QAbstractItemModel::modelAboutToBeReset);

    // Tapped out of list order; taken off again through the chosen column.
    tapContact(chooser, shown[39]);
    // Rows 0, 5 and 20 are away from the bottom, and tapContact would scroll to them. toggle()
    // changes the choice without touching the view, so the bar's position still tells something.
    for (const int index : {0, 20, 5})
        chooser.toggle(shown[index]);
    EXPECT_EQ(bar->value(), bar->maximum());
    tapRemove(chooser, shown[20]);
    EXPECT_EQ(bar->value(), bar->maximum());
    // Ticked and unticked again, so it adds nothing to the final choice; its row is in view at the
    // bottom.
    tapContact(chooser, shown[38]);
    tapContact(chooser, shown[38]);
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_EQ(resets.count(), 0) << "a tap made the rows anew";
    // A row half out of view is ticked where it is, not scrolled into view.
    bar->setValue(bar->maximum() - MomentAudienceFriendsSheet::rowHeight / 2);
    // Half a row short of the end, the topmost row begins above the viewport, and a point two
    // pixels down falls on its visible part.
    const QModelIndex half = chooser.contactList()->indexAt(QPoint(10, 2));
    ASSERT_TRUE(half.isValid());
    ASSERT_LT(chooser.contactList()->visualRect(half).top(), 0);
    // Clicked at a fixed point and not through tapContact, whose scrollTo would bring the row
    // fully into view and spoil the check.
    QTest::mouseClick(chooser.contactList()->viewport(), Qt::LeftButton, {}, QPoint(10, 2));
    EXPECT_EQ(bar->value(), bar->maximum() - MomentAudienceFriendsSheet::rowHeight / 2);
    EXPECT_TRUE(ticked(chooser, shown[half.row()]));
    // Takes that tick back, so the choice is again 0, 5 and 39.
    chooser.toggle(shown[half.row()]);

    chooser.searchField()->setText(QStringLiteral("friend3"));
    // "friend3" is part of friend30 to friend39 but not of friend03, so the last ten contacts
    // remain.
    EXPECT_EQ(chooser.shownContacts(), shown.mid(30));
    chooser.searchField()->clear();
    EXPECT_EQ(chooser.shownContacts(), shown);
    // Goes through all forty rows, as the ticks must have come through the search and its
    // clearing: 39, 0, 20 and 5 were chosen, and 20 was removed.
    for (qsizetype index = 0; index < shown.size(); ++index)
        EXPECT_EQ(ticked(chooser, shown[index]), index == 0 || index == 5 || index == 39) << index;
    const QList<UserID> chosen{shown[0], shown[5], shown[39]};
    EXPECT_EQ(chooser.shownChosen(), chosen);
    // The chosen column shows them in list order, top to bottom.
    int above = -1;
    // Starting from -1, this asks for a first cross at or below the column's top edge and for each
    // later one to lie further down.
    for (int row = 0; row < int(chosen.size()); ++row) {
        const int top = chooser.chosenList()->removeButtonRect(row).top();
        EXPECT_GT(top, above);
        above = top;
    }
    EXPECT_TRUE(chooser.doneButton()->isEnabled());
}

// A contact added, renamed or gone while the sheet is open: the rows in view stay in view and
// the ticks stay, where the list was made anew and pushed or sent to its top.
TEST_F(MomentAudienceSheetTest, AContactsChangeKeepsTheTicksAndTheRowsInView)
{
    QList<UserID> friends;
    for (int i = 0; i < 40; ++i)
        friends.append(contact(QStringLiteral("friend%1").arg(i, 2, 10, QLatin1Char('0'))));
    MomentAudienceFriendsSheet chooser(
        model.get(), nullptr, MomentAudienceMode::included, {friends[3]}, [] {}, [](const QSet<UserID>&) {});
    chooser.show();
    QScrollBar* bar = chooser.contactList()->verticalScrollBar();
    // Twenty full rows and ten pixels: friend20 is on top with its first ten pixels cut off.
    // Landing between two rows makes a small shift visible too.
    bar->setValue(20 * MomentAudienceFriendsSheet::rowHeight + 10);
    ASSERT_EQ(topContact(chooser), friends[20]);
    chooser.toggle(friends[25]);
    // Where the top row began before the changes; the same value is expected after each of them.
    const int offset = chooser.contactList()->visualRect(chooser.contactList()->indexAt(QPoint(0, 0))).top();

    // The cases run one after another on the same open sheet. "aaa" is sorted above the rows in
    // view and "zzz" below them, and neither may move them. Renamed to "zz20", friend20 leaves for
    // the end of the list, and friend21 takes over its place at the same offset.
    const struct {
        const char* change;
        std::function<void()> make;
        UserID top;
    } cases[] = {
        {"a contact listed above", [&] { contact(QStringLiteral("aaa")); }, friends[20]},
        {"a contact listed below", [&] { contact(QStringLiteral("zzz")); }, friends[20]},
        {"the top row renamed away",
         [&] {
             // Written to the store, the note becomes known to the model and the sheet by
             // reloading the contacts.
             store().setContactNote(friends[20], QStringLiteral("zz20"));
             runTask(model->reloadContacts());
         },
         friends[21]},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        c.make();
        EXPECT_EQ(topContact(chooser), c.top);
        EXPECT_EQ(chooser.contactList()->visualRect(chooser.contactList()->indexAt(QPoint(0, 0))).top(), offset);
        EXPECT_TRUE(ticked(chooser, friends[3]));
        EXPECT_TRUE(ticked(chooser, friends[25]));
        EXPECT_EQ(chooser.shownChosen(), (QList<UserID>{friends[3], friends[25]}));
    }

    // Under a search the new contact is found, or not, as if typed in afterwards.
    chooser.searchField()->setText(QStringLiteral("friend3"));
    // Both are added while the search is active. One matches and must appear among the results,
    // the other must not.
    const UserID late = contact(QStringLiteral("friend3x"));
    contact(QStringLiteral("friend4x"));
    EXPECT_EQ(chooser.shownContacts(), QList<UserID>{late} + friends.mid(30)) << "3 comes before 30";
}

TEST_F(MomentAudienceSheetTest, ThePointerShadesTheRowUnderIt)
{
    contact(QStringLiteral("a"));
    contact(QStringLiteral("b"));
    MomentAudienceFriendsSheet chooser(
        model.get(), nullptr, MomentAudienceMode::included, {}, [] {}, [](const QSet<UserID>&) {});
    chooser.show();
    QListView* list = chooser.contactList();
    const QList<UserID> shown = chooser.shownContacts();
    // The lower row comes first, so the second move has to take the shade away from a row already
    // shaded.
    for (int row : {1, 0}) {
        QTest::mouseMove(list->viewport(), list->visualRect(list->model()->index(row, 0)).center());
        EXPECT_EQ(chooser.hoveredContact(), shown[row]) << row;
    }
    // Two rows do not fill the list, so a point just above its lower edge has no contact under it.
    QTest::mouseMove(list->viewport(), QPoint(10, list->viewport()->height() - 2));
    EXPECT_FALSE(chooser.hoveredContact()) << "below the rows";
    // Puts the pointer back on a row, so that leaving has a shade to clear.
    QTest::mouseMove(list->viewport(), list->visualRect(list->model()->index(1, 0)).center());
    QEvent leave(QEvent::Leave);
    // Sent directly and handled before the call returns, as no real pointer leaves the list in a
    // test.
    QApplication::sendEvent(list->viewport(), &leave);
    EXPECT_FALSE(chooser.hoveredContact()) << "out of the list";
}

TEST_F(MomentAudienceSheetTest, TheChooserIsUsedWithTheKeyboard)
{
    const UserID a = contact(QStringLiteral("a"));
    const UserID b = contact(QStringLiteral("b"));
    std::optional<QSet<UserID>> handed;
    int cancelled = 0;
    MomentAudienceFriendsSheet chooser(
        model.get(), nullptr, MomentAudienceMode::included, {}, [&] { ++cancelled; },
        [&](const QSet<UserID>& chosen) { handed = chosen; });
    chooser.show();
    // Keyboard focus goes to a widget in the active window, so the chooser is made active before
    // its list is given the focus.
    QApplication::setActiveWindow(&chooser);
    QListView* list = chooser.contactList();
    list->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(list->currentIndex().row(), 0) << "the first row is the keyboard's on entering the list";

    // Return stands for the done button and is refused in the same way while nothing is chosen.
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_FALSE(handed) << "nothing chosen yet";
    // Moving the keyboard's row and ticking are separate: Down alone ticks nothing, and Space
    // ticks without moving on.
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_TRUE(ticked(chooser, b));
    EXPECT_FALSE(ticked(chooser, a));
    EXPECT_EQ(list->currentIndex().row(), 1) << "Space only ticks";
    QTest::keyClick(list, Qt::Key_Up);
    QTest::keyClick(list, Qt::Key_Space);
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_FALSE(ticked(chooser, a));
    // With b chosen, the same key now hands the set over.
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_TRUE(handed);
    EXPECT_EQ(*handed, QSet<UserID>{b});
    QTest::keyClick(list, Qt::Key_Escape);
    EXPECT_EQ(cancelled, 1);

    // Down the list past its end in view: the keyboard's row is kept in view.
    for (int i = 0; i < 20; ++i)
        contact(QStringLiteral("friend%1").arg(i, 2, 10, QLatin1Char('0')));
    // The new contacts are sorted after a and b, so the keyboard's row is still 0, and fifteen
    // steps down end at row 15 of 22.
    for (int i = 0; i < 15; ++i)
        QTest::keyClick(list, Qt::Key_Down);
    ASSERT_EQ(list->currentIndex().row(), 15);
    // The whole row must lie inside the viewport; a row cut off at the edge does not pass.
    EXPECT_TRUE(list->viewport()->rect().contains(list->visualRect(list->currentIndex())));
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_TRUE(ticked(chooser, chooser.shownContacts()[15]));
}

} // namespace
} // namespace tessarin::test
