#pragma once

#include "Tessarin/Model/MomentMediaPresentation.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QObject>

#include <functional>
#include <optional>

class QWidget;

namespace tessarin {

class MediaViewerEditing;
class MediaViewerEditor;
class MediaViewerKeyboardCapture;
class MediaViewerState;
class ScreenshotAnnotationDocument;

// What the gallery does with the picture it shows: copies it, edits it in the annotation sheet
// or reads its text in a window. Each works on the current item and does nothing when the
// gallery moved on while the picture was decoded. Main thread.
class MacMediaGalleryPictureActions : public QObject {
    Q_OBJECT
public:
    // `currentID`: the gallery's current item; `host` is the parent of the sheet, and `keys`
    // pause while it is open.
    MacMediaGalleryPictureActions(MediaViewerState* viewer, std::function<QString()> currentID,
                                  MediaViewerKeyboardCapture* keys, QWidget* host);

    QCoro::Task<void> copy();
    QCoro::Task<void> beginEditing();
    QCoro::Task<void> openTextWindow(bool translate);

    // The open editor sheet, its document and the id of the item it edits.
    MediaViewerEditor* editorSheet() const;
    ScreenshotAnnotationDocument* editor() const;
    const std::optional<QString>& editorID() const;

private:
    struct CurrentPicture {
        QString mediaID;
        QImage image;
    };

    // The medium the viewer holds when it is the current item's.
    std::optional<MomentPreviewMedia> currentMedia() const;
    // The current item's picture at full resolution; none when it cannot be decoded fully, or
    // when this object went or the gallery moved to another item while it was decoded.
    QCoro::Task<std::optional<CurrentPicture>> currentPicture();

    MediaViewerState* m_viewer;
    std::function<QString()> m_currentID;
    MediaViewerEditing* m_editing;
};

} // namespace tessarin
