#pragma once

#include "TessarinCore/Identifiers/TypedID.h"

#include <QAbstractListModel>
#include <QHash>
#include <QSet>

#include <optional>
#include <vector>

namespace tessarin {

// The rows of one column of the friend chooser: a contact's id and shown name, whether it is
// chosen and whether the pointer is over it. The chosen set belongs to the sheet; the rows only
// read it.
class MomentAudienceFriendRows : public QAbstractListModel {
    Q_OBJECT
public:
    struct Row {
        UserID user;
        QString name;
    };

    // `checkable` rows carry their chosen state as a check state, for assistive technology.
    MomentAudienceFriendRows(const QSet<UserID>* chosen, bool checkable, QObject* parent = nullptr);

    // Rows of the same users in the same order only repaint: the list stays scrolled where it was.
    void setRows(std::vector<Row> rows);
    void insertRowAt(int at, Row row);
    void removeRowOf(const UserID& user);
    // Repaints the user's row after its chosen state changed.
    void refresh(const UserID& user);

    const Row& row(int index) const { return m_rows[size_t(index)]; }
    const std::vector<Row>& rows() const { return m_rows; }
    // The row of a user, or -1 while it is not listed.
    int rowOf(const UserID& user) const { return m_rowOf.value(user, -1); }
    bool isChosen(int index) const;

    std::optional<UserID> hovered() const { return m_hovered; }
    void setHovered(std::optional<UserID> user);
    bool isHovered(int index) const { return m_hovered && row(index).user == *m_hovered; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    void reindex(int from);

    const QSet<UserID>* m_chosen;
    bool m_checkable;
    std::vector<Row> m_rows;
    QHash<UserID, int> m_rowOf;
    std::optional<UserID> m_hovered;
};

} // namespace tessarin
