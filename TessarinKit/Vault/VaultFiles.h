#pragma once

// Small file-system helpers of the attachment vault. They never follow a symbolic link: a
// link is looked at, or removed, as itself.

#include <QString>

#include <optional>

namespace tessarin::vaultfiles {

struct ItemInfo {
    bool isSymLink = false;
    bool isDirectory = false;
    bool isRegularFile = false;
    qint64 size = 0;
    qint64 modifiedMillis = 0;
};

// Nothing when the item does not exist; throws AttachmentVault::VaultError for other failures.
std::optional<ItemInfo> inspect(const QString& path);
bool exists(const QString& path);
bool isSymLink(const QString& path);
// Removes a file, a link or a folder with its contents; returns false on failure.
bool removeItem(const QString& path);
void makePrivateFile(const QString& path);
// Names in a folder, without "." and ".."; throws when the folder cannot be read.
QStringList listFolder(const QString& path);

} // namespace tessarin::vaultfiles
