/*
 * Checks the list of members offered for a mention: what its rows show, which one is highlighted,
 * how a click is reported and how far a long list scrolls. Candidates and the highlighted user ID
 * go in together through setCandidates, which may be called again on an open picker, and clicks
 * come back through onSelect. The last test compares pictures of pickers that lived through a
 * change of appearance with newly made ones.
 */
#include "Tessarin/Chat/Composer/MentionPicker.h"
#include "Tessarin/Design/Avatar.h"
#include "tests/support/SwitchedScreens.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

using namespace tessarin;

namespace {

// Each call draws a random ID, and the highlight is found by that ID and not by name. Without a
// note the optional stays empty, which differs from a note that is set to an empty string.
ContactRecord member(const QString& username, std::optional<QString> note = std::nullopt)
{
    ContactRecord contact;
    contact.userID = UserID::random();
    contact.username = username;
    contact.note = std::move(note);
    return contact;
}

// Relies on the first label found under the row being the one with the name.
QString rowName(QWidget* row) { return row->findChild<QLabel*>()->text(); }

TEST(MentionPicker, EmptyListShowsOnlyTheNotice)
{
    MentionPicker picker(nullptr);
    int selected = 0;
    picker.onSelect = [&](const ContactRecord&) { ++selected; };
    picker.setCandidates({}, std::nullopt);
    picker.show();
    // isVisible is true only for a widget that is really on screen, so the picker has to be shown
    // first.
    EXPECT_TRUE(picker.emptyLabel()->isVisible());
    EXPECT_EQ(picker.emptyLabel()->text(), "没有匹配的成员");
    // A click on the notice must not count as choosing a member.
    QTest::mouseClick(picker.emptyLabel(), Qt::LeftButton);
    EXPECT_EQ(selected, 0);
}

TEST(MentionPicker, NamesHighlightAndClicks)
{
    MentionPicker picker(nullptr);
    // ann's note is set but empty and falls back to the username; bob's note takes the place of
    // his username in both the label and the avatar.
    const auto ann = member("ann", QString()), bob = member("bob", QString("老白"));
    std::vector<ContactRecord> clicked;
    picker.onSelect = [&](const ContactRecord& c) { clicked.push_back(c); };
    picker.setCandidates({ann, bob}, bob.userID);
    picker.show();
    ASSERT_EQ(picker.rows().size(), 2);
    EXPECT_EQ(rowName(picker.rows()[0]), "ann");
    EXPECT_EQ(rowName(picker.rows()[1]), "老白");
    EXPECT_EQ(picker.rows()[1]->findChild<Avatar*>()->name(), "老白");
    EXPECT_FALSE(picker.emptyLabel()->isVisible());
    // The highlight is also put into words for assistive technology: the highlighted row has a
    // description and the other has none.
    EXPECT_TRUE(picker.rows()[0]->accessibleDescription().isEmpty());
    EXPECT_FALSE(picker.rows()[1]->accessibleDescription().isEmpty());

    QTest::mouseClick(picker.rows()[0], Qt::LeftButton);
    ASSERT_EQ(clicked.size(), 1u);
    EXPECT_EQ(clicked[0], ann);
    // Neither the picker nor its rows may take the focus, so a click on a row does not pull the
    // keyboard away from the text being typed.
    EXPECT_EQ(picker.focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(picker.rows()[0]->focusPolicy(), Qt::NoFocus);
}

TEST(MentionPicker, LongListsScrollJustEnoughToShowTheHighlight)
{
    MentionPicker picker(nullptr);
    std::vector<ContactRecord> members;
    for (int i = 0; i < 20; ++i)
        members.push_back(member(QString("member%1").arg(i)));
    picker.setCandidates(members, std::nullopt);
    picker.show();
    // Twenty rows must not stretch the panel: the list stops at 144 and the whole hint at 156, and
    // the rest is reached by scrolling.
    EXPECT_LE(picker.list()->height(), 144);
    EXPECT_LE(picker.sizeHint().height(), 156);
    EXPECT_LE(picker.width(), 420);
    EXPECT_EQ(picker.list()->verticalScrollBar()->value(), 0);

    picker.setCandidates(members, members[6].userID);
    // Fetched after setCandidates, so that it is a row of the current list.
    const QWidget* row = picker.rows()[6];
    const int value = picker.list()->verticalScrollBar()->value();
    EXPECT_GT(value, 0);
    // The row's lower edge meets the viewport's lower edge, the least scroll that shows it whole.
    // QRect::bottom() is one less than top plus height (top 0 and height 10 give 9), hence the +
    // 1.
    EXPECT_EQ(row->geometry().bottom() + 1 - value, picker.list()->viewport()->height());

    // An ID that belongs to no member leaves the list where it was scrolled to.
    picker.setCandidates(members, UserID::random());
    EXPECT_EQ(picker.list()->verticalScrollBar()->value(), value);
}

// A picker open while the appearance switches looks like one opened after it: the names kept the
// old appearance's black or white, nearly invisible on the new panel, as did the empty notice.
TEST(MentionPicker, APickerOpenDuringASwitchLooksLikeOneMadeAfterIt)
{
    const auto ann = member("ann"), bob = member("bob", QString("老白"));
    // Returns a maker instead of a picker. It captures copies because it runs after this call's
    // arguments are gone, and it builds a new picker at each run.
    const auto picker = [](std::vector<ContactRecord> candidates, std::optional<UserID> highlighted) {
        return [candidates, highlighted] {
            auto made = std::make_unique<MentionPicker>(nullptr);
            made->setCandidates(candidates, highlighted);
            return std::unique_ptr<QWidget>(std::move(made));
        };
    };
    const tessarin::test::ScreenMakers screens{
        {"names", picker({ann, bob}, bob.userID)},
        {"no match", picker({}, std::nullopt)},
    };
    // Compared pixel by pixel, so any colour kept from the old appearance fails the test.
    tessarin::test::compareSwitchedWithMade(screens, [](QWidget& switched, QWidget& made) {
        EXPECT_EQ(switched.grab().toImage(), made.grab().toImage());
    });
}

} // namespace
