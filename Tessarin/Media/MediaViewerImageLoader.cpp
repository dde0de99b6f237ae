/*
 * Decodes pictures, writes PNGs and copies files on a one-thread pool, and hands results back to
 * the awaiting coroutine. Each public task wraps a blocking helper in run(), which catches
 * whatever it throws; outcomeOf() or completionOf() rethrows that after the await. Writes first
 * compare the target with the files they must not replace. Temporary results each get a folder of
 * their own under one root, which stays until removeTemporary() or sweep() deletes it.
 */
#include "Tessarin/Media/MediaViewerImageLoader.h"

#include "Tessarin/Media/MediaViewerFailure.h"
#include "Tessarin/Model/ApplicationChild.h"
#include "Tessarin/Model/PrivateScratchFolder.h"
#include "TessarinCore/Connection/OperationCancelled.h"
#include "TessarinKit/Messaging/PictureSource.h"

#include <QBuffer>
#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTransform>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <sys/stat.h>

namespace tessarin {

namespace {

using Failure = MediaViewerFailure;
using Kind = MediaViewerFailure::Kind;

// Either `value` or `failure` is set. Carrying the exception as plain data keeps its own type
// across the thread change, which mediaViewerFailureText() needs to choose its text.
template <typename Result>
struct Outcome {
    std::optional<Result> value;
    std::exception_ptr failure;
};

// The work's result on the awaiting thread, or its failure rethrown there.
template <typename Result>
QCoro::Task<Result> outcomeOf(QFuture<Outcome<Result>> future)
{
    Outcome<Result> outcome = co_await future;
    if (outcome.failure)
        std::rethrow_exception(outcome.failure);
    co_return std::move(*outcome.value);
}

// For work without a result: the bool only fills the Outcome, and its value is not read.
QCoro::Task<void> completionOf(QFuture<Outcome<bool>> future)
{
    const Outcome<bool> outcome = co_await future;
    if (outcome.failure)
        std::rethrow_exception(outcome.failure);
}

// A null flag means the work cannot be cancelled.
void checkCancelled(const MediaViewerCancelFlag& cancelled)
{
    if (cancelled && cancelled->load())
        throw OperationCancelled();
}

QString localPath(const QUrl& url)
{
    if (!url.isLocalFile())
        throw Failure(Kind::unavailable);
    return url.toLocalFile();
}

// Absolute, without "." and "..", with symbolic links resolved, also for a file not yet made.
QString normalisedPath(const QUrl& url)
{
    const QFileInfo info(QDir::cleanPath(QFileInfo(localPath(url)).absoluteFilePath()));
    if (info.exists())
        return info.canonicalFilePath();
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    // When the folder does not exist either, nothing can be resolved and the plain absolute path
    // is compared.
    return folder.isEmpty() ? info.absoluteFilePath() : QDir(folder).filePath(info.fileName());
}

// Compares resolved paths, so a link to a protected file or a path through ".." is still
// recognised. Protected URLs that are not local are skipped, because normalisedPath() would throw
// on them; a target that is not local does throw.
void refuseProtected(const QUrl& target, const QList<QUrl>& protecting)
{
    const QString path = normalisedPath(target);
    for (const QUrl& url : protecting) {
        if (url.isLocalFile() && normalisedPath(url) == path)
            throw Failure(Kind::sourceOverwrite);
    }
}

// Cancelling is noticed only before the file is opened and after the decode, so a decode under way
// runs to its end. The returned size is that of the full picture as displayed after turning, even
// when the image itself is a smaller preview.
MediaViewerLoadedImage decode(const QUrl& url, bool fullResolution, int turns, const MediaViewerCancelFlag& cancelled)
{
    checkCancelled(cancelled);
    const QFileInfo file(localPath(url));
    if (!file.exists())
        throw MediaViewerFileError(MediaViewerImageLoader::tr("找不到这个文件。"));
    if (file.size() > MediaViewerImageLoader::largestFileBytes)
        throw Failure(Kind::tooLarge);
    if (!file.isFile())
        throw Failure(Kind::invalidImage);
    // The one decoder of pictures that may come from peers: the sniffed format only, within its
    // bounds of pixels and memory.
    PictureSource::Refusal refusal = PictureSource::Refusal::unreadable;
    const std::optional<PictureSource> source = PictureSource::open(file.filePath(), &refusal);
    if (!source)
        throw Failure(refusal == PictureSource::Refusal::tooLarge ? Kind::tooLarge : Kind::invalidImage);
    QSizeF oriented(source->displayedSize());
    // The size is in doubles, so the product cannot overflow an int. Both limits are tested before
    // any pixels are decoded, and a full-resolution request has to pass the second as well.
    const double pixels = oriented.width() * oriented.height();
    if (pixels > MediaViewerImageLoader::largestPixels
        || (fullResolution && pixels > MediaViewerImageLoader::largestFullResolutionPixels))
        throw Failure(Kind::tooLarge);
    const QImage picture = source->decode(fullResolution ? 0 : MediaViewerImageLoader::previewPixelSize);
    if (picture.isNull())
        throw Failure(Kind::invalidImage);
    checkCancelled(cancelled);
    QImage turned = MediaViewerImageLoader::rotated(picture, turns);
    if (turned.isNull())
        throw Failure(Kind::encoding);
    // An odd number of quarter turns swaps the sides: 4000 x 3000 with one turn is reported as
    // 3000 x 4000, with two it stays as it was.
    if (turns & 1)
        oriented.transpose();
    return {std::move(turned), oriented};
}

void writePNGFile(const QImage& image, const QUrl& target, const QList<QUrl>& protecting)
{
    refuseProtected(target, protecting);
    // The whole PNG is encoded in memory first, so an encoding failure is told apart from a disk
    // failure and happens before the target is opened.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (image.isNull() || !QImageWriter(&buffer, "png").write(image))
        throw Failure(Kind::encoding);
    // QSaveFile writes to a temporary file and replaces the target only in commit(), so a failed
    // write leaves an existing target as it was.
    QSaveFile file(localPath(target));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw MediaViewerFileError(MediaViewerImageLoader::tr("无法写入文件：%1").arg(file.errorString()));
}

// The source is added to the protected files, so a copy onto itself is refused even with an empty
// list. The staging folder goes away with its QTemporaryDir on success and failure alike.
void exportFile(const QUrl& source, const QUrl& destination, QList<QUrl> protecting)
{
    protecting.append(source);
    refuseProtected(destination, protecting);
    const QString sourcePath = localPath(source);
    const QString destinationPath = QFileInfo(localPath(destination)).absoluteFilePath();
    // Staged beside the destination, so the last step is a rename on one file system.
    QTemporaryDir staging(QDir(QFileInfo(destinationPath).absolutePath()).filePath(QStringLiteral(".tessarin-export-XXXXXX")));
    if (!staging.isValid())
        throw MediaViewerFileError(MediaViewerImageLoader::tr("无法写入文件：%1").arg(staging.errorString()));
    const QString staged = staging.filePath(QStringLiteral("export"));
    QFile input(sourcePath);
    if (!input.copy(staged))
        throw MediaViewerFileError(MediaViewerImageLoader::tr("无法复制文件：%1").arg(input.errorString()));
    // QFile::copy carries over the source's permissions; the export is readable and writable by
    // its owner only.
    QFile::setPermissions(staged, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // rename() replaces an existing destination in one step, so no half-copied file ever appears
    // under the final name.
    if (std::rename(QFile::encodeName(staged).constData(), QFile::encodeName(destinationPath).constData()) != 0)
        throw MediaViewerFileError(MediaViewerImageLoader::tr("无法写入文件：%1").arg(QString::fromLocal8Bit(std::strerror(errno))));
}

QString makeTemporaryFolder(const QString& root)
{
    if (!PrivateScratchFolder::prepareRoot(root))
        throw MediaViewerFileError(MediaViewerImageLoader::tr("无法建立临时文件夹。"));
    const QString name = MediaViewerImageLoader::folderPrefix + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QString folder = QDir(root).filePath(name);
    // mkdir() fails if the name already exists, so the folder is always a new one, and mode 0700
    // keeps other users out from the start.
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0)
        throw MediaViewerFileError(MediaViewerImageLoader::tr("无法建立临时文件夹。"));
    return folder;
}

// Runs `work` on a file path inside a fresh folder. If it throws, the folder is deleted and the
// exception goes on to run(); otherwise the folder stays, and the caller has to release it through
// removeTemporary().
template <typename Work>
QUrl inTemporaryFolder(const QString& root, const QString& fileName, Work work)
{
    const QString folder = makeTemporaryFolder(root);
    const QUrl file = QUrl::fromLocalFile(QDir(folder).filePath(fileName));
    try {
        work(file);
    } catch (...) {
        QDir(folder).removeRecursively();
        throw;
    }
    return file;
}

} // namespace

MediaViewerImageLoader& MediaViewerImageLoader::shared()
{
    return applicationChild<MediaViewerImageLoader>();
}

QString MediaViewerImageLoader::defaultTemporaryDirectory()
{
    return PrivateScratchFolder::root(QStringLiteral("media"));
}

MediaViewerImageLoader::MediaViewerImageLoader(QString temporaryDirectory, QObject* parent)
    : QObject(parent), m_temporaryDirectory(QDir::cleanPath(temporaryDirectory))
{
    // One thread makes the jobs run one after another, which also limits memory to one large
    // decode at a time.
    m_worker.setMaxThreadCount(1);
}

MediaViewerImageLoader::MediaViewerImageLoader(QObject* parent)
    : MediaViewerImageLoader(defaultTemporaryDirectory(), parent)
{
}

MediaViewerImageLoader::~MediaViewerImageLoader()
{
    // Blocks until queued and running jobs have finished, so destroying the loader can take as
    // long as they do.
    m_worker.waitForDone();
}

// Queues `work` at once and returns its future. The closures own copies of what they use, the
// temporary root included, and do not touch the loader from the worker thread.
template <typename Work>
auto MediaViewerImageLoader::run(Work work)
{
    using Result = std::invoke_result_t<Work&>;
    return QtConcurrent::run(&m_worker, [work = std::move(work)]() mutable {
        Outcome<Result> outcome;
        try {
            outcome.value.emplace(work());
        } catch (...) {
            outcome.failure = std::current_exception();
        }
        return outcome;
    });
}

QCoro::Task<MediaViewerLoadedImage> MediaViewerImageLoader::loadImage(QUrl url, bool fullResolution, int turns,
                                                                      MediaViewerCancelFlag cancelled)
{
    return outcomeOf(run([url, fullResolution, turns, cancelled] { return decode(url, fullResolution, turns, cancelled); }));
}

QImage MediaViewerImageLoader::rotated(const QImage& image, int turns)
{
    // Reduces turns to 0 to 3, negative ones too: 5 gives 1 (90 degrees) and -1 gives 3 (270
    // degrees).
    const int quarter = turns & 3;
    if (quarter == 0)
        return image;
    return image.transformed(QTransform().rotate(90.0 * quarter));
}

QCoro::Task<void> MediaViewerImageLoader::writePNG(QImage image, QUrl target, QList<QUrl> protecting)
{
    return completionOf(run([image, target, protecting] {
        writePNGFile(image, target, protecting);
        return true;
    }));
}

QCoro::Task<void> MediaViewerImageLoader::exportOriginal(QUrl source, QUrl destination, QList<QUrl> protecting)
{
    return completionOf(run([source, destination, protecting] {
        exportFile(source, destination, protecting);
        return true;
    }));
}

QCoro::Task<QUrl> MediaViewerImageLoader::writeTemporaryPNG(QImage image)
{
    return outcomeOf(run([image, root = m_temporaryDirectory] {
        return inTemporaryFolder(root, temporaryPNGName, [&](const QUrl& file) { writePNGFile(image, file, {}); });
    }));
}

QCoro::Task<QUrl> MediaViewerImageLoader::exportTemporaryCopy(QUrl source)
{
    return outcomeOf(run([source, root = m_temporaryDirectory] {
        const QString name = QFileInfo(localPath(source)).fileName();
        return inTemporaryFolder(root, name, [&](const QUrl& file) { exportFile(source, file, {}); });
    }));
}

// Takes the URL of a file and deletes the folder around it. That happens only if the folder's name
// has the prefix and it lies directly in the temporary root, so a URL from elsewhere is ignored.
// The path is cleaned first so that ".." cannot mislead the comparison.
void MediaViewerImageLoader::removeTemporary(const QUrl& url) const
{
    if (!url.isLocalFile())
        return;
    const QString folder = QFileInfo(QDir::cleanPath(url.toLocalFile())).path();
    const QFileInfo folderInfo(folder);
    if (!folderInfo.fileName().startsWith(folderPrefix) || QDir::cleanPath(folderInfo.path()) != m_temporaryDirectory)
        return;
    // A link bearing a matching name is left alone, since deleting through it would empty the
    // folder it points to.
    if (folderInfo.isSymLink())
        return;
    QDir(folder).removeRecursively();
}

// Deletes every matching folder, including one whose file is still in use, so call it only when no
// temporary copy is needed. It works on the calling thread.
void MediaViewerImageLoader::sweep() const
{
    const QFileInfo root(m_temporaryDirectory);
    if (!root.isDir() || root.isSymLink())
        return;
    const QStringList left = QDir(m_temporaryDirectory).entryList({folderPrefix + QLatin1Char('*')}, QDir::Dirs | QDir::NoDotAndDotDot);
    // removeTemporary() expects a file inside the folder; "x" stands in for one and need not
    // exist.
    for (const QString& name : left)
        removeTemporary(QUrl::fromLocalFile(QDir(m_temporaryDirectory).filePath(name + QStringLiteral("/x"))));
}

} // namespace tessarin
