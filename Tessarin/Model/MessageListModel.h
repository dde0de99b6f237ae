#pragma once

#include "TessarinCore/Identifiers/TypedID.h"

#include <QAbstractListModel>
#include <QPointer>

#include <vector>

namespace tessarin {

class AppModel;
struct MessageRecord;

// The open conversation's message window as rows, oldest first. A window that grew at one end
// is announced as inserted rows there, so a timeline keeps its scroll position.
class MessageListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        MessageIDRole = Qt::UserRole + 1, // 32 hexadecimal characters
        BodyRole,
        KindRole,
        OutgoingRole,
        StateRole, // MessageState as an integer
        SentAtRole,
        SenderRole, // the sender's user id, hexadecimal
        RecalledRole,
        HighlightedRole,
    };

    explicit MessageListModel(AppModel& model, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    const MessageRecord* recordAt(int row) const;

private:
    void follow();

    QPointer<AppModel> m_model;
    std::vector<MessageID> m_rows; // the ids the views were last told about
};

} // namespace tessarin
