#pragma once

#include "Tessarin/Model/ModelTask.h"
#include "TessarinStorage/ChatStore/Records/MessageRecord.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <vector>

namespace tessarin {

class ChatStore;

// The search state over the store's messages: the query, its results and whether a search runs.
class SearchModel : public QObject {
    Q_OBJECT
public:
    static constexpr int resultLimit = 200;

    explicit SearchModel(ChatStore& store, QObject* parent = nullptr);

    QString query() const { return m_query; }
    const std::vector<MessageRecord>& results() const { return m_results; }
    bool isSearching() const { return m_searching; }

    // Cancels the running search and empties query and results.
    void clear();
    // Cancels the running search, empties the results and searches again for a non-blank query.
    QCoro::Task<void> search(QString query);

Q_SIGNALS:
    void changed();

private:
    ChatStore& m_store;
    QString m_query;
    std::vector<MessageRecord> m_results;
    bool m_searching = false;
    TaskHandle m_task;
};

} // namespace tessarin
