/*
 * Holds the users and names of one chooser column and reports changes to its view as narrowly as
 * it can. m_rowOf maps a user to a row number, so a change to one user finds its row without a
 * search. Chosen state is not stored but read from the shared set at each call, so refresh() must
 * follow a change of that set.
 */
#include "Tessarin/Moments/Composer/MomentAudienceFriendRows.h"

#include <algorithm>

namespace tessarin {

MomentAudienceFriendRows::MomentAudienceFriendRows(const QSet<UserID>* chosen, bool checkable, QObject* parent)
    : QAbstractListModel(parent), m_chosen(chosen), m_checkable(checkable)
{
}

void MomentAudienceFriendRows::setRows(std::vector<Row> rows)
{
    // The four-iterator std::equal also compares lengths, so an added or dropped user counts as a
    // difference.
    const bool sameUsers = std::equal(rows.begin(), rows.end(), m_rows.begin(), m_rows.end(),
                                      [](const Row& a, const Row& b) { return a.user == b.user; });
    if (sameUsers) {
        // m_rowOf needs no rebuild, since each user keeps its row.
        m_rows = std::move(rows);
        if (!m_rows.empty())
            emit dataChanged(index(0), index(int(m_rows.size()) - 1));
        return;
    }
    beginResetModel();
    m_rows = std::move(rows);
    m_rowOf.clear();
    m_rowOf.reserve(qsizetype(m_rows.size()));
    reindex(0);
    // A hovered user who is still listed stays hovered across the reset.
    if (m_hovered && !m_rowOf.contains(*m_hovered))
        m_hovered.reset();
    endResetModel();
}

void MomentAudienceFriendRows::insertRowAt(int at, Row row)
{
    at = std::clamp(at, 0, int(m_rows.size()));
    beginInsertRows({}, at, at);
    m_rows.insert(m_rows.begin() + at, std::move(row));
    // The rows after the new one have moved down by one: inserting at 1 among three rows renumbers
    // 1 to 3.
    reindex(at);
    endInsertRows();
}

void MomentAudienceFriendRows::removeRowOf(const UserID& user)
{
    const int at = rowOf(user);
    if (at < 0)
        return;
    beginRemoveRows({}, at, at);
    m_rows.erase(m_rows.begin() + at);
    m_rowOf.remove(user);
    reindex(at);
    if (m_hovered == user)
        m_hovered.reset();
    endRemoveRows();
}

void MomentAudienceFriendRows::reindex(int from)
{
    for (int i = from; i < int(m_rows.size()); ++i)
        m_rowOf.insert(m_rows[size_t(i)].user, i);
}

void MomentAudienceFriendRows::refresh(const UserID& user)
{
    const int at = rowOf(user);
    if (at >= 0)
        emit dataChanged(index(at), index(at));
}

bool MomentAudienceFriendRows::isChosen(int index) const
{
    // Without a set nobody is chosen.
    return m_chosen && m_chosen->contains(row(index).user);
}

void MomentAudienceFriendRows::setHovered(std::optional<UserID> user)
{
    // A user without a row cannot be hovered; asking for one ends the old hover instead.
    if (user && rowOf(*user) < 0)
        user.reset();
    if (user == m_hovered)
        return;
    const std::optional<UserID> before = std::exchange(m_hovered, user);
    // At most two rows are repainted, the one left and the one entered.
    for (const std::optional<UserID>& changed : {before, user}) {
        if (changed)
            refresh(*changed);
    }
}

int MomentAudienceFriendRows::rowCount(const QModelIndex& parent) const
{
    // Zero under a valid parent, as a flat list has no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant MomentAudienceFriendRows::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return row(index.row()).name;
    case Qt::CheckStateRole:
        if (m_checkable)
            return isChosen(index.row()) ? Qt::Checked : Qt::Unchecked;
        return {};
    default:
        return {};
    }
}

Qt::ItemFlags MomentAudienceFriendRows::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return m_checkable ? Qt::ItemIsEnabled | Qt::ItemIsUserCheckable : Qt::ItemIsEnabled;
}

} // namespace tessarin
