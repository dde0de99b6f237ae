#pragma once

#include "TessarinStorage/ChatStore/Records/ConversationRecord.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QStringList>

#include <optional>
#include <vector>

namespace tessarin {

class AppModel;

// The rows of the conversation list: without a query the pinned conversations (unless folded)
// and their fold row, then the others; with a query every matching conversation in the
// model's order under the title "会话", the message hits and, when nothing at all was found, the
// no-match line.
class ConversationListRows : public QAbstractListModel {
    Q_OBJECT
public:
    enum class Kind { conversation, foldRow, matchesHeader, searchResults, noMatch };
    struct Entry {
        Kind kind = Kind::conversation;
        int conversation = -1; // index into conversations() for conversation rows
        friend bool operator==(const Entry&, const Entry&) = default;
    };

    // Whether a conversation matches a query: the lower-cased title, or failing that the
    // lower-cased last preview, contains the lower-cased query. The query is not trimmed.
    static bool matches(const QString& lowerTitle, const std::optional<QString>& lowerPreview, const QString& query);
    // The rows for conversations with these lower-cased titles and previews.
    static std::vector<Entry> entries(const std::vector<ConversationRecord>& conversations, const QStringList& lowerTitles,
                                      const QList<std::optional<QString>>& lowerPreviews, const QString& query,
                                      bool collapsedPinned, bool messageHitsOrSearching);

    explicit ConversationListRows(AppModel* model, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    const Entry& entry(int row) const { return m_entries[size_t(row)]; }
    const ConversationRecord& conversation(int index) const { return m_conversations[size_t(index)]; }
    const QString& title(int index) const { return m_titles[index]; }
    bool isSelf(int index) const { return m_selfConversation && m_conversations[size_t(index)].convID == *m_selfConversation; }
    // The row of a conversation, or -1 while it is not listed.
    int rowOf(const ConversationID& conversation) const;
    // How many conversations match the query (all of them without one).
    int matchingCount() const { return m_matching; }
    bool isEmptyState() const { return m_matching == 0 && m_query.isEmpty(); }
    QString query() const { return m_query; }

    void setQuery(const QString& query);
    void setCollapsedPinned(bool collapsed);
    bool collapsedPinned() const { return m_collapsed; }
    // Reads the model's conversations, titles and search state again.
    void reload();
    // Recomputes the rows from the conversations already read (query, folding or hits changed).
    void relayout();

private:
    QString titleOf(const ConversationRecord& record) const;

    QPointer<AppModel> m_model;
    std::vector<ConversationRecord> m_conversations;
    QStringList m_titles;
    QStringList m_lowerTitles;
    QList<std::optional<QString>> m_lowerPreviews;
    std::optional<ConversationID> m_selfConversation;
    std::vector<Entry> m_entries;
    QString m_query;
    bool m_collapsed = false;
    int m_matching = 0;
};

} // namespace tessarin
