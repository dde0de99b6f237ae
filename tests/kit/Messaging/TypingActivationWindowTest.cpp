/*
 * Checks when typing counts as active around a start time. Entering is accepted from five seconds
 * before the start to ten seconds after it; editing needs an accepted entry, and once begun in
 * time it goes on past the window's end. Times are passed in, so no test waits on a real clock.
 */
#include "TessarinKit/Messaging/TypingActivationWindow.h"

#include <gtest/gtest.h>

namespace tessarin {
namespace {

const QDateTime T = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC);
QDateTime at(qint64 offsetMillis)
{
    return T.addMSecs(offsetMillis);
}

TEST(TypingActivationWindowTest, EnteringCountsOnlyInsideTheWindowBothBoundsIncluded)
{
    // The bounds themselves count, while one millisecond beyond either does not.
    const std::pair<qint64, bool> cases[] = {{-5000, true}, {10000, true}, {10001, false}, {-5001, false}, {0, true}};
    for (const auto& [offset, entered] : cases) {
        TypingActivationWindow window(T);
        window.markEntered(at(offset));
        EXPECT_EQ(window.entered, entered) << offset;
    }
}

TEST(TypingActivationWindowTest, EditingBegunInTimeKeepsCountingUntilItEnds)
{
    TypingActivationWindow window(T);
    // Inside the window, but without an entry first.
    EXPECT_FALSE(window.markEditing(at(1000)));
    EXPECT_FALSE(window.editing);
    window.markEntered(at(3000));
    EXPECT_TRUE(window.markEditing(at(9000)));
    EXPECT_TRUE(window.markEditing(at(60000)));
    window.endEditing();
    // The same moment counted two lines earlier; a new start is bound by the window again.
    EXPECT_FALSE(window.markEditing(at(60000)));

    window.markEntered(at(20000)); // already entered: nothing changes
    EXPECT_TRUE(window.entered);
    // Resetting forgets the entry, so editing is refused until the next one.
    window.reset();
    EXPECT_FALSE(window.markEditing(at(1000)));
    window.markEntered(at(1000));
    EXPECT_TRUE(window.markEditing(at(2000)));
}

TEST(TypingActivationWindowTest, AWindowAheadOfTheClockWaitsForItsStart)
{
    TypingActivationWindow window(T);
    window.markEntered(at(-6000));
    EXPECT_FALSE(window.entered);
    window.entered = true; // entered earlier, clock moved back since
    EXPECT_FALSE(window.markEditing(at(-6000)));
    EXPECT_TRUE(window.markEditing(at(-5000)));
}

} // namespace
} // namespace tessarin
