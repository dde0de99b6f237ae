#pragma once

#include "TessarinStorage/Archive/HistoryStats.h"

#include <QByteArray>

class QIODevice;

namespace tessarin::ArchiveHeader {

// Longest header, in bytes before its line feed.
constexpr qsizetype maximumLength = 65535;

// The header line of an archive, line feed included.
QByteArray encode(const HistoryStats& counts, qint64 exportedAt);

// Reads the header from the start of `device` one byte at a time, leaving the device just after
// its line feed, checks it and returns its counts. Throws HistoryArchive::ArchiveError, or
// HistoryArchive::FileError when the device cannot be read.
HistoryStats read(QIODevice& device);

} // namespace tessarin::ArchiveHeader
