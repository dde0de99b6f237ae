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
// What a draft copy reports instead of a file error of its own.
struct DraftCopyErrors {
    std::function<void()> notAFile;     // the source is missing or not a regular file
    std::function<void()> cannotCreate; // the destination cannot be created
    std::function<void()> empty;        // the source holds no byte
};
// Copies a picked file byte for byte into `folder` under a fresh UUID name with the source's
// usable extension (else `fallbackExtension`); more than `limit` bytes throw
// BlobCodec::CodecError::tooLarge. A failed copy leaves nothing behind.
QString draftCopy(const QString& file, const QString& folder, const QString& fallbackExtension, qint64 limit,
                  const DraftCopyErrors& errors, const std::function<void()>& eachChunk = {});
// Standardised folder of a path; used to test that a file lies directly in a folder.
bool liesDirectlyIn(const QString& file, const QString& folder);

} // namespace tessarin::PrivateFiles
