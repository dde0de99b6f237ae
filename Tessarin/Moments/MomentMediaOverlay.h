#pragma once

#include "Tessarin/Model/MomentMediaPresentation.h"

#include <QPointer>
#include <QWidget>

#include <functional>

namespace tessarin {

class AppModel;
class MediaViewerImageLoader;
class MediaViewerState;
class MomentImagePreview;
class ProfileAvatarStore;

// Shows one request for a post's media in the viewer, covering the widget it is laid over, with
// a state of its own; favoriting goes through the model, and each forward opens a forwarding
// window of its own, its chats drawn with `avatarStore`'s pictures. Closing calls `onClose`,
// which clears whatever holds the request.
class MomentMediaOverlay : public QWidget {
    Q_OBJECT
public:
    MomentMediaOverlay(AppModel* model, ProfileAvatarStore* avatarStore, MomentMediaPresentation presentation,
                       std::function<void()> onClose, QWidget* host, MediaViewerImageLoader* loader = nullptr);
    ~MomentMediaOverlay() override;

    const MomentMediaPresentation& presentation() const { return m_presentation; }
    MomentImagePreview* preview() const { return m_preview; }
    MediaViewerState* state() const { return m_state; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<AppModel> m_model;
    MomentMediaPresentation m_presentation;
    MediaViewerState* m_state;
    MomentImagePreview* m_preview;
};

} // namespace tessarin
