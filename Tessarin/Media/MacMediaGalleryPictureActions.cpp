/*
 * Runs the copy, edit and text actions on the picture the gallery currently shows. Each goes
 * through currentPicture, which decodes at full resolution and yields nothing if the decode fails
 * or the gallery has moved to another item meanwhile; copying a video is the exception and needs
 * no decode. The actions are coroutines, so they check that the object still exists after waiting
 * before they use it.
 */
#include "Tessarin/Media/MacMediaGalleryPictureActions.h"

#include "Tessarin/Media/MediaViewerActions.h"
#include "Tessarin/Media/MediaViewerEditing.h"
#include "Tessarin/Media/MediaViewerState.h"
#include "Tessarin/Screenshots/Text/ScreenshotTextWindowController.h"

#include <QPointer>
#include <QWidget>

namespace tessarin {

// The host owns this object. currentID is called without a check for an empty function, so a
// callable one must be passed.
MacMediaGalleryPictureActions::MacMediaGalleryPictureActions(MediaViewerState* viewer, std::function<QString()> currentID,
                                                             MediaViewerKeyboardCapture* keys, QWidget* host)
    : QObject(host), m_viewer(viewer), m_currentID(std::move(currentID)), m_editing(new MediaViewerEditing(keys, host))
{
}

// The viewer's selection counts only when it is the item the gallery names as current; while the
// two differ there is no medium to act on.
std::optional<MomentPreviewMedia> MacMediaGalleryPictureActions::currentMedia() const
{
    const std::optional<MomentPreviewMedia> media = m_viewer->selection().selectedMedia();
    if (!media || media->id != m_currentID())
        return std::nullopt;
    return media;
}

QCoro::Task<std::optional<MacMediaGalleryPictureActions::CurrentPicture>> MacMediaGalleryPictureActions::currentPicture()
{
    const std::optional<MomentPreviewMedia> media = currentMedia();
    if (!media)
        co_return std::nullopt;
    QPointer<MacMediaGalleryPictureActions> self(this);
    QCoro::Task<MediaViewerLoadedImage> decoding = m_viewer->fullResolutionImage();
    std::optional<CurrentPicture> picture;
    try {
        const MediaViewerLoadedImage loaded = co_await std::move(decoding);
        picture = CurrentPicture{media->id, loaded.image};
    } catch (const std::exception&) {
        // Too large for a full decode: the action does nothing.
    }
    // The id is asked again because the user may have moved on during the decode, and the action
    // would then hit a picture no longer shown.
    if (!self || self->m_currentID() != media->id)
        co_return std::nullopt;
    co_return picture;
}

QCoro::Task<void> MacMediaGalleryPictureActions::copy()
{
    if (const std::optional<MomentPreviewMedia> media = currentMedia();
        media && media->kind == MomentPreviewMedia::Kind::video) {
        // A video is copied by its file URL, with an empty image; pictures below go the other way
        // round.
        MediaViewerActions::copyImage({}, m_viewer->editedURL(*media));
        co_return;
    }
    QPointer<MacMediaGalleryPictureActions> self(this);
    QCoro::Task<std::optional<CurrentPicture>> decoding = currentPicture();
    const std::optional<CurrentPicture> picture = co_await std::move(decoding);
    if (self && picture)
        MediaViewerActions::copyImage(picture->image, {});
}

QCoro::Task<void> MacMediaGalleryPictureActions::beginEditing()
{
    // Checked before the decode to spare the work, and again after it.
    if (m_editing->isOpen())
        co_return;
    QPointer<MacMediaGalleryPictureActions> self(this);
    QCoro::Task<std::optional<CurrentPicture>> decoding = currentPicture();
    const std::optional<CurrentPicture> picture = co_await std::move(decoding);
    // A second click while the first decode ran opens no second sheet.
    if (self && picture && !self->m_editing->isOpen())
        m_editing->open(picture->image, picture->mediaID, m_viewer);
}

QCoro::Task<void> MacMediaGalleryPictureActions::openTextWindow(bool translate)
{
    QPointer<MacMediaGalleryPictureActions> self(this);
    QCoro::Task<std::optional<CurrentPicture>> decoding = currentPicture();
    const std::optional<CurrentPicture> picture = co_await std::move(decoding);
    // The window gets the decoded image itself; translate is handed through unchanged.
    if (self && picture)
        ScreenshotTextWindowController::open(picture->image, translate);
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
