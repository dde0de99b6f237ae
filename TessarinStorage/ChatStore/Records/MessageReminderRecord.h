#pragma once

#include <QString>

namespace tessarin {

// A message reminder the user set, kept until it is shown or the user signs out.
struct MessageReminderRecord {
    QString identifier;
    QString title;
    QString body;
    QString conversationID; // 32 lower-case hex characters
    qint64 dueAt = 0;       // milliseconds since 1970, the local minute it is due

    friend bool operator==(const MessageReminderRecord&, const MessageReminderRecord&) = default;
};

} // namespace tessarin
