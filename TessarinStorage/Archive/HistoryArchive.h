#pragma once

#include "TessarinStorage/Archive/HistoryArchiveError.h"
#include "TessarinStorage/Archive/HistoryArchiveFileError.h"
#include "TessarinStorage/Archive/HistoryScope.h"
#include "TessarinStorage/Archive/HistoryStats.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <stop_token>

namespace tessarin {
class ChatStore;
}

// The file in which a signed-in device hands its chat history to a newly linked device: one
// JSON header line, then one raw DEFLATE stream of JSON record lines.
namespace tessarin::HistoryArchive {

// Called once per line with the running number of lines handled, from inside the database work.
using Progress = std::function<void(qint64)>;

// Writes the archive to `path` in one atomic replace, owner-only. Rows are read in one snapshot.
// A stop request ends it with OperationCancelled before the next row; no file is then written.
QCoro::Task<HistoryStats> exportHistory(ChatStore& store, HistoryScope scope, QString path,
                                        Progress progress = {}, std::stop_token stop = {});

// Applies an archive in one write transaction: rows already present are kept, undecodable lines
// and constraint violations are counted as skipped, anything else rolls everything back.
QCoro::Task<HistoryStats> importHistory(QString path, ChatStore& store, Progress progress = {},
                                        std::stop_token stop = {});

// The counts written in the archive's header, after the same checks the import makes.
HistoryStats readHeaderCounts(const QString& path);

} // namespace tessarin::HistoryArchive
