#include "Tessarin/Chat/Sidebar/ChatInfoSidebarServices.h"

#include "Tessarin/Model/AppModel.h"

#include <QPointer>

namespace tessarin {

namespace {

std::optional<ConversationRecord> recordOf(const AppModel& model, const ConversationID& id)
{
    for (const ConversationRecord& record : model.conversations()) {
        if (record.convID == id)
            return record;
    }
    return std::nullopt;
}

// The model inverts the stored flag; inverting only when it differs stores the chosen value.
QCoro::Task<void> setMuted(QPointer<AppModel> model, ConversationID id, bool muted)
{
    if (!model)
        co_return;
    const auto record = recordOf(*model, id);
    if (record && record->muted != muted)
        co_await model->toggleConversationMuted(id);
}

QCoro::Task<void> setPinned(QPointer<AppModel> model, ConversationID id, bool pinned)
{
    if (!model)
        co_return;
    const auto record = recordOf(*model, id);
    if (record && record->pinned != pinned)
        co_await model->toggleConversationPinned(id);
}

QCoro::Task<void> refreshGroup(QPointer<AppModel> model, ConversationID id)
{
    if (model)
        co_await model->refreshGroupState(id);
}

} // namespace

ChatInfoSidebarServices ChatInfoSidebarServices::forModel(AppModel* model)
{
    ChatInfoSidebarServices services;
    QPointer<AppModel> guarded(model);
    services.setConversationMuted = [guarded](ConversationID id, bool muted) { return setMuted(guarded, id, muted); };
    services.setConversationPinned = [guarded](ConversationID id, bool pinned) {
        return setPinned(guarded, id, pinned);
    };
    services.refreshGroupState = [guarded](ConversationID id) { return refreshGroup(guarded, id); };
    return services;
}

} // namespace tessarin
