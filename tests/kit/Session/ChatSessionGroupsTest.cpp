/*
 * Checks how a group's replayed state is turned into member rows for storage, covering an admin, a
 * later joiner and a user the state does not know.
 */
#include "TessarinKit/Session/ChatSession.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tessarin {
namespace {

TEST(ChatSessionGroupsTest, MemberRowsComeFromTheReplayedState)
{
    const UserID me = UserID::fromBytes(QByteArray(16, '\x01'));
    const UserID ann = UserID::fromBytes(QByteArray(16, '\x02'));
    const UserID bob = UserID::fromBytes(QByteArray(16, '\x03'));
    const ConversationID group = ConversationID::fromBytes(QByteArray(16, '\x09'));
    GroupChain::State state(group);
    state.members = {ann, bob};
    state.admins = {ann};
    state.joinedEpoch = {{ann, 0}, {bob, 3}};
    // Rows follow the given set, not the state's members; a member unknown to the state joined at 0.
    std::vector<GroupMemberRecord> rows = ChatSession::groupMemberRecords({ann, bob, me}, group, state);
    // The order of the returned rows is not part of what is checked. Sorting by hex id puts me
    // (01…) before ann (02…) and bob (03…), matching the expected list.
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.userID.hex() < b.userID.hex(); });
    // The last field is true just for ann, the one listed in admins.
    const std::vector<GroupMemberRecord> expected{{group, me, 0, std::nullopt, false},
                                                  {group, ann, 0, std::nullopt, true},
                                                  {group, bob, 3, std::nullopt, false}};
    EXPECT_EQ(rows, expected);
}

} // namespace
} // namespace tessarin
