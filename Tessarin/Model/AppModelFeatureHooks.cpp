// The operations of the model's later features (typing, favorites, profile, account settings,
// device linking, groups, moments) that the core calls. Each feature replaces its hook with
// its own class when it lands; until then a hook holds no state and shows nothing.

#include "Tessarin/Model/AppModel.h"

#include "Tessarin/Model/OffMainThread.h"
#include "TessarinStorage/ChatStore/ChatStore.h"

#include <QPointer>

namespace tessarin {

void AppModel::startMomentActivityPolling() {}
void AppModel::stopMomentActivityPolling() {}
void AppModel::noteMomentsChanged() {}
QCoro::Task<void> AppModel::ensureMomentActivityInitialized() { co_return; }
QCoro::Task<void> AppModel::reloadMomentActivity() { co_return; }
QCoro::Task<void> AppModel::ensureMomentFeedHintInitialized() { co_return; }
QCoro::Task<void> AppModel::reloadMomentFeedHint() { co_return; }
void AppModel::noteIncomingMessage(const MessageRecord&) {}
void AppModel::noteRemoteTyping(const UserID&, const DeviceID&, const ConversationID&, bool) {}
void AppModel::clearRemoteTyping(const DeviceID&) {}
void AppModel::resetTyping() {}
void AppModel::startFavoritePump() {}
void AppModel::startProfileAssetPump() {}
void AppModel::startAccountSettingsPump() {}
void AppModel::cancelDeviceLink() {}

// Until group management lands, the members come from the store's roster alone.
QCoro::Task<void> AppModel::refreshGroupState(ConversationID conversationID)
{
    QPointer<AppModel> self(this);
    ChatStore* store = m_store.get();
    std::vector<GroupMemberRecord> members;
    try {
        members = co_await offMainThread([store, conversationID] { return store->fetchActiveGroupMembers(conversationID); });
    } catch (const std::exception&) {
        co_return;
    }
    if (self && self->m_selectedConversation == conversationID)
        self->setGroupMembers(std::move(members));
}

} // namespace tessarin
