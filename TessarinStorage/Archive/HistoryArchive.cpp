/*
 * Exports chat history to one archive file and imports it again, joining the header, the
 * compressor and the store. exportHistory has the store fill a body in memory, whose counts go
 * into the header, and then writes header and compressed body together. importHistory goes the
 * other way: header, inflated body, store.
 */
#include "TessarinStorage/Archive/HistoryArchive.h"

#include "TessarinStorage/Archive/ArchiveHeader.h"
#include "TessarinStorage/Archive/RawDeflate.h"
#include "TessarinStorage/ChatStore/ChatStore.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace tessarin::HistoryArchive {

namespace {
constexpr double millisecondsPerDay = 86'400'000.0;

void openForReading(QFile& file)
{
    if (!file.open(QIODevice::ReadOnly))
        throw FileError(file.fileName(), file.errorString());
}

// The oldest sentAt an export includes.
qint64 cutOff(const HistoryScope& scope, qint64 now)
{
    if (!scope.days)
        return std::numeric_limits<qint64>::min();
    // With now at 1700000000000 and 30 days, 2592000000 ms are taken off and the bound is
    // 1697408000000.
    const double bound = std::trunc(double(now) - double(*scope.days) * millisecondsPerDay);
    // Compared as doubles first, because converting a double outside the qint64 range is
    // undefined.
    if (bound <= double(std::numeric_limits<qint64>::min()))
        return std::numeric_limits<qint64>::min();
    return qint64(bound);
}

// Replaces `path` as a whole or not at all. The archive holds the chat history in the clear, so
// it is owner-only from its first byte; a failed write leaves no temporary file behind.
void writeAtomically(const QString& path, const QByteArray& header, const QByteArray& body)
{
    const QFileInfo target(path);
    // Placed in the target's own folder because rename cannot cross file systems.
    QTemporaryFile temporary(target.absolutePath() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".XXXXXX"));
    if (!temporary.open())
        throw FileError(path, temporary.errorString());
    temporary.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // The flush brings out errors of buffered writes before the old file is replaced.
    if (temporary.write(header) != header.size() || temporary.write(body) != body.size() || !temporary.flush())
        throw FileError(path, temporary.errorString());
    temporary.close();
    // POSIX rename replaces an existing target in one step, whereas QFile::rename refuses one.
    if (std::rename(QFile::encodeName(temporary.fileName()).constData(), QFile::encodeName(path).constData()) != 0)
        throw FileError(path, QString::fromLocal8Bit(std::strerror(errno)));
    // Until here a throw lets the destructor delete the temporary file; now its name is gone.
    temporary.setAutoRemove(false);
}
} // namespace

HistoryStats exportHistory(const ChatStore& store, const HistoryScope& scope, const QString& path,
                           const Progress& progress, std::stop_token stop)
{
    // One clock reading serves both the cut-off and the header's export time.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (scope.days && *scope.days < 0)
        throw ArchiveError::invalidScope();
    QByteArray body;
    const HistoryStats counts = store.writeArchiveBody(cutOff(scope, now), scope.includeFavorites, body, progress, stop);
    writeAtomically(path, ArchiveHeader::encode(counts, now), RawDeflate::compress(body));
    return counts;
}

HistoryStats importHistory(const QString& path, ChatStore& store, const Progress& progress, std::stop_token stop)
{
    QFile file(path);
    openForReading(file);
    // The counts are dropped; the call checks the header and moves the file to the body.
    ArchiveHeader::read(file);
    const QByteArray compressed = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw FileError(path, file.errorString());
    file.close();
    // Inflating finishes before the store is called, so a damaged or oversized body changes
    // nothing there.
    return store.applyArchiveBody(RawDeflate::decompress(compressed, maximumBodySize), progress, stop);
}

HistoryStats readHeaderCounts(const QString& path)
{
    QFile file(path);
    openForReading(file);
    return ArchiveHeader::read(file);
}

} // namespace tessarin::HistoryArchive
