#pragma once

#include <QAbstractListModel>
#include <QPointer>

namespace tessarin {

class AppModel;
struct ConversationRecord;

// The model's conversation list as rows for list views, in the store's order.
class ConversationListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        ConversationIDRole = Qt::UserRole + 1, // 32 hexadecimal characters
        TitleRole,
        PreviewRole,
        DraftRole,
        UnreadCountRole,
        PinnedRole,
        MutedRole,
        LastActivityRole, // milliseconds since 1970
        IsGroupRole,
    };

    explicit ConversationListModel(AppModel& model, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    const ConversationRecord* recordAt(int row) const;

private:
    QPointer<AppModel> m_model;
};

} // namespace tessarin
