#include "TessarinStorage/Archive/HistoryArchive.h"

#include "TessarinStorage/Archive/ArchiveHeader.h"

#include <QFile>

namespace tessarin::HistoryArchive {

namespace {
void openForReading(QFile& file)
{
    if (!file.open(QIODevice::ReadOnly))
        throw FileError(file.fileName(), file.errorString());
}
} // namespace

HistoryStats readHeaderCounts(const QString& path)
{
    QFile file(path);
    openForReading(file);
    return ArchiveHeader::read(file);
}

} // namespace tessarin::HistoryArchive
