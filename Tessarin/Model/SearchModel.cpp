/*
 * Runs a debounced message search and publishes its outcome through the property signals. search()
 * cancels its predecessor, empties the results, waits, queries off the main thread and stores the
 * hits only if it is still current. m_task is set while a search is under way, and dropHit relies
 * on it to note recalls that the hits may not reflect yet. After each wait the coroutine checks
 * for cancellation and for a destroyed model before it touches a member.
 */
#include "Tessarin/Model/SearchModel.h"

#include "TessarinKit/Session/OffMainThread.h"
#include "TessarinKit/Session/SessionClock.h"
#include "TessarinStorage/ChatStore/ChatStore.h"

#include <QPointer>

#include <algorithm>

namespace tessarin {

// Keeps only the store's address, so the store must outlive this model and any query still running
// on another thread.
SearchModel::SearchModel(ChatStore& store, std::shared_ptr<SessionClock> clock, QObject* parent)
    : SearchModel([store = &store](const QString& text, int limit) { return store->searchMessages(text, limit); },
                  std::move(clock), parent)
{
}

SearchModel::SearchModel(Searcher searcher, std::shared_ptr<SessionClock> clock, QObject* parent)
    : QObject(parent)
    , m_searcher(std::move(searcher))
    , m_clock(std::move(clock))
{
}

void SearchModel::setQuery(QString query)
{
    if (m_query == query)
        return;
    m_query = std::move(query);
    Q_EMIT queryChanged();
    Q_EMIT changed();
}

void SearchModel::setResults(std::vector<MessageRecord> results)
{
    m_results = std::move(results);
    Q_EMIT resultsChanged();
    Q_EMIT changed();
}

void SearchModel::setSearching(bool searching)
{
    if (m_searching == searching)
        return;
    m_searching = searching;
    Q_EMIT isSearchingChanged();
    Q_EMIT changed();
}

void SearchModel::clear()
{
    cancelTask(m_task);
    m_task.reset();
    setQuery(QString());
    setResults({});
    setSearching(false);
}

QCoro::Task<void> SearchModel::search(QString query)
{
    setQuery(std::move(query));
    return search();
}

void SearchModel::dropHit(const MessageID& messageID)
{
    // The results are empty while a search runs, so the recall is noted here and filtered out when
    // the hits arrive.
    if (m_task)
        m_droppedDuringSearch.insert(messageID);
    const auto hit = std::find_if(m_results.begin(), m_results.end(),
                                  [&](const MessageRecord& record) { return record.msgID == messageID; });
    if (hit == m_results.end())
        return;
    std::vector<MessageRecord> kept = m_results;
    // The iterator belongs to m_results, so its offset is used to find the same hit in the copy.
    kept.erase(kept.begin() + (hit - m_results.begin()));
    setResults(std::move(kept));
}

QCoro::Task<void> SearchModel::search()
{
    cancelTask(m_task);
    m_task.reset();
    m_droppedDuringSearch.clear();
    setResults({});
    const QString text = m_query.trimmed();
    if (text.isEmpty()) {
        setSearching(false);
        co_return;
    }
    setSearching(true);
    TaskHandle task = newTask();
    // The local handle stays with this run; m_task may belong to a newer search by the time this
    // one resumes.
    m_task = task;

    QPointer<SearchModel> self(this);
    std::shared_ptr<SessionClock> clock = m_clock;
    // Named before they are awaited: GCC 12 destroys temporaries of an awaited expression twice.
    const std::stop_token stop = task->token();
    const QCoro::Task<bool> waiting = clock->sleep(debounce, stop);
    co_await waiting;
    if (task->isCancelled() || !self)
        co_return;
    // The worker gets copies of the searcher and the text, so it never reads the model from its
    // thread.
    Searcher searcher = m_searcher;
    std::vector<MessageRecord> hits;
    try {
        auto find = [searcher, text] { return searcher(text, resultLimit); };
        const QCoro::Task<std::vector<MessageRecord>> finding = offMainThread(std::move(find));
        hits = co_await finding;
    } catch (const std::exception&) {
        // A failed query ends like one without hits.
        hits.clear();
    }
    // setQuery() alone cancels nothing, so the text is compared too; "cat" and "cat " count as the
    // same query.
    if (task->isCancelled() || !self || self->m_query.trimmed() != text)
        co_return;
    std::erase_if(hits, [&](const MessageRecord& hit) { return m_droppedDuringSearch.contains(hit.msgID); });
    m_droppedDuringSearch.clear();
    setResults(std::move(hits));
    setSearching(false);
    m_task.reset();
}

} // namespace tessarin
