#pragma once

#include "Tessarin/Design/ShapedLineCache.h"
#include "TessarinStorage/ChatStore/Records/ConversationRecord.h"

#include <QAbstractListModel>
#include <QStyledItemDelegate>

#include <vector>

namespace tessarin {

class ConversationAvatarSource;

// The forward sheet's recipient rows: one painted line per listed conversation with its tick,
// avatar, title and the outcome of its last send.
class ScreenshotForwardRows : public QAbstractListModel {
    Q_OBJECT
public:
    struct Row {
        ConversationRecord conversation;
        QString title;
        bool self = false;
        bool selected = false;
        bool sent = false;
        bool failed = false;
        // A sent row, or every row during a send run, cannot be tapped.
        bool enabled = true;
    };

    using QAbstractListModel::QAbstractListModel;

    void setRows(std::vector<Row> rows);
    const Row& row(int index) const { return m_rows[size_t(index)]; }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    std::vector<Row> m_rows;
};

class ScreenshotForwardRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int avatarSide = 34;
    static constexpr int rowHeight = 9 + avatarSide + 9;

    ScreenshotForwardRowDelegate(ConversationAvatarSource* avatars, QObject* parent);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    ConversationAvatarSource* m_avatars;
    // The names elided and shaped once for the paints: a name of a thousand emoji was elided
    // again at every paint of its row, a tenth of a second each.
    mutable ShapedLineCache m_titles;
};

} // namespace tessarin
