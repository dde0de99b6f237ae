/*
 * Turns the model's conversations, the query and the fold state into a flat list of rows for a
 * view. reload() copies the conversations and derives their titles and lower-cased search texts,
 * then relayout() lets the static entries() choose the rows and publishes them. A row holds only a
 * kind and an index into the copied conversations, so the copies, the title lists and the rows
 * must be kept in step. Changing the query or the fold state skips reload() and works on the
 * copies.
 */
#include "Tessarin/Chat/List/ConversationListRows.h"

#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Model/SearchModel.h"
#include "Tessarin/Model/StoredTitle.h"
#include "TessarinCore/Crypto/Conversation.h"

namespace tessarin {

bool ConversationListRows::matches(const QString& lowerTitle, const std::optional<QString>& lowerPreview,
                                   const QString& query)
{
    // An empty query is contained in every title, so it matches everything; a conversation without
    // a preview is judged by its title alone.
    const QString needle = query.toLower();
    return lowerTitle.contains(needle) || (lowerPreview && lowerPreview->contains(needle));
}

std::vector<ConversationListRows::Entry>
ConversationListRows::entries(const std::vector<ConversationRecord>& conversations, const QStringList& lowerTitles,
                              const QList<std::optional<QString>>& lowerPreviews, const QString& query,
                              bool collapsedPinned, bool messageHitsOrSearching)
{
    // lowerTitles and lowerPreviews must run parallel to conversations, since one index reads all
    // three. They are read only when there is a query.
    std::vector<Entry> rows;
    const int count = int(conversations.size());
    if (query.isEmpty()) {
        // With A pinned, B not and C pinned, the rows are A (0), C (2), the fold row and B (1);
        // folded, they are the fold row and B. The fold row appears whenever something is pinned,
        // as it is also the way to unfold.
        bool anyPinned = false;
        for (int i = 0; i < count; ++i) {
            if (!conversations[size_t(i)].pinned)
                continue;
            anyPinned = true;
            if (!collapsedPinned)
                rows.push_back({Kind::conversation, i});
        }
        if (anyPinned)
            rows.push_back({Kind::foldRow, -1});
        for (int i = 0; i < count; ++i) {
            if (!conversations[size_t(i)].pinned)
                rows.push_back({Kind::conversation, i});
        }
        return rows;
    }
    // Lowered once for the whole loop. Pinning and folding play no part in a search, so a folded
    // conversation can still be found.
    const QString needle = query.toLower();
    bool any = false;
    for (int i = 0; i < count; ++i) {
        const std::optional<QString>& preview = lowerPreviews[i];
        if (lowerTitles[i].contains(needle) || (preview && preview->contains(needle))) {
            // Named as the message hits below them are: a conversation above "聊天记录" read as one of them.
            if (!any)
                rows.push_back({Kind::matchesHeader, -1});
            rows.push_back({Kind::conversation, i});
            any = true;
        }
    }
    // The section for message hits gets its row on every search, even before there are hits; the
    // no-match line waits until no search is running.
    rows.push_back({Kind::searchResults, -1});
    if (!any && !messageHitsOrSearching)
        rows.push_back({Kind::noMatch, -1});
    return rows;
}

ConversationListRows::ConversationListRows(AppModel* model, QObject* parent) : QAbstractListModel(parent), m_model(model)
{
    reload();
}

int ConversationListRows::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant ConversationListRows::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_entries.size()))
        return {};
    const Entry& e = m_entries[size_t(index.row())];
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        switch (e.kind) {
        case Kind::conversation:
            // The do-not-disturb mark is only drawn; it is read out with the title.
            if (role == Qt::AccessibleTextRole && m_conversations[size_t(e.conversation)].muted)
                return tr("%1，已免打扰").arg(m_titles[e.conversation]);
            return m_titles[e.conversation];
        case Kind::foldRow:
            return m_collapsed ? tr("展开置顶聊天") : tr("折叠置顶聊天");
        case Kind::noMatch:
            return tr("没有匹配的会话或消息");
        case Kind::matchesHeader:
            return tr("会话");
        case Kind::searchResults:
            return {};
        }
    }
    return {};
}

int ConversationListRows::rowOf(const ConversationID& conversation) const
{
    // A pinned conversation has no row while folded, and neither has one the query leaves out, so
    // both give -1.
    for (size_t row = 0; row < m_entries.size(); ++row) {
        const Entry& e = m_entries[row];
        if (e.kind == Kind::conversation && m_conversations[size_t(e.conversation)].convID == conversation)
            return int(row);
    }
    return -1;
}

void ConversationListRows::setQuery(const QString& query)
{
    if (query == m_query)
        return;
    m_query = query;
    relayout();
}

void ConversationListRows::setCollapsedPinned(bool collapsed)
{
    if (collapsed == m_collapsed)
        return;
    m_collapsed = collapsed;
    relayout();
}

// Uses m_model unchecked and relies on m_selfConversation, so reload() calls it only with a model
// and after the own conversation is set.
QString ConversationListRows::titleOf(const ConversationRecord& record) const
{
    // The model's title rule, without its per-call search of the list and of the own id.
    if (m_selfConversation && record.convID == *m_selfConversation)
        return tr("文件传输助手");
    if (std::optional<QString> title = shownStoredTitle(record))
        return *title;
    if (record.peerUserID)
        return m_model->displayName(*record.peerUserID);
    return tr("会话");
}

void ConversationListRows::reload()
{
    m_conversations.clear();
    m_titles.clear();
    m_lowerTitles.clear();
    m_lowerPreviews.clear();
    m_selfConversation.reset();
    if (m_model) {
        if (const auto& identity = m_model->identity()) {
            try {
                // The conversation with oneself is the direct one whose two ends are the same
                // user. If no id can be formed, no conversation counts as one's own and the usual
                // titles apply.
                m_selfConversation = Conversation::directID(identity->userID, identity->userID);
            } catch (const std::exception&) {
                m_selfConversation.reset();
            }
        }
        m_conversations = m_model->conversations();
        m_titles.reserve(qsizetype(m_conversations.size()));
        m_lowerTitles.reserve(qsizetype(m_conversations.size()));
        m_lowerPreviews.reserve(qsizetype(m_conversations.size()));
        for (const ConversationRecord& record : m_conversations) {
            QString title = titleOf(record);
            // The lower-cased copy has to be made before the title is moved away.
            m_lowerTitles.append(title.toLower());
            m_titles.append(std::move(title));
            m_lowerPreviews.append(record.lastPreview ? std::optional<QString>(record.lastPreview->toLower())
                                                      : std::nullopt);
        }
    }
    relayout();
}

void ConversationListRows::relayout()
{
    bool hitsOrSearching = false;
    if (m_model) {
        const SearchModel& search = m_model->search();
        hitsOrSearching = !search.results().empty() || search.isSearching();
    }
    std::vector<Entry> rows = entries(m_conversations, m_lowerTitles, m_lowerPreviews, m_query, m_collapsed, hitsOrSearching);
    int matching = 0;
    for (const Entry& e : rows)
        matching += e.kind == Kind::conversation ? 1 : 0;
    // Folded conversations have no row but still count. With three pinned, folded conversations
    // and no others, the only row is the fold row, yet the count is 3 and the list is not taken
    // for empty.
    if (m_query.isEmpty())
        matching = int(m_conversations.size());
    m_matching = matching;
    // Equal rows can still hide new contents: a renamed conversation keeps its kind and index.
    // dataChanged refreshes the rows without a reset, which would make the view drop the widgets
    // set on them.
    if (rows == m_entries) {
        if (!m_entries.empty())
            emit dataChanged(index(0), index(int(m_entries.size()) - 1));
        return;
    }
    beginResetModel();
    m_entries = std::move(rows);
    endResetModel();
}

} // namespace tessarin
