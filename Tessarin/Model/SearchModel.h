#pragma once

#include "Tessarin/Model/ModelTask.h"
#include "TessarinStorage/ChatStore/Records/MessageRecord.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace tessarin {

class ChatStore;
class SessionClock;

// The search over all conversations' messages as the user types: the query the search field
// edits, the hits of the last completed search (newest first) and whether a search runs. A
// search waits a moment first, so that fast typing costs one query, and a superseded search
// writes nothing.
class SearchModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(bool isSearching READ isSearching NOTIFY isSearchingChanged)
public:
    static constexpr int resultLimit = 100;
    static constexpr std::chrono::milliseconds debounce{200};
    // The store's message search; runs off the main thread.
    using Searcher = std::function<std::vector<MessageRecord>(const QString& text, int limit)>;

    SearchModel(ChatStore& store, std::shared_ptr<SessionClock> clock, QObject* parent = nullptr);
    SearchModel(Searcher searcher, std::shared_ptr<SessionClock> clock, QObject* parent = nullptr);

    QString query() const { return m_query; }
    void setQuery(QString query);
    const std::vector<MessageRecord>& results() const { return m_results; }
    bool isSearching() const { return m_searching; }

    // Cancels the running search and empties query and results.
    void clear();
    // Searches for the current query; returns once that search ended (stored, superseded or
    // cancelled), at once for a blank query.
    QCoro::Task<void> search();
    // The search field's edit: sets the query, then searches.
    QCoro::Task<void> search(QString query);
    // A message recalled since: off the hits, also those of a search still running.
    void dropHit(const MessageID& messageID);

Q_SIGNALS:
    void queryChanged();
    void resultsChanged(); // on every assignment
    void isSearchingChanged();
    // Any of the three.
    void changed();

private:
    void setResults(std::vector<MessageRecord> results);
    void setSearching(bool searching);

    Searcher m_searcher;
    std::shared_ptr<SessionClock> m_clock;
    QString m_query;
    std::vector<MessageRecord> m_results;
    bool m_searching = false;
    TaskHandle m_task;
    // Recalled while the running search was under way; its hits may have been read before.
    QSet<MessageID> m_droppedDuringSearch;
};

} // namespace tessarin
