#pragma once

#include "Tessarin/Model/MediaGallery.h"

#include <QObject>
#include <QPointer>

namespace tessarin {

class AppModel;

// The live state of one gallery window, shared by the window and its view: what it shows, the
// model it calls and a revision that tells the view to load again. Main thread.
class MacMediaGalleryContext : public QObject {
    Q_OBJECT
public:
    MacMediaGalleryContext(MediaGallerySelection selection, AppModel* model, QObject* parent = nullptr);

    const MediaGallerySelection& selection() const { return m_selection; }
    // Notifies only when the selection differs.
    void setSelection(MediaGallerySelection selection);
    AppModel* model() const;
    // Notifies only for another object.
    void setModel(AppModel* model);
    int revision() const { return m_revision; }
    // Always notifies, also when nothing else changed.
    void increaseRevision();

signals:
    void selectionChanged();
    void modelChanged();
    void revisionChanged();

private:
    MediaGallerySelection m_selection;
    QPointer<AppModel> m_model;
    int m_revision = 0;
};

} // namespace tessarin
