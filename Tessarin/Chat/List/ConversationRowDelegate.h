#pragma once

#include "Tessarin/Design/ShapedLineCache.h"
#include "TessarinStorage/ChatStore/Records/ConversationRecord.h"

#include <QDateTime>
#include <QStyledItemDelegate>

#include <functional>
#include <optional>

class QAbstractItemView;

namespace tessarin {

class ConversationAvatarSource;

// Draws the rows of the conversation list: a conversation (avatar with its unread badge, title
// and time, then the draft or last message and the do-not-disturb mark), the fold row of the
// pinned section and the no-match line. The message hits are a widget of their own in their row.
class ConversationRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int rowHeight = 65;
    static constexpr int foldRowHeight = 42;

    enum class Badge { none, count, dot };
    // The unread badge and, for a count, its text ("99+" from 100 on).
    static Badge badge(qint64 unreadCount, bool muted);
    static QString badgeText(qint64 unreadCount);
    // The draft when one is present and not empty, else the last preview, else nothing.
    static QString previewText(const ConversationRecord& conversation);
    static bool showsDraftMarker(const ConversationRecord& conversation);

    using IsSelected = std::function<bool(const ConversationID&)>;
    ConversationRowDelegate(QAbstractItemView* view, ConversationAvatarSource* avatars, IsSelected isSelected,
                            QObject* parent = nullptr);

    // The clock the time labels are relative to; the current time unless set (tests, tour).
    void setNow(std::optional<QDateTime> now) { m_now = now; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Draws one conversation row into `rect` (also used off screen by benchmarks and tests).
    void paintConversation(QPainter& painter, const QRect& rect, const QWidget* widget,
                           const ConversationRecord& conversation, const QString& title, bool isSelf,
                           bool selected, const QString& query = {}) const;
    // The title over the matching conversations of a search; as tall as the message hits' title.
    static int matchesHeaderHeight();

private:
    void paintFoldRow(QPainter& painter, const QRect& rect, const QWidget* widget, bool collapsed) const;
    void paintNoMatch(QPainter& painter, const QRect& rect, const QWidget* widget) const;
    void paintMatchesHeader(QPainter& painter, const QRect& rect, const QWidget* widget) const;

    QAbstractItemView* m_view;
    ConversationAvatarSource* m_avatars;
    IsSelected m_isSelected;
    std::optional<QDateTime> m_now;
    // Titles and previews, elided and shaped once for the rows' repaints.
    mutable ShapedLineCache m_lines;
};

} // namespace tessarin
