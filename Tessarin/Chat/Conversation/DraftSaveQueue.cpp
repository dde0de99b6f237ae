/*
 * Writes drafts in a loop that takes the waiting text, saves it and looks again, with m_running
 * letting just one loop run per queue.
 */
#include "Tessarin/Chat/Conversation/DraftSaveQueue.h"

#include "Tessarin/Model/AppModel.h"

#include <utility>

namespace tessarin {

void DraftSaveQueue::save(const std::shared_ptr<DraftSaveQueue>& queue, QPointer<AppModel> model, ConversationID id,
                          QString text)
{
    queue->m_next = std::move(text);
    if (queue->m_running)
        return;
    queue->m_running = true;
    run(queue, std::move(model), std::move(id));
}

QCoro::Task<void> DraftSaveQueue::run(std::shared_ptr<DraftSaveQueue> queue, QPointer<AppModel> model,
                                      ConversationID id)
{
    // The slot is emptied before the await, so a text arriving during the write is found on the
    // next turn.
    while (std::optional<QString> text = std::exchange(queue->m_next, std::nullopt)) {
        if (!model)
            break;
        std::optional<QString> value;
        if (!text->isEmpty())
            value = *text;
        co_await model->saveDraft(value, id);
    }
    queue->m_running = false;
}

} // namespace tessarin
