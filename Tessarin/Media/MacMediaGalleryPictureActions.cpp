#include "Tessarin/Media/MacMediaGalleryPictureActions.h"

#include "Tessarin/Media/MediaViewerActions.h"
#include "Tessarin/Media/MediaViewerEditing.h"
#include "Tessarin/Media/MediaViewerState.h"
#include "Tessarin/Screenshots/Text/ScreenshotTextWindowController.h"

#include <QPointer>
#include <QWidget>

namespace tessarin {

MacMediaGalleryPictureActions::MacMediaGalleryPictureActions(MediaViewerState* viewer, std::function<QString()> currentID,
                                                             MediaViewerKeyboardCapture* keys, QWidget* host)
    : QObject(host), m_viewer(viewer), m_currentID(std::move(currentID)), m_editing(new MediaViewerEditing(keys, host))
{
}

std::optional<MomentPreviewMedia> MacMediaGalleryPictureActions::currentMedia() const
{
    const std::optional<MomentPreviewMedia> media = m_viewer->selection().selectedMedia();
    if (!media || media->id != m_currentID())
        return std::nullopt;
    return media;
}

QCoro::Task<std::optional<QImage>> MacMediaGalleryPictureActions::fullResolutionPicture()
{
    QCoro::Task<MediaViewerLoadedImage> decoding = m_viewer->fullResolutionImage();
    std::optional<QImage> picture;
    try {
        const MediaViewerLoadedImage loaded = co_await std::move(decoding);
        picture = loaded.image;
    } catch (const std::exception&) {
        // Too large for a full decode: the action does nothing.
    }
    co_return picture;
}

QCoro::Task<void> MacMediaGalleryPictureActions::copy()
{
    const std::optional<MomentPreviewMedia> media = currentMedia();
    if (!media)
        co_return;
    if (media->kind == MomentPreviewMedia::Kind::video) {
        MediaViewerActions::copyImage({}, m_viewer->editedURL(*media));
        co_return;
    }
    QPointer<MacMediaGalleryPictureActions> self(this);
    QCoro::Task<std::optional<QImage>> decoding = fullResolutionPicture();
    const std::optional<QImage> picture = co_await std::move(decoding);
    if (!self || !picture || self->m_currentID() != media->id)
        co_return;
    MediaViewerActions::copyImage(*picture, {});
}

QCoro::Task<void> MacMediaGalleryPictureActions::beginEditing()
{
    const std::optional<MomentPreviewMedia> media = currentMedia();
    if (!media || m_editing->isOpen())
        co_return;
    QPointer<MacMediaGalleryPictureActions> self(this);
    QCoro::Task<std::optional<QImage>> decoding = fullResolutionPicture();
    const std::optional<QImage> picture = co_await std::move(decoding);
    // A second click while the first decode ran opens no second sheet.
    if (!self || !picture || self->m_currentID() != media->id || self->m_editing->isOpen())
        co_return;
    m_editing->open(*picture, media->id, m_viewer);
}

QCoro::Task<void> MacMediaGalleryPictureActions::openTextWindow(bool translate)
{
    const std::optional<MomentPreviewMedia> media = currentMedia();
    if (!media)
        co_return;
    QPointer<MacMediaGalleryPictureActions> self(this);
    QCoro::Task<std::optional<QImage>> decoding = fullResolutionPicture();
    const std::optional<QImage> picture = co_await std::move(decoding);
    if (!self || !picture || self->m_currentID() != media->id)
        co_return;
    ScreenshotTextWindowController::open(*picture, translate);
}

MediaViewerEditor* MacMediaGalleryPictureActions::editorSheet() const
{
    return m_editing->sheet();
}

ScreenshotAnnotationDocument* MacMediaGalleryPictureActions::editor() const
{
    return m_editing->document();
}

const std::optional<QString>& MacMediaGalleryPictureActions::editorID() const
{
    return m_editing->mediumID();
}

} // namespace tessarin
