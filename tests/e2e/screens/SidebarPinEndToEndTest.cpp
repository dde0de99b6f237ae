// A pin set with the information sidebar's switch on ann's installation reaches her second
// device through account sync on the reference server.

#include "tests/chat/ChatInstallation.h"

#include "Tessarin/Chat/Sidebar/ChatInfoSidebar.h"
#include "Tessarin/Design/SidebarSwitch.h"
#include "TessarinKit/Sync/AccountSyncService.h"
#include "tests/e2e/SessionClient.h"

namespace tessarin::test {
namespace {

using SidebarPinEndToEndTest = ChatPairTest;

TEST_F(SidebarPinEndToEndTest, APinSetInTheSidebarReachesTheSecondDevice)
{
    const UserID bobID = bob.model->identity()->userID;
    auto laptop = addSecondDevice(*ann.model->identity(), ann.model->api(), server.baseUrl());
    runTask(laptop->session->lookUpPeer(bobID));
    laptop->store->ensureConversation(conversation, ConversationKind::direct, bobID, 1);
    const auto pinnedOnLaptop = [&] {
        const auto record = laptop->store->fetchConversation(conversation);
        return record && record->pinned;
    };
    ASSERT_FALSE(pinnedOnLaptop());

    ChatInfoSidebar sidebar(ann.model.get(), nullptr, conversation, [] {}, [] {}, [] {});
    sidebar.show();
    sidebar.pinnedSwitch()->click();
    EXPECT_TRUE(sidebar.displayedPinned());
    ASSERT_TRUE(waitUntil([&] { return !sidebar.savingPinned(); }));
    EXPECT_TRUE(sidebar.displayedPinned()) << "the stored flag after the change";

    // The laptop pulls until the change arrives.
    ASSERT_TRUE(waitUntil(
        [&] {
            runTask(laptop->session->accountSync().runAccountSyncRound());
            return pinnedOnLaptop();
        },
        30000));
}

} // namespace
} // namespace tessarin::test
