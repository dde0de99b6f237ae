#pragma once

#include "Tessarin/Model/MomentMediaPresentation.h"

#include <QDialog>

namespace tessarin {

class MediaViewerImageLoader;
class MediaViewerState;
class MomentImagePreview;

// The media viewer over a favorited moment's saved copy: the archived pictures and video in a
// sheet of their own, with no favorite and no forward action. Closing the viewer closes the sheet,
// which emits finished().
class MomentFavoriteMediaSheet : public QDialog {
    Q_OBJECT
public:
    MomentFavoriteMediaSheet(const QList<MomentPreviewMedia>& media, const QString& selectedID, QWidget* parent = nullptr,
                             MediaViewerImageLoader* loader = nullptr);
    ~MomentFavoriteMediaSheet() override;

    MediaViewerState* state() const { return m_state; }
    MomentImagePreview* preview() const { return m_preview; }

public slots:
    // Escape and the window's close button leave through the viewer, so its state ends too.
    void reject() override;

private:
    MediaViewerState* m_state;
    MomentImagePreview* m_preview;
};

} // namespace tessarin
