/*
 * Wraps an image preview and its viewer state in a window-modal dialog. Dismissal takes a detour:
 * reject() closes the preview, and the callback given to the preview runs the dialog's own reject.
 */
#include "Tessarin/Favorites/MomentFavoriteMediaSheet.h"

#include "Tessarin/Media/MediaViewerState.h"
#include "Tessarin/Media/MomentImagePreview.h"

#include <QVBoxLayout>

namespace tessarin {

MomentFavoriteMediaSheet::MomentFavoriteMediaSheet(const QList<MomentPreviewMedia>& media, const QString& selectedID,
                                                   QWidget* parent, MediaViewerImageLoader* loader)
    : QDialog(parent), m_state(new MediaViewerState(media, selectedID, loader, this))
{
    setWindowModality(Qt::WindowModal);
    setMinimumSize(560, 420);
    resize(900, 660);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // A saved copy offers neither favoriting again nor forwarding.
    m_preview = new MomentImagePreview(m_state, {}, {}, [this] { QDialog::reject(); }, this);
    layout->addWidget(m_preview);
}

// The callback names QDialog::reject() explicitly; a plain virtual call there would come back
// here.
void MomentFavoriteMediaSheet::reject()
{
    m_preview->close();
}

// Covers a sheet destroyed without being dismissed, for example with its parent window. The state
// is a child object, so it still exists at this point.
MomentFavoriteMediaSheet::~MomentFavoriteMediaSheet()
{
    m_state->close();
}

} // namespace tessarin
