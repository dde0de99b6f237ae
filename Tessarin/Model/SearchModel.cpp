#include "Tessarin/Model/SearchModel.h"

#include "Tessarin/Model/OffMainThread.h"
#include "TessarinStorage/ChatStore/ChatStore.h"

#include <QPointer>

namespace tessarin {

SearchModel::SearchModel(ChatStore& store, QObject* parent)
    : QObject(parent)
    , m_store(store)
{
}

void SearchModel::clear()
{
    cancelTask(m_task);
    m_task.reset();
    m_query.clear();
    m_results.clear();
    m_searching = false;
    Q_EMIT changed();
}

QCoro::Task<void> SearchModel::search(QString query)
{
    cancelTask(m_task);
    TaskHandle task = newTask();
    m_task = task;
    m_query = query;
    m_results.clear();
    const QString trimmed = query.trimmed();
    m_searching = !trimmed.isEmpty();
    Q_EMIT changed();
    if (trimmed.isEmpty())
        co_return;

    QPointer<SearchModel> self(this);
    ChatStore* store = &m_store;
    std::vector<MessageRecord> results;
    try {
        auto find = [store, trimmed] { return store->searchMessages(trimmed, resultLimit); };
        results = co_await offMainThread(std::move(find));
    } catch (const std::exception&) {
        results.clear();
    }
    if (!self || task->isCancelled())
        co_return;
    m_results = std::move(results);
    m_searching = false;
    Q_EMIT changed();
}

} // namespace tessarin
