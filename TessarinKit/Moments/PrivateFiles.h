#pragma once

#include <QString>

#include <functional>

// Files of moments drafts and archives: private folders and streamed private copies.
namespace tessarin::PrivateFiles {

inline constexpr qint64 chunkSize = 1048576;

// Creates the folder and missing parents with mode 0700; throws BlobCodec::FileError.
void makeFolder(const QString& path);
// Creates `to` (mode 0600, must not exist) and copies `from` into it in 1 MiB chunks, calling
// `eachChunk` with the running count before each write (it may throw to stop the copy). Returns
// the bytes copied; throws BlobCodec::FileError. `created` tells whether `to` was created, so
// the caller can remove a partial copy.
qint64 copy(const QString& from, const QString& to, const std::function<void(qint64)>& eachChunk, bool& created);
// Standardised folder of a path; used to test that a file lies directly in a folder.
bool liesDirectlyIn(const QString& file, const QString& folder);

} // namespace tessarin::PrivateFiles
