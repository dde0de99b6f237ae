/*
 * Takes a picked video through a private draft on disk: the constructor makes the folder,
 * importVideo() copies the file into it, and prepare() measures that copy and writes a poster
 * beside it. prepare() accepts only a path directly in the folder, so it has to follow
 * importVideo() and be given the path of the copy. The folder path is the only state, and the
 * folder stays until discardDraft() is called. Work is blocking, and cancellation is polled
 * through a callback that throws OperationCancelled.
 */
#include "TessarinKit/Moments/MomentVideoImport.h"

#include "TessarinCore/Connection/OperationCancelled.h"
#include "TessarinCore/Crypto/BlobCodec.h"
#include "TessarinKit/Moments/MomentImageImport.h"
#include "TessarinKit/Moments/MomentMimeTypes.h"
#include "TessarinKit/Moments/PrivateFiles.h"
#include "TessarinKit/Moments/VideoProbe.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QUuid>

#include <cmath>
#include <limits>

namespace tessarin {

namespace {

constexpr int posterSide = 1280;
constexpr int posterQuality = 82;

QString freshName(const QString& folder, const QString& extension)
{
    return QDir(folder).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + QLatin1Char('.') + extension);
}

void checkCancelled(const std::function<bool()>& cancelled)
{
    // An empty function means the work cannot be cancelled.
    if (cancelled && cancelled())
        throw OperationCancelled();
}

// Rounded half away from zero; false when it does not fit 63 bits.
bool rounded(double value, qint64& out)
{
    // The bound lies just below 2^63 (about 9.22e18), past which llround has no valid result. Only
    // the upper end is tested, so callers rule out negative values first.
    if (!std::isfinite(value) || value >= 9.2e18)
        return false;
    out = qint64(std::llround(value));
    return true;
}

} // namespace

// m_kind has to be declared before m_what: members are initialised in declaration order, and
// description() reads m_kind.
MomentVideoImport::ImportError::ImportError(Kind kind)
    : m_kind(kind)
    , m_what(description().toStdString())
{
}

QString MomentVideoImport::ImportError::description() const
{
    switch (m_kind) {
    case Kind::notAFile:
        return QCoreApplication::translate("MomentVideoImport", "请选择有效的视频文件。");
    case Kind::invalidVideo:
        return QCoreApplication::translate("MomentVideoImport", "无法播放这个视频，请选择 MP4 或 MOV 等受支持的视频。");
    case Kind::invalidMetadata:
        return QCoreApplication::translate("MomentVideoImport", "无法读取视频的时长或尺寸。");
    case Kind::cannotCreateCopy:
        return QCoreApplication::translate("MomentVideoImport", "无法保存视频草稿，请检查存储空间。");
    case Kind::outsideDraft:
        return QCoreApplication::translate("MomentVideoImport", "视频不在当前私有草稿中。");
    case Kind::cannotCreatePoster:
        return QCoreApplication::translate("MomentVideoImport", "无法生成视频封面，请选择其他视频。");
    }
    return {};
}

qint64 MomentVideoImport::maximumBytes()
{
    // The chunk count is rounded up and taken over the whole limit, so it is never too low for a
    // smaller video. With a limit of 1000 and chunks of 100, that is 10 chunks and 1000 - 16 - 160
    // = 824 bytes.
    const qint64 chunks = (BlobCodec::maxSize + PrivateFiles::chunkSize - 1) / PrivateFiles::chunkSize;
    return BlobCodec::maxSize - 16 - 16 * chunks;
}

MomentVideoImport::MomentVideoImport(const QString& parent)
    : m_directory(QDir(parent).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces)))
{
    PrivateFiles::makeFolder(m_directory);
}

QString MomentVideoImport::importVideo(const QString& file, const std::function<bool()>& cancelled) const
{
    using Kind = ImportError::Kind;
    const QFileInfo info(file);
    // Refuses an oversized file before anything is copied. A path that is not a regular file skips
    // this test and goes on to draftCopy().
    if (info.isFile() && info.size() > maximumBytes())
        throw BlobCodec::CodecError::tooLarge(info.size());
    return PrivateFiles::draftCopy(file, m_directory, QStringLiteral("video"), maximumBytes(),
                                   {[] { throw ImportError(Kind::notAFile); },
                                    [] { throw ImportError(Kind::cannotCreateCopy); },
                                    [] { throw ImportError(Kind::invalidVideo); }},
                                   [&cancelled] { checkCancelled(cancelled); });
}

MomentVideoImport::PreparedVideo MomentVideoImport::prepare(const QString& video,
                                                            const std::function<bool()>& cancelled) const
{
    if (!PrivateFiles::liesDirectlyIn(video, m_directory))
        throw ImportError(ImportError::Kind::outsideDraft);
    checkCancelled(cancelled);
    VideoProbe::Info info;
    try {
        info = VideoProbe::inspect(video);
    } catch (const VideoProbe::ProbeError&) {
        throw ImportError(ImportError::Kind::invalidVideo);
    }
    PreparedVideo prepared;
    prepared.videoURL = video;
    const double durationMillis = info.durationSeconds * 1000;
    // The negated comparisons also catch NaN, which fails every ordering test. Sign and minimum
    // come before rounded(), which relies on them.
    if (!(info.durationSeconds > 0) || !rounded(durationMillis, prepared.durationMs) || !(info.displayWidth >= 1)
        || !(info.displayHeight >= 1) || !rounded(info.displayWidth, prepared.width)
        || !rounded(info.displayHeight, prepared.height))
        throw ImportError(ImportError::Kind::invalidMetadata);
    // A clip of 0.0004 s is 0.4 ms and rounds to 0; it is stored as 1, so a prepared video never
    // has a zero duration.
    prepared.durationMs = std::max<qint64>(prepared.durationMs, 1);
    prepared.size = QFileInfo(video).size();
    if (prepared.size < 1 || prepared.size > maximumBytes())
        throw BlobCodec::CodecError::tooLarge(prepared.size);
    checkCancelled(cancelled);

    QImage frame;
    try {
        // The poster comes from 0.1 s in, or from the middle of a clip shorter than 0.2 s: one of
        // 0.1 s is read at 0.05 s, still inside it.
        frame = VideoProbe::frame(video, std::min(info.durationSeconds * 0.5, 0.1), posterSide);
    } catch (const VideoProbe::ProbeError&) {
        throw ImportError(ImportError::Kind::cannotCreatePoster);
    }
    prepared.posterURL = freshName(m_directory, QStringLiteral("jpg"));
    try {
        QImageWriter writer(prepared.posterURL, "jpeg");
        writer.setQuality(posterQuality);
        if (!writer.write(frame))
            throw ImportError(ImportError::Kind::cannotCreatePoster);
        if (!QFile::setPermissions(prepared.posterURL, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            throw ImportError(ImportError::Kind::cannotCreatePoster);
        // Inside the try block so that a late cancellation removes the poster too.
        checkCancelled(cancelled);
    } catch (...) {
        // Removes a poster that is partly written or no longer wanted. The copied video stays, so
        // prepare() can be called again; it picks a new poster name each time.
        QFile::remove(prepared.posterURL);
        throw;
    }
    // Taken from the frame that was written, whose size can differ from the video's display size.
    prepared.posterWidth = frame.width();
    prepared.posterHeight = frame.height();
    if (isMovieExtension(video))
        prepared.mime = momentMimeType(video);
    return prepared;
}

void MomentVideoImport::discardDraft() const
{
    // A folder that is already gone counts as discarded, so a second call does no harm.
    QDir folder(m_directory);
    if (folder.exists() && !folder.removeRecursively())
        throw BlobCodec::FileError(m_directory, QStringLiteral("cannot remove the draft folder"));
}

} // namespace tessarin
