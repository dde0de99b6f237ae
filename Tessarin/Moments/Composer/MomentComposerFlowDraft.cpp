// The draft's media: copies of picked images and of a picked video in private folders, their
// removal, and closing, keeping or discarding the draft.

#include "Tessarin/Moments/Composer/MomentComposerFlow.h"

#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Model/OffMainThread.h"
#include "Tessarin/Moments/Composer/MomentDraftErrorText.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <vector>

namespace tessarin {

namespace {

// Two spellings of the same local file get one key, so they count as one pick. For example,
// /a/b/../c.png and /a/c.png both become /a/c.png. Symbolic links are not resolved, and a URL that
// is not a local file passes through unchanged.
QUrl standardized(const QUrl& url)
{
    if (!url.isLocalFile())
        return url;
    return QUrl::fromLocalFile(QDir::cleanPath(QFileInfo(url.toLocalFile()).absoluteFilePath()));
}

// The outcome for one picked file, carried from the worker back to the flow: either copy is filled
// or failure is set. Keeping the error per file lets the remaining files still be copied.
struct ImageCopy {
    QUrl source;
    QUrl copy;
    std::exception_ptr failure;
};

} // namespace

// Filters the pick on the calling side, copies the files off the main thread, then records the
// copies. Images and a video exclude each other, so a picked video ends the call at once. The list
// is taken by value because it has to outlive the caller's copy once the coroutine suspends.
QCoro::Task<void> MomentComposerFlow::importImages(QList<QUrl> urls)
{
    if (busy() || m_pickedVideo)
        co_return;
    // m_imageSources maps each copy to the file it came from, so iterating it yields the original
    // files. The copies have paths of their own and would not match a file picked again.
    QSet<QUrl> known;
    for (const QUrl& source : std::as_const(m_imageSources))
        known.insert(standardized(source));
    QList<QUrl> fresh;
    for (const QUrl& url : urls) {
        const QUrl key = standardized(url);
        if (known.contains(key))
            continue;
        // Adding the key here also drops duplicates within this one pick.
        known.insert(key);
        fresh.append(url);
    }
    // A pick that goes over the limit is refused as a whole, not cut short. With a limit of 9 and
    // 7 images held, 3 new ones make 10 and none is added; duplicates are already gone and do not
    // count.
    if (m_pickedImages.size() + fresh.size() > MomentComposer::maximumImages) {
        reportDraftError(tr("请选择最多 9 张图片或 1 个视频"));
        co_return;
    }
    if (fresh.isEmpty())
        co_return;
    // The image draft is made on the first import and reused by later ones. If making it throws,
    // the optional stays empty and the next import tries again.
    if (!m_imageDraft) {
        try {
            m_imageDraft.emplace(m_environment.imageRoot);
        } catch (...) {
            reportDraftError(tr("图片导入失败：") + momentDraftErrorText(std::current_exception()));
            co_return;
        }
    }
    m_importingImages = true;
    m_publishError.reset();
    emit changed();

    // The flow may be destroyed while the files are copied. The worker therefore gets its own
    // importer and list and does not touch the flow, and self is checked before members are used
    // again.
    QPointer<MomentComposerFlow> self(this);
    const MomentImageImport importer = *m_imageDraft;
    auto copying = offMainThread([importer, fresh] {
        std::vector<ImageCopy> results;
        for (const QUrl& source : fresh) {
            ImageCopy result{source, {}, nullptr};
            try {
                result.copy = QUrl::fromLocalFile(importer.importImage(source.toLocalFile()));
            } catch (...) {
                result.failure = std::current_exception();
            }
            results.push_back(std::move(result));
        }
        return results;
    });
    const std::vector<ImageCopy> results = co_await copying;
    if (!self)
        co_return;
    QStringList failures;
    // Good and bad files are handled one by one: if one of three fails, two are added and the
    // message names the third.
    for (const ImageCopy& result : results) {
        if (result.failure) {
            failures.append(QFileInfo(result.source.toLocalFile()).fileName() + QStringLiteral("：")
                            + momentDraftErrorText(result.failure));
            continue;
        }
        m_pickedImages.append(result.copy);
        m_imageSources.insert(result.copy, result.source);
    }
    // The composer opens only when there is an image to show. If every copy fails, m_composing
    // keeps the value it had.
    if (!m_pickedImages.isEmpty())
        m_composing = true;
    m_importingImages = false;
    if (!failures.isEmpty())
        reportDraftError(tr("图片导入失败：") + failures.join(QStringLiteral("；")));
    emit changed();
}

// Prepares the new video in a draft of its own and swaps it in at the end, so a failed import
// leaves the fields for the current video as they were.
QCoro::Task<void> MomentComposerFlow::importVideo(QUrl url)
{
    if (busy() || !m_pickedImages.isEmpty())
        co_return;
    // Held in a local rather than in m_videoDraft, since the current draft must stay reachable
    // until the new one is ready.
    std::optional<MomentVideoImport> created;
    try {
        created.emplace(m_environment.videoRoot);
    } catch (...) {
        reportDraftError(tr("视频导入失败：") + momentDraftErrorText(std::current_exception()));
        co_return;
    }
    const MomentVideoImport importer = *created;
    m_importingVideo = true;
    m_publishError.reset();
    emit changed();

    QPointer<MomentComposerFlow> self(this);
    // Shared ownership lets the worker go on reading the flag after the flow is gone. Both the
    // copy and the preparation get it as their stop test.
    const std::shared_ptr<std::atomic_bool> ended = m_ended;
    const std::optional<MomentVideoImport> previous = m_videoDraft;
    const QString source = url.toLocalFile();
    std::optional<PreparedVideo> prepared;
    std::exception_ptr failure;
    try {
        auto working = offMainThread([importer, source, ended] {
            const auto stop = [ended] { return ended->load(); };
            const QString copy = importer.importVideo(source, stop);
            return importer.prepare(copy, stop);
        });
        prepared = co_await working;
        if (previous) {
            // The old video goes only once the new one is ready; if it cannot go, the new one
            // is given up and the old one stays.
            auto removing = offMainThread([previous] { previous->discardDraft(); });
            co_await removing;
        }
    } catch (...) {
        // The error is only stored here because co_await is not allowed inside a catch handler,
        // and the clean-up below has to be awaited.
        failure = std::current_exception();
    }
    if (failure) {
        // A failed clean-up is kept apart from the import error, so both can be reported: the
        // clean-up as a banner, the import as the draft error.
        std::exception_ptr cleanup;
        try {
            auto removing = offMainThread([importer] { importer.discardDraft(); });
            co_await removing;
        } catch (...) {
            cleanup = std::current_exception();
        }
        if (!self)
            co_return;
        if (cleanup && m_model)
            m_model->setBanner(AppBanner::warning(tr("视频草稿清理失败：") + momentDraftErrorText(cleanup)));
        m_importingVideo = false;
        reportDraftError(tr("视频导入失败：") + momentDraftErrorText(failure));
        emit changed();
        co_return;
    }
    if (!self) {
        // Nobody holds the draft any more: its files must not stay behind.
        try {
            importer.discardDraft();
        } catch (...) {
        }
        co_return;
    }
    m_videoDraft = importer;
    m_pickedVideo = prepared;
    m_composing = true;
    m_importingVideo = false;
    emit changed();
}

// Takes the URL of the copy, not of the original file. The file goes first; if that throws, the
// image stays listed and the removal can be tried again.
void MomentComposerFlow::removeDraftImage(const QUrl& url)
{
    if (busy() || !m_imageDraft)
        return;
    try {
        m_imageDraft->remove(url.toLocalFile());
    } catch (...) {
        m_publishError = tr("移除图片失败：") + momentDraftErrorText(std::current_exception());
        emit changed();
        return;
    }
    m_pickedImages.removeAll(url);
    // Forgetting the source as well lets the user pick the same file again, since importImages
    // skips sources still in this map.
    m_imageSources.remove(url);
    emit changed();
}

void MomentComposerFlow::removeDraftVideo()
{
    if (busy())
        return;
    if (m_videoDraft) {
        try {
            m_videoDraft->discardDraft();
        } catch (...) {
            m_publishError = tr("视频移除失败：") + momentDraftErrorText(std::current_exception());
            emit changed();
            return;
        }
    }
    m_videoDraft.reset();
    m_pickedVideo.reset();
    m_publishError.reset();
    emit changed();
}

void MomentComposerFlow::cancelComposer()
{
    // A running publish still reads the draft's files: closing waits until it has returned.
    if (m_publishing)
        return;
    // Text or attachments raise the keep-draft question and leave the composer open until it is
    // answered. An empty draft closes at once.
    if (!m_draft.isEmpty() || draftHasAttachments()) {
        m_discardDraft = true;
        emit changed();
        return;
    }
    resetDraft();
    m_composing = false;
    emit changed();
}

// Text, media, link and audience stay in the fields for the next time the composer opens; only a
// running title read is stopped.
void MomentComposerFlow::keepDraft()
{
    cancelLinkTitleFetch();
    m_discardDraft = false;
    m_composing = false;
    emit changed();
}

void MomentComposerFlow::dropDraft()
{
    // The composer closes only if the files could be deleted; otherwise it stays open with the
    // error. The question goes away in both cases. resetDraft() tries the deletion again, but by
    // then both drafts are empty and nothing is left to delete.
    if (discardDraftAttachments()) {
        resetDraft();
        m_composing = false;
    }
    m_discardDraft = false;
    emit changed();
}

void MomentComposerFlow::dismissKeepDraftQuestion()
{
    m_discardDraft = false;
    emit changed();
}

// Only forgets the attachments: it deletes no files and emits nothing, so callers discard the
// files first and announce the change themselves.
void MomentComposerFlow::clearDraftFields()
{
    m_imageDraft.reset();
    m_imageSources.clear();
    m_pickedImages.clear();
    m_videoDraft.reset();
    m_pickedVideo.reset();
    m_linkDraftURL.clear();
    m_linkDraftTitle.clear();
}

// The fields are cleared only after both discards have returned. On an error they stay, the reason
// goes into m_publishError and the result is false.
bool MomentComposerFlow::discardDraftAttachments()
{
    cancelLinkTitleFetch();
    try {
        if (m_imageDraft)
            m_imageDraft->discardDraft();
        if (m_videoDraft)
            m_videoDraft->discardDraft();
    } catch (...) {
        m_publishError = tr("草稿附件清理失败：") + momentDraftErrorText(std::current_exception());
        emit changed();
        return false;
    }
    clearDraftFields();
    m_publishError.reset();
    emit changed();
    return true;
}

void MomentComposerFlow::resetDraft()
{
    // The draft must end up empty here even when its files cannot be deleted, for instance after a
    // successful publish. The failure becomes a banner, and the fields are cleared anyway.
    if (!discardDraftAttachments()) {
        if (m_model)
            m_model->setBanner(AppBanner::warning(m_publishError.value_or(tr("草稿清理失败"))));
        clearDraftFields();
    }
    m_draft.clear();
    m_audience = MomentAudienceSelection{};
    // This has to follow the banner above, which reads its text from m_publishError.
    m_publishError.reset();
    emit changed();
}

} // namespace tessarin
