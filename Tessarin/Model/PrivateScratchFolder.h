#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace tessarin {

// Scratch files of one purpose live in folders of their own inside a private root (0700, owned
// by the user, not a symbolic link) under $XDG_RUNTIME_DIR or the cache folder, never in the
// shared temporary directory. Each piece of work gets a new folder named prefix + a UUID.
namespace PrivateScratchFolder {

// $XDG_RUNTIME_DIR (else the cache folder) / "tessarin<instance>-<purpose>".
QString root(const QString& purpose);
// Creates the root when missing; false when it is not a private folder of this user.
bool prepareRoot(const QString& root);
// A real folder, not a link, owned by this user.
bool isOwnedRealFolder(const QString& path);
// A new folder `prefix` + upper-case UUID directly in `root`, mode 0700; none when the root is
// not private or the folder cannot be made.
std::optional<QString> makeFolder(const QString& root, const QString& prefix);
// The folder holding `file` when it is a real folder of this user named with `prefix` directly in
// `root` (both sides compared as canonical paths).
std::optional<QString> folderOf(const QUrl& file, const QString& root, const QString& prefix);
// Deletes that folder; anything else is left.
void removeFolderOf(const QUrl& file, const QString& root, const QString& prefix);
// Removes every folder named with `prefix` that an earlier run left in `root`.
void sweep(const QString& root, const QString& prefix);

} // namespace PrivateScratchFolder
} // namespace tessarin
