/*
 * Shows the app model's conversations as a flat list for Qt views. It keeps no rows of its own:
 * each count and value is read from the model when a view asks. A change signal therefore only has
 * to reset the list, after which views read everything again.
 */
#include "Tessarin/Model/ConversationListModel.h"

#include "Tessarin/Model/AppModel.h"

namespace tessarin {

ConversationListModel::ConversationListModel(AppModel& model, QObject* parent)
    : QAbstractListModel(parent)
    , m_model(&model)
{
    // Titles follow the contacts, so both lists rebuild the rows.
    const auto reset = [this] {
        // A full reset makes views drop their indexes, so a row number kept from before may mean
        // another conversation.
        beginResetModel();
        endResetModel();
    };
    connect(&model, &AppModel::conversationsChanged, this, reset);
    connect(&model, &AppModel::contactsChanged, this, reset);
    connect(&model, &AppModel::identityChanged, this, reset);
}

// A valid parent asks for children, which a flat list does not have. The QPointer is null once the
// app model is gone, and the list is then empty.
int ConversationListModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() || !m_model)
        return 0;
    return int(m_model->conversations().size());
}

// The pointer leads into the model's own list, so use it at once and do not keep it across a
// change. With three conversations, rows 0 to 2 give a record; -1 and 3 give null.
const ConversationRecord* ConversationListModel::recordAt(int row) const
{
    if (!m_model || row < 0 || row >= rowCount())
        return nullptr;
    return &m_model->conversations()[std::size_t(row)];
}

QVariant ConversationListModel::data(const QModelIndex& index, int role) const
{
    const ConversationRecord* record = recordAt(index.row());
    if (!record)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case TitleRole:
        // Asked from the model, since a title can depend on contacts and is not read from the
        // record.
        return m_model->conversationTitle(record->convID);
    case ConversationIDRole:
        return record->convID.hex();
    case PreviewRole:
        return record->lastPreview.value_or(QString());
    case DraftRole:
        return record->draft.value_or(QString());
    case UnreadCountRole:
        return record->unreadCount;
    case PinnedRole:
        return record->pinned;
    case MutedRole:
        return record->muted;
    case LastActivityRole:
        return record->lastActivityAt;
    case IsGroupRole:
        return record->kind == ConversationKind::group;
    default:
        return {};
    }
}

QHash<int, QByteArray> ConversationListModel::roleNames() const
{
    return {{Qt::DisplayRole, "display"},       {ConversationIDRole, "conversationID"}, {TitleRole, "title"},
            {PreviewRole, "preview"},           {DraftRole, "draft"},                   {UnreadCountRole, "unreadCount"},
            {PinnedRole, "pinned"},             {MutedRole, "muted"},                   {LastActivityRole, "lastActivity"},
            {IsGroupRole, "isGroup"}};
}

} // namespace tessarin
