/*
 * Creates private folders and copies files into them in chunks. draftCopy picks a fresh name, lets
 * copy do the streaming, and uses the `created` flag that copy sets to decide whether a failure
 * leaves a partial file to remove. The callbacks in DraftCopyErrors are expected to throw, as the
 * code after them relies on it.
 */
#include "TessarinKit/Moments/PrivateFiles.h"

#include "TessarinCore/Crypto/BlobCodec.h"
#include "TessarinKit/Moments/MomentImageImport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tessarin::PrivateFiles {

namespace {

QString errnoText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

void makeFolder(const QString& path)
{
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QStringList parts = absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString current;
    // Walks down from the root: "/a/b" tries "/a", then "/a/b". Folders that exist already keep
    // their mode.
    for (const QString& part : parts) {
        current += QLatin1Char('/') + part;
        const QByteArray native = QFile::encodeName(current);
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
            throw BlobCodec::FileError(current, errnoText());
    }
    // EEXIST is also reported for a plain file or a link, so the last component is checked here.
    // isDir() follows links, hence the separate link test.
    if (!QFileInfo(absolute).isDir() || QFileInfo(absolute).isSymLink())
        throw BlobCodec::FileError(absolute, QStringLiteral("not a folder"));
}

qint64 copy(const QString& from, const QString& to, const std::function<void(qint64)>& eachChunk, bool& created)
{
    // Cleared before anything can fail, so a source that does not open leaves the flag false.
    created = false;
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        throw BlobCodec::FileError(from, source.errorString());
    const QByteArray native = QFile::encodeName(to);
    // O_EXCL makes an existing destination an error instead of overwriting it, and the mode is
    // private from the moment the file appears.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        throw BlobCodec::FileError(to, errnoText());
    created = true;
    QFile destination;
    // Once open succeeds, QFile owns the descriptor and closes it on every way out; until then it
    // must be closed by hand.
    if (!destination.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw BlobCodec::FileError(to, destination.errorString());
    }
    qint64 total = 0;
    QByteArray chunk;
    for (;;) {
        chunk = source.read(chunkSize);
        // An empty read means either the end of the file or an error, and only error() tells them
        // apart.
        if (chunk.isEmpty()) {
            if (source.error() != QFileDevice::NoError)
                throw BlobCodec::FileError(from, source.errorString());
            break;
        }
        total += chunk.size();
        if (eachChunk)
            eachChunk(total);
        if (destination.write(chunk) != chunk.size())
            throw BlobCodec::FileError(to, destination.errorString());
    }
    // QFile buffers writes, so a full disk may show only here; the count must not be returned
    // before that.
    if (!destination.flush())
        throw BlobCodec::FileError(to, destination.errorString());
    return total;
}

QString draftCopy(const QString& file, const QString& folder, const QString& fallbackExtension, qint64 limit,
                  const DraftCopyErrors& errors, const std::function<void()>& eachChunk)
{
    const QFileInfo info(file);
    if (!info.exists() || !info.isFile())
        errors.notAFile();
    const QString destination =
        QDir(folder).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + QLatin1Char('.')
                              + MomentImageImport::usableExtension(file).value_or(fallbackExtension));
    {
        // Opened once in advance so that an unreadable source is reported as such. Inside the try
        // below, a FileError with `created` still false is taken for a destination that could not
        // be made.
        QFile source(file);
        if (!source.open(QIODevice::ReadOnly))
            throw BlobCodec::FileError(file, source.errorString());
    }
    bool created = false;
    try {
        const qint64 copied = copy(file, destination, [&](qint64 total) {
            if (eachChunk)
                eachChunk();
            // Checked before the chunk is written, so no more than `limit` bytes reach the draft:
            // with a limit of 1500000, the first 1048576 bytes pass and the next chunk throws.
            if (total > limit)
                throw BlobCodec::CodecError::tooLarge(total);
        }, created);
        if (copied < 1)
            errors.empty();
    } catch (const BlobCodec::FileError&) {
        // cannotCreate must throw: falling through would remove a destination that this call did
        // not create.
        if (!created)
            errors.cannotCreate();
        QFile::remove(destination);
        throw;
    } catch (...) {
        if (created)
            QFile::remove(destination);
        throw;
    }
    return destination;
}

bool liesDirectlyIn(const QString& file, const QString& folder)
{
    // Compares cleaned absolute paths as text without resolving links. "/d/x/../f" lies directly
    // in "/d", but "/d/x/f" does not.
    const QString parent = QFileInfo(QDir::cleanPath(QFileInfo(file).absoluteFilePath())).path();
    return parent == QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
}

} // namespace tessarin::PrivateFiles
