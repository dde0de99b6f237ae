#include "Tessarin/Shell/NavigationRail.h"
#include "tests/model/MomentsFixture.h"

using namespace tessarin;
using namespace tessarin::test;

namespace {

class NavigationRailReminderTest : public MomentsFixture {
protected:
    RailButton::Badge discoverBadge(const NavigationRail& rail) const
    {
        return rail.sectionButton(RootSection::discover)->badge();
    }
};

} // namespace

// The discover dot follows the moments reminder as the discover page's moments row shows it:
// a friend's unseen post alone raises it, and an acknowledged interaction no longer does.
TEST_F(NavigationRailReminderTest, TheDiscoverDotFollowsTheMomentsReminder)
{
    NavigationRail rail(model.get(), nullptr, nullptr, {});
    EXPECT_EQ(discoverBadge(rail), RailButton::Badge::none);

    const qint64 now = clock->nowMillis();
    const MomentPostRecord own = post(me(), now);
    comment(own.postID, contact(QStringLiteral("carol")), now + 1);
    runTask(moments().reloadMomentActivity());
    ASSERT_TRUE(moments().momentReminderUserID());
    EXPECT_EQ(discoverBadge(rail), RailButton::Badge::reminderDot);

    runTask(moments().acknowledgeMomentReminder());
    ASSERT_FALSE(moments().momentReminderUserID());
    ASSERT_GT(model->momentActivityBadgeCount(), 0); // still unread, but acknowledged
    EXPECT_EQ(discoverBadge(rail), RailButton::Badge::none);

    post(contact(QStringLiteral("dave")), now + 10);
    runTask(moments().reloadMomentFeedHint());
    ASSERT_TRUE(moments().momentReminderUserID());
    EXPECT_EQ(discoverBadge(rail), RailButton::Badge::reminderDot);
}
