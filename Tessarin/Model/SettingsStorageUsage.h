#pragma once

#include <QString>

namespace tessarin {

// How much space the account's local data takes.
struct SettingsStorageUsage {
    qint64 databaseBytes = 0;   // files named "chat.db…" outside the vault: the database, its journals, copies
    qint64 attachmentBytes = 0; // everything in the attachment vault, whatever its name
    qint64 otherBytes = 0;      // every other regular file in the data folder
    friend bool operator==(const SettingsStorageUsage&, const SettingsStorageUsage&) = default;

    // Walks the data folder counting logical sizes of regular files, hidden ones included;
    // symbolic links add nothing and are not followed. Blocking, never throws; a missing folder
    // measures zero.
    static SettingsStorageUsage measure(const QString& dataDirectory);
};

} // namespace tessarin
