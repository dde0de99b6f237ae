// A picked video and its poster, staged in a private draft, measured and uploaded for a post.

#include "TessarinKit/Moments/MomentsEngine.h"

#include "TessarinCore/Connection/OperationCancelled.h"
#include "TessarinKit/Moments/BackgroundWork.h"
#include "TessarinKit/Moments/MomentVideoImport.h"
#include "TessarinKit/Session/ChatSession.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <algorithm>

namespace tessarin {

namespace {

// Deletes the draft folder however the upload ends.
struct DraftFolder {
    // The importer sits in this guard, so its draft is discarded when the coroutine frame is
    // destroyed, on success and on any exception alike.
    MomentVideoImport importer;
    ~DraftFolder()
    {
        // An exception leaving a destructor would end the process, so a failed clean-up is dropped
        // and the upload's own result or error stands.
        try {
            importer.discardDraft();
        } catch (const std::exception&) {
        }
    }
};

} // namespace

QCoro::Task<std::pair<MomentsEngine::Attachment, MomentsEngine::Attachment>>
MomentsEngine::uploadMomentVideo(QString file, Progress progress)
{
    const DraftFolder draft{MomentVideoImport(m_session.m_vault.scratch())};
    // The background lambdas capture this copy by value, so they need neither the coroutine frame
    // nor the engine while they run on.
    const MomentVideoImport importer = draft.importer;
    // The engine may be destroyed while the copy and the preparation are awaited; the QPointer
    // then turns null and is tested before members are used again.
    QPointer<MomentsEngine> self(this);
    QFuture<QString> copying = runInBackground([importer, file] { return importer.importVideo(file); });
    const QString copy = co_await copying;
    QFuture<MomentVideoImport::PreparedVideo> preparing =
        runInBackground([importer, copy] { return importer.prepare(copy); });
    const MomentVideoImport::PreparedVideo prepared = co_await preparing;
    if (!self)
        throw OperationCancelled();

    if (progress)
        progress(QCoreApplication::translate("ProgressNote", "正在上传视频…"), 0.2);
    UploadProgress uploaded;
    if (progress) {
        // Maps the bytes sent onto 0.2 to 0.7 of the whole: 50 of 100 bytes give 0.2 + 0.5 * 0.5 =
        // 0.45. A total of 0 counts as 1, which avoids a division by zero.
        uploaded = [progress](qint64 sent, qint64 total) {
            progress(QCoreApplication::translate("ProgressNote", "正在上传视频…"),
                     0.2 + 0.5 * double(sent) / double(std::max<qint64>(total, 1)));
        };
    }
    const Attachment video = co_await uploadMomentMedia(prepared.videoURL, QFileInfo(file).fileName(), prepared.mime,
                                                        prepared.width, prepared.height, prepared.durationMs, uploaded);
    if (progress)
        progress(QCoreApplication::translate("ProgressNote", "正在上传视频封面…"), 0.75);
    // The poster passes no byte progress, so the bar rests at 0.75 until this upload ends.
    const Attachment poster =
        co_await uploadMomentMedia(prepared.posterURL, QStringLiteral("video-poster.jpg"), QStringLiteral("image/jpeg"),
                                   prepared.posterWidth, prepared.posterHeight, std::nullopt, {});
    co_return std::make_pair(video, poster);
}

} // namespace tessarin
