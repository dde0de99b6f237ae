#pragma once

#include <QtGlobal>

namespace tessarin {

// Line counts of an archive: what an export wrote, or what an import inserted and skipped.
struct HistoryStats {
    qint64 messages = 0;
    qint64 conversations = 0;
    qint64 contacts = 0;
    qint64 groupOps = 0;
    qint64 attachments = 0;
    qint64 favorites = 0;
    qint64 skippedLines = 0;

    friend bool operator==(const HistoryStats&, const HistoryStats&) = default;
};

} // namespace tessarin
