/*
 * Checks which toolbar controls a set of inputs enables, what clicks and menu triggers report, and
 * how grid and pin state appears. Inputs go in through setInputs, and actions come back through
 * the callback given to the constructor; nothing else links the toolbar to its owner here. The
 * first test compares the whole set of actions against a table, and the second drives one toolbar
 * through two sets of inputs.
 */
#include "Tessarin/Media/MacMediaGalleryToolbar.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QMenu>
#include <QTest>

namespace tessarin::test {
namespace {

using Action = MacMediaGalleryAction;

// The table test walks this list, so an action left out of it is not checked at all. It also
// serves as the expected set for the row where everything is enabled.
const QList<Action> allActions = {Action::previous, Action::next,    Action::grid,     Action::zoomOut,
                                  Action::zoomIn,   Action::actualSize, Action::rotate, Action::edit,
                                  Action::translate, Action::textScan, Action::download,
                                  Action::copy,     Action::forward, Action::favorite, Action::reveal,
                                  Action::openExternal, Action::pin};

// An action sits either on the bar or in the overflow menu. The button is tried first, and a null
// button means the menu has it, so an action passed here must exist in one of the two.
bool isEnabled(const MacMediaGalleryToolbar& toolbar, Action action)
{
    if (QAbstractButton* button = toolbar.button(action))
        return button->isEnabled();
    return toolbar.menuAction(action)->isEnabled();
}

TEST(MacMediaGalleryToolbarTest, EveryControlIsEnabledOnlyWhenItsItemAllowsIt)
{
    using Inputs = MacMediaGalleryToolbar::Inputs;
    // Inputs are filled by position, so reordering the fields changes what the rows mean. The
    // video row, for example, starts with false, true and expects next but not previous.
    const struct {
        const char* what;
        Inputs inputs;
        QList<Action> enabled;
    } cases[] = {
        {"one image, not loaded", {}, {Action::grid, Action::pin}},
        {"a loaded image with a message, between others",
         {true, true, false, true, true, false, true, true},
         allActions},
        {"a gallery that was handed nothing to forward with",
         {true, true, false, true, true, false, true, false},
         {Action::previous, Action::next, Action::grid, Action::zoomOut, Action::zoomIn, Action::actualSize,
          Action::rotate, Action::edit, Action::translate, Action::textScan, Action::download, Action::copy,
          Action::favorite, Action::reveal, Action::openExternal, Action::pin}},
        {"a loaded video: no zoom or rotation",
         {false, true, false, false, true, false, true, true},
         {Action::next, Action::grid, Action::download, Action::copy, Action::forward, Action::favorite,
          Action::reveal, Action::openExternal, Action::pin}},
        {"a loaded image without a message: nothing to forward or favour",
         {true, false, false, true, true, false, false, true},
         {Action::previous, Action::grid, Action::zoomOut, Action::zoomIn, Action::actualSize, Action::rotate,
          Action::edit, Action::translate, Action::textScan, Action::download, Action::copy, Action::reveal,
          Action::openExternal, Action::pin}},
        {"an image still loading", {true, true, true, true, false, true, true, true}, {Action::previous, Action::next, Action::grid, Action::pin}},
    };
    for (const auto& c : cases) {
        // A new toolbar for each row keeps the state of one row from hiding a fault in the next.
        MacMediaGalleryToolbar toolbar([](Action) {});
        toolbar.setInputs(c.inputs);
        // Both directions count: a control that is enabled but not listed fails just like a listed
        // one that is disabled.
        for (Action action : allActions)
            EXPECT_EQ(isEnabled(toolbar, action), c.enabled.contains(action)) << c.what << ", action " << int(action);
        // The overflow menu itself always opens.
        EXPECT_TRUE(toolbar.moreButton()->isEnabled()) << c.what;
    }
}

TEST(MacMediaGalleryToolbarTest, ControlsReportTheirActionAndShowGridAndPinState)
{
    QList<Action> performed;
    MacMediaGalleryToolbar toolbar([&](Action action) { performed.append(action); });
    toolbar.resize(900, MacMediaGalleryToolbar::barHeight);
    toolbar.show();
    // Only hasNext is set, so copy stays disabled for want of a loaded item, and previous for want
    // of an earlier one.
    MacMediaGalleryToolbar::Inputs inputs;
    inputs.hasNext = true;
    toolbar.setInputs(inputs);

    QTest::mouseClick(toolbar.button(Action::next), Qt::LeftButton);
    QTest::mouseClick(toolbar.button(Action::previous), Qt::LeftButton); // disabled: nothing
    toolbar.menuAction(Action::copy)->trigger();                        // disabled: nothing
    QTest::mouseClick(toolbar.button(Action::grid), Qt::LeftButton);
    EXPECT_EQ(performed, (QList<Action>{Action::next, Action::grid}));
    // Selection follows the inputs, never the click.
    EXPECT_FALSE(toolbar.button(Action::grid)->isChecked());
    // The text names what a click would do, not the current state: "置顶" (pin) while unpinned,
    // "取消置顶" (unpin) once pinned.
    EXPECT_EQ(toolbar.button(Action::pin)->toolTip(), QString::fromUtf8("置顶"));

    inputs.isGrid = true;
    inputs.isPinned = true;
    // Needed for the reveal entry below: triggering a disabled QAction reports nothing.
    inputs.isLoaded = true;
    toolbar.setInputs(inputs);
    EXPECT_TRUE(toolbar.button(Action::grid)->isChecked());
    EXPECT_TRUE(toolbar.button(Action::pin)->isChecked());
    EXPECT_EQ(toolbar.button(Action::pin)->accessibleName(), QString::fromUtf8("取消置顶"));
    QTest::mouseClick(toolbar.button(Action::pin), Qt::LeftButton);
    toolbar.menuAction(Action::reveal)->trigger();
    // The first two entries are next and grid from above. Clicking a pinned button still reports
    // pin; there is no separate action for unpinning.
    EXPECT_EQ(performed.mid(2), (QList<Action>{Action::pin, Action::reveal}));
    EXPECT_EQ(toolbar.moreMenu()->actions().size(), 6); // five entries and a divider
}

} // namespace
} // namespace tessarin::test
