#pragma once

#include <QString>

namespace tessarin {

// How much space the account's local data takes.
struct SettingsStorageUsage {
    qint64 databaseBytes = 0;   // chat.db with its "-wal" and "-shm" companions
    qint64 attachmentBytes = 0; // the attachment vault
    qint64 otherBytes = 0;      // everything else in the data folder
    friend bool operator==(const SettingsStorageUsage&, const SettingsStorageUsage&) = default;

    // Walks the data folder (symbolic links are not followed); blocking, never throws.
    static SettingsStorageUsage measure(const QString& dataDirectory);
};

} // namespace tessarin
