/*
 * Connects the annotation sheet with the viewer that opened it. Opening creates a document, pauses
 * the viewer's keys and presents the sheet; a saved copy goes to the viewer's state, and the end
 * of the sheet releases the document and resumes the keys.
 */
#include "Tessarin/Media/MediaViewerEditing.h"

#include "Tessarin/Media/MediaViewerEditor.h"
#include "Tessarin/Media/MediaViewerImageLoader.h"
#include "Tessarin/Media/MediaViewerKeyboardCapture.h"
#include "Tessarin/Media/MediaViewerState.h"
#include "Tessarin/Screenshots/Annotation/ScreenshotAnnotationDocument.h"

#include <QWidget>

namespace tessarin {

MediaViewerEditing::MediaViewerEditing(MediaViewerKeyboardCapture* keys, QWidget* host)
    : QObject(host), m_keys(keys), m_host(host)
{
}

// Replaces the held document and sheet without checking for earlier ones, so call it only while
// isOpen is false.
void MediaViewerEditing::open(const QImage& picture, const QString& id, MediaViewerState* state)
{
    m_id = id;
    m_document = MediaViewerEditor::newDocument(picture, m_host);
    m_keys->setCaptureEnabled(false);
    QPointer<MediaViewerEditing> self(this);
    m_sheet = MediaViewerEditor::present(
        m_document,
        [state = QPointer<MediaViewerState>(state), id, loader = QPointer<MediaViewerImageLoader>(&state->loader())](
            const QUrl& url) {
            // The id was captured at opening, so the copy belongs to that medium even if the
            // viewer has moved on since.
            if (state)
                state->recordEditedCopy(url, id);
            else if (loader)
                loader->removeTemporary(url);
        },
        &state->loader(), m_host, [self] {
            // The sheet is the host's, so it may outlast this object while the host goes.
            if (self)
                self->dismissed();
        });
}

bool MediaViewerEditing::isOpen() const
{
    return m_sheet != nullptr;
}

MediaViewerEditor* MediaViewerEditing::sheet() const
{
    return m_sheet;
}

ScreenshotAnnotationDocument* MediaViewerEditing::document() const
{
    return m_document;
}

void MediaViewerEditing::dismissed()
{
    // Runs after a save as well as a cancel, since both finish the dialog. The document is deleted
    // later, not inside the sheet's own signal.
    if (m_document)
        m_document->deleteLater();
    m_document = nullptr;
    m_id.reset();
    m_sheet = nullptr;
    m_keys->setCaptureEnabled(true);
}

} // namespace tessarin
