#pragma once

// Stand-in for the chat timeline component: a plain scroll area with one widget per entry.
// The real table-based timeline replaces this file and keeps its interface.

#include "Tessarin/Chat/Conversation/ChatTimelineEntry.h"

#include <QHash>
#include <QScrollArea>
#include <QUuid>

#include <functional>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace tessarin {

// A scroll command, performed once per token: centre an entry, or go to the bottom.
struct StandInScrollRequest {
    QUuid token = QUuid::createUuid();
    std::optional<ChatTimelineEntry::ID> item; // none: the bottom
    bool animated = false;
};

class StandInChatTimeline : public QScrollArea {
    Q_OBJECT
public:
    using RowBuilder = std::function<QWidget*(const ChatTimelineEntry& entry)>;

    explicit StandInChatTimeline(QWidget* parent = nullptr);

    void setRowBuilder(RowBuilder builder) { m_rowBuilder = std::move(builder); }
    // Rows whose revision changed are built again; the rest stay.
    void setItems(std::vector<ChatTimelineEntry> items);
    // Every row is built again when the content revision changes.
    void setContentRevision(size_t revision);
    void setMaximumRowWidth(double width);
    void setScrollRequest(const std::optional<StandInScrollRequest>& request);
    void setFollowsTail(bool follows);

    const std::vector<ChatTimelineEntry>& items() const { return m_items; }
    QWidget* rowWidget(const ChatTimelineEntry::ID& id) const;
    bool isNearBottom() const;

signals:
    // After a scroll by the user: whether it ended near the bottom.
    void userScrolled(bool nearBottom);
    // First visible entry and one past the last; only when it changed and not empty.
    void visibleRangeChanged(int lower, int upper);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Row {
        QWidget* holder = nullptr;
        ChatTimelineEntry::Revision revision;
    };
    QWidget* makeHolder(const ChatTimelineEntry& entry);
    void rebuildAll();
    void applyMaximumWidth(QWidget* content) const;
    void discard(QWidget* holder);
    void applyScrollRequest();
    void reportVisibleRange();
    void keepTail();

    RowBuilder m_rowBuilder;
    QWidget* m_content;
    QVBoxLayout* m_layout;
    std::vector<ChatTimelineEntry> m_items;
    QHash<ChatTimelineEntry::ID, Row> m_rows;
    size_t m_contentRevision = 0;
    double m_maximumRowWidth = 552;
    std::optional<StandInScrollRequest> m_request;
    QUuid m_performedToken;
    bool m_followsTail = false;
    bool m_userAction = false;
    bool m_updating = false;
    std::optional<std::pair<int, int>> m_lastRange;
};

} // namespace tessarin
