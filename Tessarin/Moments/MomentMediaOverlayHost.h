#pragma once

#include <QObject>
#include <QPointer>
#include <QUuid>

class QWidget;

namespace tessarin {

class AppModel;
class MomentMediaOverlay;
class ProfileAvatarStore;

// Lays the viewer over the main window while the model holds a request for a post's media, and
// clears the request when the viewer closes. When a sheet of the window is open, the viewer is
// laid over that sheet, since the window beneath takes no input then.
class MomentMediaOverlayHost : public QObject {
    Q_OBJECT
public:
    // `avatarStore` holds the pictures of the chats a medium is forwarded to.
    MomentMediaOverlayHost(AppModel* model, ProfileAvatarStore* avatarStore, QWidget* host);
    ~MomentMediaOverlayHost() override;

    MomentMediaOverlay* overlay() const;

private:
    void refresh();
    QWidget* coveredWidget() const;

    QPointer<AppModel> m_model;
    ProfileAvatarStore* m_avatarStore;
    QPointer<QWidget> m_host;
    QPointer<MomentMediaOverlay> m_overlay;
};

} // namespace tessarin
