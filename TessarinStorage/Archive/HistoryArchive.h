#pragma once

#include "TessarinStorage/Archive/HistoryArchiveError.h"
#include "TessarinStorage/Archive/HistoryArchiveFileError.h"
#include "TessarinStorage/Archive/HistoryArchiveProgress.h"
#include "TessarinStorage/Archive/HistoryScope.h"
#include "TessarinStorage/Archive/HistoryStats.h"

#include <QString>

#include <functional>
#include <stop_token>

namespace tessarin {
class ChatStore;
}

// The file in which a signed-in device hands its chat history to a newly linked device: one
// JSON header line, then one raw DEFLATE stream of JSON record lines.
namespace tessarin::HistoryArchive {

// The largest body an import inflates, a bound against compression bombs. The archive reaches
// the new device as one sealed file of at most 200 MiB, and record lines, full of random
// identifiers in Base64, hardly compress better than ten to one; a longer body is no export's.
constexpr qsizetype maximumBodySize = qsizetype(2) << 30;

// Like the store's operations these block their caller; run them off the main thread.

// Writes the archive to `path` in one atomic replace, readable by the owner only. All rows come
// from one snapshot. A stop request ends it with OperationCancelled before the next row, and no
// file is written then.
HistoryStats exportHistory(const ChatStore& store, const HistoryScope& scope, const QString& path,
                           const Progress& progress = {}, std::stop_token stop = {});

// Applies an archive in one write transaction: rows already present are kept, undecodable lines
// and constraint violations are counted as skipped, anything else (a stop request included)
// rolls everything back. The file is checked before the store is touched.
HistoryStats importHistory(const QString& path, ChatStore& store, const Progress& progress = {},
                           std::stop_token stop = {});

// The counts written in the archive's header, after the same checks the import makes.
HistoryStats readHeaderCounts(const QString& path);

} // namespace tessarin::HistoryArchive
