/*
 * Presents the model's messages as list rows. m_rows holds the ids last announced to the views; on
 * messagesChanged, follow compares them with the new ids and announces a refresh, an insertion at
 * one end or a reset. Contents are not copied: data reads them through recordAt from the AppModel
 * when asked, matching rows to records by index alone.
 */
#include "Tessarin/Model/MessageListModel.h"

#include "Tessarin/Model/AppModel.h"

#include <algorithm>

namespace tessarin {

MessageListModel::MessageListModel(AppModel& model, QObject* parent)
    : QAbstractListModel(parent)
    , m_model(&model)
{
    for (const MessageRecord& message : model.messages())
        m_rows.push_back(message.msgID);
    connect(&model, &AppModel::messagesChanged, this, &MessageListModel::follow);
    // The row losing the highlight must repaint as well as the one gaining it, so this one role is
    // refreshed on all rows.
    connect(&model, &AppModel::highlightedMessageChanged, this, [this] {
        if (!m_rows.empty())
            Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1), {HighlightedRole});
    });
}

void MessageListModel::follow()
{
    std::vector<MessageID> rows;
    for (const MessageRecord& message : m_model->messages())
        rows.push_back(message.msgID);
    const std::size_t before = m_rows.size();
    const std::size_t after = rows.size();
    const bool sameRows = rows == m_rows;
    const bool grewAtEnd = after > before && std::equal(m_rows.begin(), m_rows.end(), rows.begin());
    // Old ids b, c and new ids a, b, c: the last two match, so row 0 is inserted and rows 1 to 2
    // are refreshed. The size test comes first because it keeps the iterator inside the new list.
    const bool grewAtStart = after > before && std::equal(m_rows.begin(), m_rows.end(), rows.end() - long(before));
    if (sameRows) {
        // Equal ids do not mean equal records: a state or a recall may have changed.
        if (after > 0)
            Q_EMIT dataChanged(index(0), index(int(after) - 1));
    } else if (grewAtEnd) {
        beginInsertRows({}, int(before), int(after) - 1);
        // Swapped between begin and end, since rowCount must give the old size before and the new
        // one after.
        m_rows = std::move(rows);
        endInsertRows();
        if (before > 0)
            Q_EMIT dataChanged(index(0), index(int(before) - 1));
    } else if (grewAtStart) {
        beginInsertRows({}, 0, int(after - before) - 1);
        m_rows = std::move(rows);
        endInsertRows();
        if (before > 0)
            Q_EMIT dataChanged(index(int(after - before)), index(int(after) - 1));
    } else {
        // Reached when the window shrank, grew at both ends or moved elsewhere.
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
    }
}

int MessageListModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    return int(m_rows.size());
}

const MessageRecord* MessageListModel::recordAt(int row) const
{
    // The model's list can change before follow has run, so a row must exist in both lists.
    if (!m_model || row < 0 || std::size_t(row) >= m_model->messages().size() || std::size_t(row) >= m_rows.size())
        return nullptr;
    return &m_model->messages()[std::size_t(row)];
}

QVariant MessageListModel::data(const QModelIndex& index, int role) const
{
    const MessageRecord* message = recordAt(index.row());
    if (!message)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case BodyRole:
        return message->body.value_or(QString());
    case MessageIDRole:
        return message->msgID.hex();
    case KindRole:
        return message->kind;
    case OutgoingRole:
        return message->outgoing;
    case StateRole:
        return int(message->state);
    case SentAtRole:
        return message->sentAt;
    case SenderRole:
        return message->senderUserID.hex();
    case RecalledRole:
        return message->recalled;
    case HighlightedRole:
        return m_model->highlightedMessage() == message->msgID;
    default:
        return {};
    }
}

QHash<int, QByteArray> MessageListModel::roleNames() const
{
    return {{Qt::DisplayRole, "display"}, {MessageIDRole, "messageID"}, {BodyRole, "body"},
            {KindRole, "kind"},           {OutgoingRole, "outgoing"},   {StateRole, "state"},
            {SentAtRole, "sentAt"},       {SenderRole, "sender"},       {RecalledRole, "recalled"},
            {HighlightedRole, "highlighted"}};
}

} // namespace tessarin
