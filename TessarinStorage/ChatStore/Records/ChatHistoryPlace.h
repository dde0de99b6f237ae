#pragma once

#include <QtGlobal>

namespace tessarin {

// Where a run of a conversation's messages lies in the whole: how many come before its first
// and after its last.
struct ChatHistoryPlace {
    qint64 older = 0;
    qint64 newer = 0;

    friend bool operator==(const ChatHistoryPlace&, const ChatHistoryPlace&) = default;
};

} // namespace tessarin
