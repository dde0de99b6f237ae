/*
 * Keeps copies of a moment's media in one folder per favourite, described by a JSON manifest.
 * save() fills the folder and writes the manifest after the media; archive() then inserts the
 * database record on a pool thread and removes the folder if that fails. loadSnapshot() and
 * fileURL() lead back to the saved files. Manifest paths become folders through folderOf(), which
 * accepts only the shape owner/favourite/snapshot.json.
 */
#include "TessarinKit/Moments/MomentFavoriteArchive.h"

#include "TessarinCore/Connection/EventLoopTurn.h"
#include "TessarinCore/Connection/OperationCancelled.h"
#include "TessarinCore/Crypto/BlobCodec.h"
#include "TessarinKit/Moments/BackgroundWork.h"
#include "TessarinKit/Moments/MomentImageImport.h"
#include "TessarinKit/Moments/PrivateFiles.h"
#include "TessarinStorage/ChatStore/ChatStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace tessarin {

namespace {

const QString manifestName = QStringLiteral("snapshot.json");

// An empty function means the work cannot be cancelled. Cancelling is an exception, so it unwinds
// through the same cleanup as a failure.
void checkCancelled(const std::function<bool()>& cancelled)
{
    if (cancelled && cancelled())
        throw OperationCancelled();
}

// The name comes from the position, not from the source, so two sources with the same file name
// cannot collide: item 0 with a usable jpg extension becomes 0-media.jpg and its poster
// 0-poster.jpg.
QString storedName(qsizetype index, const char* role, const QString& source)
{
    const QString name = QString::number(index) + QLatin1Char('-') + QLatin1String(role);
    const std::optional<QString> extension = MomentImageImport::usableExtension(source);
    return extension ? name + QLatin1Char('.') + *extension : name;
}

// Copies one regular, non-empty file into the saved moment's folder; returns its size.
qint64 copyMedium(const QString& source, const QString& destination, const std::function<bool()>& cancelled)
{
    using Error = MomentFavoriteArchive::ArchiveError;
    const QFileInfo info(source);
    if (!info.exists() || !info.isFile() || info.size() < 1)
        throw Error(Error::Kind::missingMedia);
    const qint64 expected = info.size();
    bool created = false;
    qint64 copied = 0;
    try {
        // The callback tests the total it is handed rather than the size read earlier, so a source
        // that grows during the copy still meets the limit.
        copied = PrivateFiles::copy(source, destination, [&cancelled](qint64 total) {
            checkCancelled(cancelled);
            if (total > BlobCodec::maxSize)
                throw BlobCodec::CodecError::tooLarge(total);
        }, created);
    } catch (const BlobCodec::FileError&) {
        // While `created` is false, the failure is reported as media that is not ready; once it is
        // set, the file error passes on unchanged.
        if (!created)
            throw Error(Error::Kind::missingMedia);
        throw;
    }
    // A source whose length changed during the copy counts as not ready, so a partial medium does
    // not enter a manifest.
    if (copied != expected)
        throw Error(Error::Kind::missingMedia);
    return copied;
}

} // namespace

// m_what is built from description(), which reads m_kind, so m_kind must be declared before m_what
// in the class.
MomentFavoriteArchive::ArchiveError::ArchiveError(Kind kind)
    : m_kind(kind)
    , m_what(description().toStdString())
{
}

QString MomentFavoriteArchive::ArchiveError::description() const
{
    switch (m_kind) {
    case Kind::invalidPath:
        return QCoreApplication::translate("MomentFavoriteArchive", "收藏文件路径无效");
    case Kind::missingMedia:
        return QCoreApplication::translate("MomentFavoriteArchive", "收藏媒体尚未就绪");
    case Kind::unsupportedVersion:
        return QCoreApplication::translate("MomentFavoriteArchive", "无法读取这个版本的收藏");
    case Kind::alreadyExists:
        return QCoreApplication::translate("MomentFavoriteArchive", "收藏目录已存在");
    }
    return {};
}

QString MomentFavoriteArchive::folderOf(const QString& manifestPath) const
{
    // This split keeps empty parts: a slash in front of owner/favourite/snapshot.json makes four
    // pieces, and the path is refused.
    const QStringList pieces = manifestPath.split(QLatin1Char('/'));
    bool valid = pieces.size() == 3 && pieces[2] == manifestName;
    if (valid) {
        try {
            // The parsed ids are discarded; the calls are there to throw on a piece that is no id,
            // which is then reported as invalidPath.
            UserID::fromHex(pieces[0]);
            SyncItemID::fromHex(pieces[1]);
        } catch (const std::exception&) {
            valid = false;
        }
    }
    if (!valid)
        throw ArchiveError(ArchiveError::Kind::invalidPath);
    return QDir(m_root).filePath(pieces[0] + QLatin1Char('/') + pieces[1]);
}

MomentFavoriteArchive::Saved MomentFavoriteArchive::save(const SyncItemID& favID, const UserID& owner,
                                                        const QString& authorName, qint64 createdAt,
                                                        const std::optional<QString>& text,
                                                        const std::optional<MomentFavoriteSnapshot::Link>& link,
                                                        const QList<SourceMedia>& media,
                                                        const std::function<bool()>& cancelled) const
{
    const QString manifestPath = owner.hex() + QLatin1Char('/') + favID.hex() + QLatin1Char('/') + manifestName;
    const QString folder = folderOf(manifestPath);
    // exists() follows links and is false for a dangling one, hence the second test. The refusal
    // must stay outside the try block, whose handler would delete the folder that was already
    // there.
    if (QFileInfo(folder).exists() || QFileInfo(folder).isSymLink())
        throw ArchiveError(ArchiveError::Kind::alreadyExists);
    PrivateFiles::makeFolder(folder);
    try {
        qint64 total = 0;
        QList<MomentFavoriteSnapshot::Media> entries;
        for (qsizetype i = 0; i < media.size(); ++i) {
            checkCancelled(cancelled);
            const SourceMedia& item = media[i];
            const QString mediaName = storedName(i, "media", item.url);
            total += copyMedium(item.url, QDir(folder).filePath(mediaName), cancelled);
            std::optional<QString> posterName;
            if (item.posterURL) {
                posterName = storedName(i, "poster", *item.posterURL);
                total += copyMedium(*item.posterURL, QDir(folder).filePath(*posterName), cancelled);
            }
            entries.append(MomentFavoriteSnapshot::Media(item.kind, mediaName, posterName, item.name, item.width,
                                                         item.height));
        }
        // A link with another scheme is dropped without an error, and the rest of the moment is
        // still saved.
        std::optional<MomentFavoriteSnapshot::Link> kept;
        if (link) {
            const QString scheme = link->url.scheme().toLower();
            if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
                kept = link;
        }
        const MomentFavoriteSnapshot snapshot(authorName, createdAt, text.value_or(QString()), kept, entries);
        checkCancelled(cancelled);
        // QSaveFile writes to a temporary file and renames it on commit, so a manifest under its
        // final name is complete.
        QSaveFile manifest(QDir(folder).filePath(manifestName));
        if (!manifest.open(QIODevice::WriteOnly) || manifest.write(snapshot.toJson()) < 0 || !manifest.commit())
            throw BlobCodec::FileError(manifest.fileName(), manifest.errorString());
        // Private like the copies; a new saved file otherwise gets the umask's permissions.
        if (!QFile::setPermissions(manifest.fileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            throw BlobCodec::FileError(manifest.fileName(), QStringLiteral("cannot make the manifest private"));
        return Saved{manifestPath, snapshot, total};
    } catch (...) {
        // Any failure, cancellation included, takes the whole folder away, so a later save of the
        // same favourite is not stopped by alreadyExists.
        QDir(folder).removeRecursively();
        throw;
    }
}

// `saved` and `record` are taken by value so that the coroutine owns them across its suspensions;
// `store` is only referenced and must outlive the insert.
QCoro::Task<void> MomentFavoriteArchive::archive(Saved saved, FavoriteRecord record, ChatStore& store) const
{
    co_await nextEventLoopTurn();
    std::exception_ptr failure;
    try {
        const QStringList pieces = saved.manifestPath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        // The record must point at this very save. A mismatch throws inside the try, so it also
        // ends with the saved folder being removed.
        if (record.kind != FavoriteKind::moment || record.localPath != saved.manifestPath || pieces.size() < 2
            || pieces[1] != record.favID.hex())
            throw ArchiveError(ArchiveError::Kind::invalidPath);
        QFuture<void> inserting = runInBackground([&store, record] { store.insertFavorite(record); });
        co_await inserting;
        co_return;
    } catch (...) {
        // A catch block may not contain co_await, so the exception is kept here and rethrown once
        // the removal has been awaited.
        failure = std::current_exception();
    }
    // The folder goes again, whatever happens to the caller meanwhile.
    const MomentFavoriteArchive archive = *this;
    // The lambda owns copies of the archive and the path, so the removal needs neither this object
    // nor the coroutine's frame.
    QFuture<void> removing = runInBackground([archive, path = saved.manifestPath] { archive.remove(path); });
    co_await removing;
    std::rethrow_exception(failure);
}

MomentFavoriteSnapshot MomentFavoriteArchive::loadSnapshot(const QString& manifestPath) const
{
    const QString file = QDir(folderOf(manifestPath)).filePath(manifestName);
    const QFileInfo info(file);
    if (!info.exists() || info.size() < 1 || info.size() > maxManifestBytes)
        throw ArchiveError(ArchiveError::Kind::invalidPath);
    QFile input(file);
    if (!input.open(QIODevice::ReadOnly))
        throw BlobCodec::FileError(file, input.errorString());
    // The read is bounded as well, so a file that grows after the size check cannot bring in more
    // than maxManifestBytes.
    const MomentFavoriteSnapshot snapshot = MomentFavoriteSnapshot::fromJson(input.read(maxManifestBytes));
    if (snapshot.version() != 1)
        throw ArchiveError(ArchiveError::Kind::unsupportedVersion);
    for (const MomentFavoriteSnapshot::Media& entry : snapshot.media()) {
        // The result is ignored; the call is made to throw on a name that is no plain file name,
        // so one such entry makes the whole snapshot fail to load.
        fileURL(manifestPath, entry.relativePath);
        if (entry.posterRelativePath)
            fileURL(manifestPath, *entry.posterRelativePath);
    }
    return snapshot;
}

QString MomentFavoriteArchive::fileURL(const QString& manifestPath, const QString& relativePath) const
{
    if (relativePath.isEmpty() || relativePath == QLatin1String(".") || relativePath == QLatin1String("..")
        || relativePath.contains(QLatin1Char('/')) || relativePath.contains(QLatin1Char('\\')))
        throw ArchiveError(ArchiveError::Kind::invalidPath);
    return QDir(folderOf(manifestPath)).filePath(relativePath);
}

// A folder that is already gone counts as removed, so the call can be repeated.
void MomentFavoriteArchive::remove(const QString& manifestPath) const
{
    const QString folder = folderOf(manifestPath);
    QDir dir(folder);
    if (dir.exists() && !dir.removeRecursively())
        throw BlobCodec::FileError(folder, QStringLiteral("cannot remove the saved moment"));
}

} // namespace tessarin
