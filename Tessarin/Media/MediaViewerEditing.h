#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class QWidget;

namespace tessarin {

class MediaViewerEditor;
class MediaViewerKeyboardCapture;
class MediaViewerState;
class ScreenshotAnnotationDocument;

// The annotation sheet a media viewer opens on one of its pictures, one at a time: the copy it
// saves becomes that medium's edited copy in the viewer's state (or is deleted when the state is
// gone), and the viewer's keys pause while the sheet is open. Main thread.
class MediaViewerEditing : public QObject {
    Q_OBJECT
public:
    // `host` is the parent of the sheet and its document.
    MediaViewerEditing(MediaViewerKeyboardCapture* keys, QWidget* host);

    // Opens the sheet on `picture`, the medium `id` of `state`.
    void open(const QImage& picture, const QString& id, MediaViewerState* state);
    bool isOpen() const;

    MediaViewerEditor* sheet() const;
    ScreenshotAnnotationDocument* document() const;
    const std::optional<QString>& mediumID() const { return m_id; }

private:
    void dismissed();

    MediaViewerKeyboardCapture* m_keys;
    QWidget* m_host;
    QPointer<ScreenshotAnnotationDocument> m_document;
    std::optional<QString> m_id;
    QPointer<MediaViewerEditor> m_sheet;
};

} // namespace tessarin
