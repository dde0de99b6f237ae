/*
 * Checks how a set of selected messages changes under range clicks, toggles and ending, and how
 * many change signals each step raises, then checks a toolbar widget with five action buttons. The
 * selection tests share a fixture whose list of ten random ids gives the order that ranges run
 * along. The toolbar test stands apart from it: it lays the widget out, clicks its buttons and
 * compares what their callbacks recorded.
 */
#include "Tessarin/Chat/Selection/MacMessageSelection.h"
#include "Tessarin/Chat/Selection/MacSelectionToolbar.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace tessarin;

namespace {

struct SelectionFixture : ::testing::Test {
    QList<MessageID> ids;
    MacMessageSelection selection;
    SelectionFixture()
    {
        for (int i = 0; i < 10; ++i)
            ids.append(MessageID::random());
    }
    QSet<MessageID> at(std::initializer_list<int> indices)
    {
        QSet<MessageID> set;
        for (int i : indices)
            set.insert(ids[i]);
        return set;
    }
};

TEST_F(SelectionFixture, ShiftRanges)
{
    // The clicked message is joined to the nearest selected one. With 2 and 6 selected, a click on
    // 5 is 3 away from 2 and 1 away from 6, so only 5 and 6 are joined and 3 and 4 stay out. With
    // nothing selected there is no anchor, and the click selects nothing.
    const struct {
        std::initializer_list<int> selected;
        int clicked;
        std::initializer_list<int> expected;
    } cases[] = {
        {{2}, 3, {2, 3}},
        {{2}, 7, {2, 3, 4, 5, 6, 7}},
        {{2, 6}, 4, {2, 3, 4, 6}},   // equally near: the earlier anchor wins
        {{2, 6}, 5, {2, 5, 6}},
        {{4}, 4, {4}},
        {{}, 4, {}},
        {{8}, 1, {1, 2, 3, 4, 5, 6, 7, 8}},
    };
    for (const auto& c : cases) {
        selection.setSelected(at(c.selected));
        selection.selectRange(ids[c.clicked], ids);
        EXPECT_EQ(selection.selected(), at(c.expected)) << c.clicked;
    }
    // An id that is not in the ordered list has no position to range to, so the selection has to
    // stay as it was.
    selection.setSelected(at({1}));
    selection.selectRange(MessageID::random(), ids);
    EXPECT_EQ(selection.selected(), at({1}));
}

TEST_F(SelectionFixture, NotificationsPerProperty)
{
    QSignalSpy active(&selection, &MacMessageSelection::isActiveChanged);
    QSignalSpy selected(&selection, &MacMessageSelection::selectedChanged);
    // Ending a selection that was never active still reports the selected set once, but not the
    // active state. Setting an equal set afterwards reports nothing.
    selection.end();
    EXPECT_EQ(active.count(), 0);
    EXPECT_EQ(selected.count(), 1);
    selection.setSelected({});
    EXPECT_EQ(selected.count(), 1);
    selection.setActive(true);
    selection.setActive(true);
    EXPECT_EQ(active.count(), 1);
    selection.toggle(ids[0]);
    selection.toggle(ids[0]);
    EXPECT_TRUE(selection.selected().isEmpty());
    EXPECT_EQ(selected.count(), 3);
    selection.toggle(ids[0]);
    selection.selectRange(ids[2], ids);
    // Four signals come from end() and three toggles. The range from 0 to 2 adds three more, its
    // full length, although ids[0] was already selected.
    EXPECT_EQ(selected.count(), 4 + 3);
    selection.end();
    EXPECT_FALSE(selection.isActive());
    EXPECT_EQ(active.count(), 2);
}

TEST(MacSelectionToolbar, FiveEqualCellsAllEnabledOrDimmedTogether)
{
    MacSelectionToolbar toolbar;
    QStringList clicked;
    toolbar.setActions({[&] { clicked << "forward"; }, [&] { clicked << "copy"; }, [&] { clicked << "favorite"; },
                        [&] { clicked << "delete"; }, [&] { clicked << "more"; }});
    toolbar.resize(500, 56);
    toolbar.show();
    // The layout is applied through events, so sizes are read only after these have run: 500
    // across five cells is 100 each.
    QCoreApplication::processEvents();
    EXPECT_EQ(toolbar.height(), 56);
    const auto buttons = toolbar.buttons();
    ASSERT_EQ(buttons.size(), 5);
    QStringList labels;
    for (QAbstractButton* button : buttons) {
        EXPECT_EQ(button->width(), 100);
        EXPECT_EQ(button->height(), 56);
        labels << button->accessibleName();
    }
    EXPECT_EQ(labels, (QStringList{"转发", "复制", "收藏", "删除", "更多"}));
    // A corner of a cell, far from its icon, still triggers it.
    for (QAbstractButton* button : buttons)
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    EXPECT_EQ(clicked, (QStringList{"forward", "copy", "favorite", "delete", "more"}));

    toolbar.setEnabledState(false);
    clicked.clear();
    // The click is sent to the disabled button all the same, and the emptied list proves that no
    // callback ran.
    for (QAbstractButton* button : buttons) {
        EXPECT_FALSE(button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
    }
    EXPECT_TRUE(clicked.isEmpty());

    // The cells keep sharing the width while disabled: 200 / 5 = 40.
    toolbar.resize(200, 56);
    QCoreApplication::processEvents();
    for (QAbstractButton* button : buttons)
        EXPECT_EQ(button->width(), 40);
}

} // namespace
