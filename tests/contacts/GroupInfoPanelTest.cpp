/*
 * Runs the group info panel, the member row and the member tile grid as real Qt objects and checks
 * what they show and which callbacks they call. The panel tests share a fixture with one
 * four-member group and recording callbacks: a test changes a copy of the inputs, builds a panel
 * or passes the copy to setInputs, acts on the panel, then reads its widgets and the recorded
 * calls. The row test fills rows by hand and the grid test lays out bare tiles, both without a
 * panel. Names that come from other people are checked for length, text direction and markup, by
 * label text or by the line as drawn.
 */
#include "Tessarin/Contacts/GroupInfoPanel.h"
#include "Tessarin/Contacts/GroupMemberGrid.h"
#include "Tessarin/Contacts/GroupMemberRow.h"
#include "Tessarin/Design/AppearanceSwitch.h"
#include "Tessarin/Design/TextHead.h"
#include "TessarinCore/Text/IsolatedText.h"
#include "TessarinCore/Text/VisibleName.h"
#include "tests/support/AppearanceRestore.h"
#include "tests/support/DrawnText.h"
#include "tests/support/HostileText.h"
#include "tests/support/ShownText.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

namespace tessarin::test {
namespace {

using Tile = GroupMemberGrid::Tile;

// An absent note and an empty one are different inputs, and both must fall back to the user name:
// erin below has an empty note and still reads as erin.
ContactRecord contactOf(const UserID& user, const QString& username, std::optional<QString> note = std::nullopt)
{
    ContactRecord c;
    c.userID = user;
    c.username = username;
    c.note = std::move(note);
    return c;
}

// Renames and removals keep their arguments, so one comparison with a list checks both the value
// and that there was exactly one call.
struct Calls {
    QStringList renames;
    int adds = 0;
    QList<UserID> removes;
    int leaves = 0;
};

// GoogleTest makes a new fixture for each test, so the records start empty every time. The IDs are
// random, so expected texts take shortHex() from them instead of a literal. Panels built within
// one test share the same calls.
class GroupInfoPanelTest : public ::testing::Test {
protected:
    UserID me = UserID::random();
    UserID creator = UserID::random();
    UserID admin = UserID::random();
    UserID plain = UserID::random();
    Calls calls;

    // The argument sets two things together: the panel-wide isAdmin and the admin flag in my own
    // member entry. Setting in.isAdmin afterwards changes only the first.
    GroupInfoPanel::Inputs inputs(bool isAdmin = true)
    {
        GroupInfoPanel::Inputs in;
        in.title = QStringLiteral("周末爬山");
        // Tests reach into this list by position, with the creator at 0 and the plain member at 3,
        // so a new order would break them. My own entry has no contact, which leaves only the ID
        // to name me by.
        in.members = {{contactOf(creator, QStringLiteral("carol")), {{}, creator, 0, std::nullopt, true}},
                      {std::nullopt, {{}, me, 1, std::nullopt, isAdmin}},
                      {contactOf(admin, QStringLiteral("dave"), QStringLiteral("老王")), {{}, admin, 1, std::nullopt, true}},
                      {contactOf(plain, QStringLiteral("erin"), QString()), {{}, plain, 2, std::nullopt, false}}};
        in.isAdmin = isAdmin;
        in.myUserID = me;
        in.creatorUserID = creator;
        in.chainIsHealthy = true;
        return in;
    }
    // The callbacks are filled by position, and the fourth is left empty. The lambdas capture the
    // fixture, so a panel that holds them must not outlive the test.
    GroupInfoPanel::Callbacks callbacks()
    {
        return {[this](const QString& name) { calls.renames.append(name); }, [this] { ++calls.adds; },
                [this](const UserID& user) { calls.removes.append(user); }, {}, [this] { ++calls.leaves; }};
    }
    // Returns only the tile kinds, in grid order, so a test can ask whether an add or remove tile
    // is offered at all.
    static std::vector<Tile> tiles(const GroupInfoPanel& panel)
    {
        std::vector<Tile> kinds;
        for (const auto& item : panel.grid()->items())
            kinds.push_back(item.tile);
        return kinds;
    }
};

// Every case starts from fresh inputs and makes one change, so a difference from the first row
// comes from that change alone.
TEST_F(GroupInfoPanelTest, RightsFollowChainMembershipAndRole)
{
    struct Case {
        const char* name;
        std::function<void(GroupInfoPanel::Inputs&)> change;
        bool warning, addTile, removeTile, rename, notMember, leaveButton, creatorNote;
    };
    // An unhealthy chain takes away add, remove, rename and leave at once. The plain member case
    // clears only the panel-wide flag while my entry still says admin, and the remove tile goes,
    // so the right to remove follows the panel-wide flag. Add and rename stay for a plain member.
    // A creator gets the note in place of the leave button.
    const std::vector<Case> cases{
        {"admin member", [](auto&) {}, false, true, true, true, false, true, false},
        {"unhealthy chain", [](auto& in) { in.chainIsHealthy = false; }, true, false, false, false, false, false, false},
        {"not a member", [this](auto& in) { std::erase_if(in.members, [this](const auto& m) { return m.member.userID == me; }); },
         false, false, false, false, true, false, false},
        {"plain member", [](auto& in) { in.isAdmin = false; }, false, true, false, true, false, true, false},
        {"self creator", [this](auto& in) { in.creatorUserID = me; }, false, true, true, true, false, false, true},
        {"only the creator besides me", [this](auto& in) {
             // This leaves carol and me. Neither can be removed, so an admin still gets the add
             // tile but no remove tile.
             std::erase_if(in.members, [this](const auto& m) { return m.member.userID != me && m.member.userID != creator; });
         }, false, true, false, true, false, true, false},
    };
    for (const Case& c : cases) {
        GroupInfoPanel::Inputs in = inputs();
        c.change(in);
        GroupInfoPanel panel(nullptr, in, callbacks(), false);
        const std::vector<Tile> kinds = tiles(panel);
        const bool add = std::find(kinds.begin(), kinds.end(), Tile::add) != kinds.end();
        const bool remove = std::find(kinds.begin(), kinds.end(), Tile::remove) != kinds.end();
        // The panel is never shown here, so isVisible() would be false for every child. isHidden()
        // reads the widget's own state instead.
        EXPECT_EQ(!panel.chainWarning()->isHidden(), c.warning) << c.name;
        EXPECT_EQ(add, c.addTile) << c.name;
        EXPECT_EQ(remove, c.removeTile) << c.name;
        EXPECT_EQ(!panel.renameButton()->isHidden() && panel.plainTitle()->isHidden(), c.rename) << c.name;
        EXPECT_EQ(!panel.notMemberLabel()->isHidden(), c.notMember) << c.name;
        // Hiding a parent does not mark its children as hidden, so the section has to be checked
        // along with the button or note inside it.
        EXPECT_EQ(!panel.leaveSection()->isHidden() && !panel.leaveButton()->isHidden(), c.leaveButton) << c.name;
        EXPECT_EQ(!panel.leaveSection()->isHidden() && !panel.creatorNote()->isHidden(), c.creatorNote) << c.name;
        EXPECT_EQ(panel.membersTitle()->text(), QStringLiteral("群成员（%1）").arg(in.members.size())) << c.name;
    }
}

// One panel is kept throughout, so each later step also checks that setInputs refreshes the owner
// line.
TEST_F(GroupInfoPanelTest, OwnerLine)
{
    GroupInfoPanel::Inputs in = inputs();
    GroupInfoPanel panel(nullptr, in, callbacks(), false);
    EXPECT_EQ(panel.ownerLabel()->text(), QStringLiteral("carol"));
    in.creatorUserID = me;
    panel.setInputs(in);
    EXPECT_EQ(panel.ownerLabel()->text(), me.shortHex() + QStringLiteral("（我）"));
    in.creatorUserID.reset();
    panel.setInputs(in);
    EXPECT_EQ(panel.ownerLabel()->text(), QStringLiteral("未知"));
    // Without a creator, an admin may remove everyone but themselves.
    EXPECT_TRUE(panel.canRemove(creator));
    EXPECT_FALSE(panel.canRemove(me));
    // A creator who is known by ID but is not among the members reads as a short ID. Only a
    // missing creator reads as unknown.
    const UserID gone = UserID::random();
    in.creatorUserID = gone;
    panel.setInputs(in);
    EXPECT_EQ(panel.ownerLabel()->text(), gone.shortHex());
}

// A server may send a user name of any length: the owner line and the removal question show its
// head, not a text laid out whole at every relayout.
TEST_F(GroupInfoPanelTest, AHugeNameFromTheServerIsShownByItsHead)
{
    const QString huge = QString(300000, QLatin1Char('n'));
    const QString head = textHead(huge, previewCharacterLimit, true);
    GroupInfoPanel::Inputs in = inputs();
    // The same long name goes to the creator, for the owner line, and to the plain member, for the
    // removal question.
    in.members[0].contact = contactOf(creator, huge);
    in.members[3].contact = contactOf(plain, huge);
    GroupInfoPanel panel(nullptr, in, callbacks(), false);
    panel.show();
    // Comparing inside EXPECT_TRUE keeps a failure from printing up to 300000 characters.
    EXPECT_TRUE(panel.ownerLabel()->text() == head);
    panel.setRemovingMembers(true);
    panel.chooseMember(plain);
    ASSERT_TRUE(panel.removeConfirmation());
    int questions = 0;
    // Looks at the labels inside the box and not at its informativeText property, since the labels
    // are what gets laid out. Exactly one must hold the shortened question.
    for (QLabel* label : panel.removeConfirmation()->findChildren<QLabel*>())
        questions += label->text() == QStringLiteral("将“%1”移出群聊，对方将不再接收新的群消息。").arg(head) ? 1 : 0;
    EXPECT_EQ(questions, 1);
}

// The panel stays open in the chat's sidebar across a switch between light and dark: it then looks
// as one made in the new appearance (the rename row's chevron kept the old shade, lost on dark).
TEST_F(GroupInfoPanelTest, APanelSwitchedToAnAppearanceLooksLikeOneMadeInIt)
{
    const AppearanceRestore restore;
    // Both directions are run, because a colour left behind may stand out on only one of the two
    // backgrounds.
    for (const auto& [from, to] : {std::pair{Appearance::light, Appearance::dark}, {Appearance::dark, Appearance::light}}) {
        switchAppearance(from);
        // This panel exists before the switch and has to restyle itself, while the second one is
        // built after it. Both get the same size and are shown before the grab, as a difference in
        // size alone would make the images unequal.
        GroupInfoPanel switched(nullptr, inputs(), callbacks(), true);
        switched.resize(280, 700);
        switched.show();
        switchAppearance(to);
        GroupInfoPanel made(nullptr, inputs(), callbacks(), true);
        made.resize(280, 700);
        made.show();
        EXPECT_EQ(switched.grab().toImage(), made.grab().toImage()) << "after a switch to " << int(to);
    }
}

TEST_F(GroupInfoPanelTest, RenameTrimsCallsOnceAndEscapeCallsNothing)
{
    GroupInfoPanel panel(nullptr, inputs(), callbacks(), false);
    panel.show();
    panel.startEditingTitle();
    ASSERT_TRUE(panel.isEditingTitle());
    EXPECT_EQ(panel.titleEditor()->text(), QStringLiteral("周末爬山"));
    EXPECT_FALSE(panel.saveButton()->isEnabled());
    // The first is empty once trimmed and the second is the current title once trimmed. Neither
    // counts as a new name, so Save stays disabled and Return leaves the editor open.
    for (const QString& refused : {QStringLiteral("   "), QStringLiteral(" 周末爬山 ")}) {
        panel.titleEditor()->setText(refused);
        EXPECT_FALSE(panel.saveButton()->isEnabled());
        QTest::keyClick(panel.titleEditor(), Qt::Key_Return);
        EXPECT_TRUE(panel.isEditingTitle());
    }
    panel.titleEditor()->setText(QStringLiteral("  New \n"));
    EXPECT_TRUE(panel.saveButton()->isEnabled());
    // The first commit ends editing, so the second finds nothing to commit. The list below must
    // hold one entry, already trimmed.
    panel.commitTitle();
    panel.commitTitle();
    EXPECT_EQ(calls.renames, QStringList{QStringLiteral("New")});
    EXPECT_FALSE(panel.isEditingTitle());

    // Escape works in two stages. Pressed in the editor it drops the edit and must not also
    // dismiss the panel; pressed on the panel with no edit open it asks for dismissal. The rename
    // count stays at 1, so the dropped title was not sent.
    int dismissed = 0;
    QObject::connect(&panel, &GroupInfoPanel::dismissRequested, [&] { ++dismissed; });
    panel.startEditingTitle();
    panel.titleEditor()->setText(QStringLiteral("Other"));
    QTest::keyClick(panel.titleEditor(), Qt::Key_Escape);
    EXPECT_FALSE(panel.isEditingTitle());
    EXPECT_EQ(dismissed, 0);
    EXPECT_EQ(calls.renames.size(), 1);
    QTest::keyClick(&panel, Qt::Key_Escape);
    EXPECT_EQ(dismissed, 1);
}

TEST_F(GroupInfoPanelTest, RemovalModeConfirmsAndChecksAgain)
{
    GroupInfoPanel::Inputs in = inputs();
    GroupInfoPanel panel(nullptr, in, callbacks(), false);
    panel.show();
    panel.setRemovingMembers(true);
    ASSERT_TRUE(panel.isRemovingMembers());
    EXPECT_FALSE(panel.removalDoneButton()->isHidden());
    for (const auto& item : panel.grid()->items()) {
        EXPECT_NE(item.tile, Tile::add);
        const UserID user = item.row.member.userID;
        EXPECT_EQ(item.row.selectable, user == admin || user == plain);
    }
    // The call does not go through a tile, so the refusal has to come from the panel itself and
    // not from the row being unselectable.
    panel.chooseMember(creator); // never the creator
    EXPECT_FALSE(panel.removeConfirmation());
    panel.chooseMember(plain);
    ASSERT_TRUE(panel.removeConfirmation());
    EXPECT_EQ(panel.removeConfirmation()->informativeText(), QStringLiteral("将“erin”移出群聊，对方将不再接收新的群消息。"));
    panel.confirmRemove();
    EXPECT_EQ(calls.removes, QList<UserID>{plain});
    // The mode outlasts a removal, so several members can be removed one after another.
    EXPECT_TRUE(panel.isRemovingMembers());
    // Rights lost while the question is open: the mode ends, the question closes, nothing is called.
    panel.chooseMember(admin);
    ASSERT_TRUE(panel.removeConfirmation());
    panel.setInputs(inputs(false));
    EXPECT_FALSE(panel.isRemovingMembers());
    // The box may finish closing only once the event loop runs, so pending events are handled
    // first and the check accepts a box that is either gone or merely invisible.
    QCoreApplication::processEvents();
    EXPECT_TRUE(!panel.removeConfirmation() || !panel.removeConfirmation()->isVisible());
    // A confirmation that arrives late must check the rights again. The count stays at 1, from
    // erin's removal above.
    panel.confirmRemove();
    EXPECT_EQ(calls.removes.size(), 1);
}

TEST_F(GroupInfoPanelTest, TheRemovalQuestionIsAReadableBoxWhoseDefaultButtonCancels)
{
    GroupInfoPanel panel(nullptr, inputs(), callbacks(), false);
    panel.show();
    panel.setRemovingMembers(true);
    panel.chooseMember(plain);
    QMessageBox* box = panel.removeConfirmation();
    ASSERT_TRUE(box);
    ASSERT_TRUE(box->isVisible());
    // The question is read in one or two lines, not a column a few characters wide.
    int questions = 0;
    for (QLabel* label : box->findChildren<QLabel*>()) {
        if (label->text().startsWith(QStringLiteral("将“erin”"))) {
            ++questions;
            EXPECT_GE(label->width(), 320);
        }
    }
    EXPECT_EQ(questions, 1);
    // Enter presses the default button, so a stray key press cancels and removes nobody.
    ASSERT_TRUE(box->defaultButton());
    EXPECT_EQ(box->defaultButton()->text(), QStringLiteral("取消"));
    // Clicks the real button, where the test above calls confirmRemove() directly, so this also
    // covers the connection from the box to the callback.
    for (QAbstractButton* button : box->buttons())
        if (button->text() == QStringLiteral("移除成员"))
            button->click();
    EXPECT_EQ(calls.removes, QList<UserID>{plain});
}

TEST_F(GroupInfoPanelTest, LeaveOnlyForAnActiveMemberWhoIsNotTheCreator)
{
    GroupInfoPanel::Inputs in = inputs();
    GroupInfoPanel panel(nullptr, in, callbacks(), false);
    panel.show();
    panel.requestLeave();
    ASSERT_TRUE(panel.leaveConfirmation());
    EXPECT_EQ(panel.leaveConfirmation()->text(), QStringLiteral("退出群聊？"));
    panel.confirmLeave();
    EXPECT_EQ(calls.leaves, 1);
    in.creatorUserID = me;
    panel.setInputs(in);
    panel.confirmLeave();
    // The creator is put back first, so that the unhealthy chain is the only reason left to
    // refuse.
    in.creatorUserID = creator;
    in.chainIsHealthy = false;
    panel.setInputs(in);
    panel.confirmLeave();
    EXPECT_EQ(calls.leaves, 1);
}

// The last constructor argument selects the compact layout. It has no header and leaves the
// maximum size at Qt's own limit, so the surrounding layout can stretch it, while the full panel
// opens at a set size.
TEST_F(GroupInfoPanelTest, FullAndCompactLayouts)
{
    GroupInfoPanel full(nullptr, inputs(), callbacks(), false);
    EXPECT_EQ(full.size(), QSize(360, 580));
    ASSERT_TRUE(full.header());
    GroupInfoPanel compact(nullptr, inputs(), callbacks(), true);
    EXPECT_FALSE(compact.header());
    EXPECT_NE(compact.minimumSize(), QSize(360, 580));
    EXPECT_EQ(compact.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    EXPECT_EQ(full.renameButton()->accessibleName(), QStringLiteral("修改群名"));
}

TEST(GroupMemberRowTest, NamesRolesBadgesAndAccessibility)
{
    const UserID me = UserID::random();
    const UserID other = UserID::random();
    // The user is passed apart from the contact, because a row must also work for a member with no
    // contact.
    auto row = [&](std::optional<ContactRecord> contact, UserID user, bool creator, bool admin, bool selectable) {
        GroupMemberRow r;
        r.contact = std::move(contact);
        r.member = {{}, user, 0, std::nullopt, admin};
        r.myUserID = me;
        r.isCreator = creator;
        r.selectable = selectable;
        return r;
    };
    ContactRecord verified = contactOf(other, QStringLiteral("bob"), QStringLiteral("鲍勃"));
    verified.verified = true;
    ContactRecord changed = verified;
    // The verified flag stays set on purpose: a changed identity has to win over it when the badge
    // is chosen.
    changed.identityChangedAt = 5;
    struct Case {
        GroupMemberRow row;
        QString name, role, tooltip;
        GroupMemberRow::Badge badge;
    };
    using Badge = GroupMemberRow::Badge;
    // The name is the note, then the user name, then the short ID. Creator wins over admin: the
    // third row has both flags and reads as creator. A row without a role gives a single space,
    // not an empty string. Being selectable for removal replaces even the changed-identity badge,
    // as the fifth row shows. The mark for oneself is in the name line but not in the tooltip.
    const std::vector<Case> cases{
        {row(std::nullopt, other, false, false, false), other.shortHex(), QStringLiteral(" "), other.shortHex(), Badge::none},
        {row(contactOf(other, QStringLiteral("bob"), QString()), other, false, true, false), QStringLiteral("bob"),
         QStringLiteral("管理员"), QStringLiteral("bob"), Badge::none},
        {row(verified, other, true, true, false), QStringLiteral("鲍勃"), QStringLiteral("群主"), QStringLiteral("鲍勃 · 群主"),
         Badge::verified},
        {row(changed, other, false, false, false), QStringLiteral("鲍勃"), QStringLiteral(" "), QStringLiteral("鲍勃"),
         Badge::identityChanged},
        {row(changed, other, false, false, true), QStringLiteral("鲍勃"), QStringLiteral(" "), QStringLiteral("鲍勃"), Badge::remove},
        {row(contactOf(me, QStringLiteral("ann")), me, false, false, false), QStringLiteral("ann（我）"), QStringLiteral(" "),
         QStringLiteral("ann"), Badge::none},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.row.nameLine(), c.name);
        EXPECT_EQ(c.row.roleLine(), c.role);
        EXPECT_EQ(c.row.toolTip(), c.tooltip);
        EXPECT_EQ(c.row.badge(), c.badge) << c.name.toStdString();
    }
    // These indexes follow the order of the cases above, so a case inserted before them shifts
    // what they check.
    EXPECT_EQ(cases[3].row.badgeLabel(), QStringLiteral("安全码已变更"));
    EXPECT_EQ(cases[2].row.badgeLabel(), QStringLiteral("已验证"));
    EXPECT_EQ(cases[4].row.accessibleName(), QStringLiteral("移除成员 鲍勃"));
    // The name itself looks like placeholders. A second arg() pass over the finished text would
    // replace them, so they must come out as typed.
    GroupMemberRow percent = row(contactOf(other, QStringLiteral("%1%2")), other, false, false, true);
    EXPECT_EQ(percent.accessibleName(), QStringLiteral("移除成员 %1%2"));
}

// Every tile must be laid out inside the grid's height: the rows it counts are the rows it shows.
TEST(GroupMemberGridTest, EveryTileFitsAtWidthsNearAColumnBoundary)
{
    // Small steps in width combined with one to nine tiles reach both sides of the points where a
    // column is gained or lost, and both full and partly filled last rows.
    for (int width = 150; width <= 300; width += 2) {
        for (int count = 1; count <= 9; ++count) {
            GroupMemberGrid grid(nullptr);
            grid.resize(width, 10);
            grid.show();
            std::vector<GroupMemberGrid::Item> items(static_cast<size_t>(count));
            items.back().tile = Tile::add;
            grid.setItems(std::move(items));
            // Sets the test width again and keeps the height the grid has after taking its items,
            // which is the height under test.
            grid.resize(width, grid.height());
            for (int i = 0; i < count; ++i) {
                // The painted tile is its cell without half the column spacing on each side.
                const QRect tile = grid.visualRect(grid.model()->index(i, 0)).adjusted(6, 0, -6, -8);
                // visualRect() is in viewport coordinates, so the tile is moved by the viewport's
                // position before it is compared with the grid's own rectangle.
                ASSERT_TRUE(grid.rect().contains(tile.translated(grid.viewport()->pos())))
                    << "width " << width << ", " << count << " tiles, tile " << i;
                // The adjustment above takes 12 off the cell's width, so a cell needs at least 56
                // for its tile to reach 44.
                ASSERT_GE(tile.width(), 44) << "width " << width;
            }
        }
    }
}

// A direction override in a member's name turns nothing around, neither the name nor our
// sentence around it: the removal question and the owner's tooltip show the name without it.
TEST_F(GroupInfoPanelTest, AnOverrideInAMembersNameTurnsNothingAround)
{
    // U+202E is the right-to-left override. Left in the text, it would draw what follows it in
    // reverse order.
    const QString overridden = QChar(0x202E) + QString::fromUtf8("一二三");
    const QString reads = QString::fromUtf8("一二三");
    GroupInfoPanel::Inputs in = inputs();
    in.members[0].contact = contactOf(creator, overridden);
    in.members[3].contact = contactOf(plain, overridden);
    GroupInfoPanel panel(nullptr, in, callbacks(), false);
    panel.show();
    panel.setRemovingMembers(true);
    panel.chooseMember(plain);
    ASSERT_TRUE(panel.removeConfirmation());
    // The row is put together by hand from the same member, so its tooltip can be read without
    // looking for a tile in the grid.
    GroupMemberRow owner;
    owner.contact = in.members[0].contact;
    owner.member = in.members[0].member;
    owner.myUserID = me;
    owner.isCreator = true;

    struct Case {
        const char* name;
        QString shown;
        QString readsAs;
    };
    const Case cases[] = {
        {"the removal question", panel.removeConfirmation()->informativeText(),
         QString::fromUtf8("将“") + reads + QString::fromUtf8("”移出群聊，对方将不再接收新的群消息。")},
        {"the owner's tooltip", owner.toolTip(), reads + QString::fromUtf8(" · 群主")},
    };
    const QFont font = QApplication::font();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Compared as drawn and not as strings, because the shown text may carry isolating marks
        // around the name that have no visible form.
        EXPECT_EQ(drawnLine(c.shown, font), drawnLine(c.readsAs, font));
    }
    panel.removeConfirmation()->close();
}

// A member chooses its own name: the grid's tooltip and the removal question show it as typed
// (less what draws nothing), never as markup.
TEST_F(GroupInfoPanelTest, AMembersNameIsShownLiterallyInTheGridAndTheQuestion)
{
    for (const QString& name : hostileNames()) {
        SCOPED_TRACE(name.toStdString());
        GroupInfoPanel::Inputs in = inputs();
        in.members[3].contact = contactOf(plain, name);
        GroupInfoPanel panel(nullptr, in, callbacks(), false);
        panel.show();
        const std::vector<GroupMemberGrid::Item>& items = panel.grid()->items();
        // The tile is found by user ID, so the test does not depend on the order in which the grid
        // puts its members.
        const auto tile = std::find_if(items.begin(), items.end(), [&](const GroupMemberGrid::Item& item) {
            return item.tile == Tile::member && item.row.member.userID == plain;
        });
        ASSERT_NE(tile, items.end());
        // The position in items() is used as the model row, so the two must stay in the same
        // order.
        const QModelIndex index = panel.grid()->model()->index(int(tile - items.begin()), 0);
        // Qt turns a tooltip into rich text when the string looks like markup, so the check is on
        // what a reader would see and not on the raw string.
        EXPECT_EQ(textAsShown(index.data(Qt::ToolTipRole).toString()), visibleName(name));

        panel.setRemovingMembers(true);
        panel.chooseMember(plain);
        ASSERT_TRUE(panel.removeConfirmation());
        const QString question = QStringLiteral("将“%1”移出群聊，对方将不再接收新的群消息。").arg(isolated(visibleName(name)));
        EXPECT_EQ(panel.removeConfirmation()->informativeText(), question);
        int shown = 0;
        // A QLabel left at its default format guesses between plain and rich text, so the label
        // that draws the question must be set to plain text. The count of 1 proves such a label
        // was found; otherwise the loop could pass without checking anything.
        for (QLabel* label : panel.removeConfirmation()->findChildren<QLabel*>()) {
            if (label->text() == question) {
                ++shown;
                EXPECT_EQ(label->textFormat(), Qt::PlainText);
            }
        }
        EXPECT_EQ(shown, 1);
        panel.removeConfirmation()->close();
    }
}

} // namespace
} // namespace tessarin::test
