// Importing a chat-history archive received from another device. With the first byte even the
// rest is the file as it is; with it odd, the part after the header line is compressed first,
// so the fuzzer also reaches the record lines behind the DEFLATE layer.
#include "TessarinStorage/Archive/HistoryArchive.h"
#include "TessarinStorage/Archive/HistoryArchiveError.h"
#include "TessarinStorage/Archive/RawDeflate.h"
#include "TessarinStorage/ChatStore/ChatStore.h"
#include "fuzz/FuzzDecode.h"

#include <QFile>
#include <QTemporaryDir>

using namespace tessarin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::unique_ptr<ChatStore> store = ChatStore::makeTemporary();
    static QTemporaryDir folder;
    static const QString path = folder.filePath(QStringLiteral("history.archive"));
    if (size == 0)
        return 0;

    QByteArray file = fuzz::bytesOf(data + 1, size - 1);
    if (data[0] & 1) {
        const qsizetype lineEnd = file.indexOf('\n');
        if (lineEnd < 0)
            return 0;
        file = file.left(lineEnd + 1) + RawDeflate::compress(file.mid(lineEnd + 1));
    }
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(file) != file.size())
        std::abort();
    out.close();

    fuzz::decodeRejectingOnlyWith<HistoryArchive::ArchiveError, RawDeflate::Error>(
        [&] { HistoryArchive::importHistory(path, *store); });
    return 0;
}
