#pragma once

#include "Tessarin/Chat/Conversation/ConversationTimeline.h"

#include <QHash>
#include <QString>

#include <functional>
#include <optional>

namespace tessarin {

// The sentences of the window's group notices, composed when a notice enters the window and
// again only when what they are written with (names, language) changes: a row built as it
// scrolls into view only reads its sentence.
class GroupNoticeLines {
public:
    using Compose = std::function<std::optional<QString>(const GroupNotice&)>;

    explicit GroupNoticeLines(Compose compose) : m_compose(std::move(compose)) {}

    // The window's nodes now: lines of notices that stayed are kept.
    void replace(const ConversationTimeline::Nodes& nodes);
    // Nodes that joined the window.
    void add(const ConversationTimeline::Nodes& nodes);
    // Every line again when `writing` (a digest of the names and language) changed.
    void setWriting(size_t writing);

    // Empty for a message that is not a readable notice, or with nobody signed in.
    QString line(const MessageID& message) const { return m_lines.value(message).text; }

private:
    struct Line {
        ConversationTimeline::Node node;
        QString text;
    };
    Line lineOf(const ConversationTimeline::Node& node) const;

    Compose m_compose;
    QHash<MessageID, Line> m_lines;
    std::optional<size_t> m_writing;
};

} // namespace tessarin
