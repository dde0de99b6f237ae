/*
 * Counts the messages before and after the model's window, and brings the window to a given
 * position. Each messagesChanged runs read, which shifts known counts by the messages just joined
 * and then has the store count off the main thread. m_reads numbers these reads, so a late result
 * of an older one is dropped. show fetches the record at a position and has the model locate it.
 */
#include "Tessarin/Model/MessageWindowPlace.h"

#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Model/UserMessages.h"
#include "TessarinKit/Session/OffMainThread.h"
#include "TessarinStorage/ChatStore/ChatStore.h"

#include <algorithm>

namespace tessarin {

MessageWindowPlace::MessageWindowPlace(AppModel* model, QObject* parent) : QObject(parent), m_model(model)
{
    connect(model, &AppModel::messagesChanged, this, &MessageWindowPlace::read);
    read();
}

// Two counts on the conversation's index; only the newest read is kept.
void MessageWindowPlace::read()
{
    const quint64 serial = ++m_reads;
    // A page joined at an edge moves those messages into the window: the counts follow at once,
    // so the thumb holds still while the read confirms them.
    const AppModel::MessageWindowJoin join = m_model ? m_model->messageWindowJoin() : AppModel::MessageWindowJoin{};
    // With 120 older messages and 50 of them joined, older becomes 70 at once; the max stops a
    // larger join from going below zero.
    if (m_current && (join.older > 0 || join.newer > 0)) {
        m_place.older = std::max<qint64>(0, m_place.older - join.older);
        m_place.newer = std::max<qint64>(0, m_place.newer - join.newer);
        emit changed();
    } else {
        // The window changed in some other way: the old numbers stay in m_place but no longer
        // count as current.
        m_current = false;
    }
    // The serial was raised above, so a count still running for the previous window is dropped
    // even when no new one starts.
    if (!m_model || !m_model->selectedConversation() || m_model->messages().empty())
        return;
    const auto& messages = m_model->messages();
    // Everything is passed as a parameter, not captured: parameters live in the coroutine's frame,
    // while the lambda object is gone at the end of this statement.
    [](QPointer<MessageWindowPlace> self, ChatStore* store, ConversationID conversationID, ChatHistoryCursor first,
       ChatHistoryCursor last, quint64 serial) -> QCoro::Task<void> {
        ChatHistoryPlace place;
        try {
            auto count = [store, conversationID, first, last] { return store->historyPlace(conversationID, first, last); };
            auto counting = offMainThread(std::move(count));
            place = co_await counting;
        } catch (const std::exception&) {
            co_return; // the thumb keeps what it had: paging still reaches every message
        }
        if (!self || self->m_reads != serial)
            co_return;
        self->m_current = true;
        if (self->m_place == place)
            co_return;
        self->m_place = place;
        emit self->changed();
    }(QPointer<MessageWindowPlace>(this), &m_model->store(), *m_model->selectedConversation(),
      ChatHistoryCursor::of(messages.front()), ChatHistoryCursor::of(messages.back()), serial);
}

QCoro::Task<std::optional<MessageID>> MessageWindowPlace::show(qint64 position)
{
    if (!m_model || !m_model->selectedConversation())
        co_return std::nullopt;
    // A local guard, because this object may go during the awaits and its members must not be used
    // after them.
    QPointer<AppModel> model = m_model;
    ChatStore* store = &model->store();
    const ConversationID conversationID = *model->selectedConversation();
    std::optional<MessageRecord> found;
    try {
        auto fetch = [store, conversationID, position] { return store->messageAtPosition(conversationID, position); };
        auto fetching = offMainThread(std::move(fetch));
        found = co_await fetching;
    } catch (const std::exception&) {
        if (model)
            model->setBanner(AppBanner::warning(AppModelText::tr("消息读取失败")));
        co_return std::nullopt;
    }
    // The record belongs to the conversation selected at the start, so after a switch it must not
    // be located.
    if (!model || !found || model->selectedConversation() != conversationID)
        co_return std::nullopt;
    QCoro::Task<bool> locating = model->locateMessage(*found);
    const bool located = co_await std::move(locating);
    if (!located)
        co_return std::nullopt;
    co_return found->msgID;
}

} // namespace tessarin
