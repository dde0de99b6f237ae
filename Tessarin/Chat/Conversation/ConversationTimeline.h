#pragma once

#include "Tessarin/Chat/Conversation/ChatTimelineEntry.h"
#include "Tessarin/Chat/Timeline/NativeChatTimeline.h"

#include <QUuid>

#include <functional>
#include <optional>
#include <vector>

namespace tessarin {

// A scroll command of the conversation page, performed once per token: centre an entry, or go
// to the bottom.
struct ChatTimelineScrollRequest {
    QUuid token = QUuid::createUuid();
    std::optional<ChatTimelineEntry::ID> item; // none: the bottom
    bool animated = false;
};

// The timeline over the conversation's entries: keeps the page's inputs and hands them to the
// timeline as one set whenever one of them changes.
class ConversationTimeline : public NativeChatTimeline {
    Q_OBJECT
public:
    using RowBuilder = std::function<QWidget*(const ChatTimelineEntry& entry)>;

    explicit ConversationTimeline(QWidget* parent = nullptr);

    void setRowBuilder(RowBuilder builder);
    void setItems(std::vector<ChatTimelineEntry> items);
    void setContentRevision(size_t revision);
    void setMaximumRowWidth(double width);
    void setScrollRequest(const std::optional<ChatTimelineScrollRequest>& request);
    void setFollowsTail(bool follows);

    const std::vector<ChatTimelineEntry>& items() const { return *m_entries; }
    QWidget* rowWidget(const ChatTimelineEntry::ID& id) const;
    bool isNearBottom() const;

    static QString itemID(const ChatTimelineEntry::ID& id);

signals:
    // After a scroll by the user: whether it ended near the bottom.
    void userScrolled(bool nearBottom);
    // First visible entry and one past the last; only when it changed and not empty.
    void visibleRangeChanged(int lower, int upper);

private:
    void push();

    TimelineInputs m_inputs;
    std::shared_ptr<const std::vector<ChatTimelineEntry>> m_entries;
    RowBuilder m_rowBuilder;
};

} // namespace tessarin
