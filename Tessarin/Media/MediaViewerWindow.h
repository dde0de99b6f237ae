#pragma once

#include "Tessarin/Model/MomentMediaPresentation.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <optional>

class QWidget;

namespace tessarin {

class MediaViewerImageLoader;
class MediaViewerState;
class MomentImagePreview;

// Separate viewer windows, as many as are opened. Each shows the media in its own viewer state
// and owns the temporary copies it was given, which it deletes when it closes. Main thread.
namespace MediaViewerWindow {

using FavoriteAction = std::function<QCoro::Task<bool>(QUrl)>;
using ForwardAction = std::function<void(QUrl)>;

// One window and what it owns; alive from show() until its window closes.
class Controller : public QObject {
    Q_OBJECT
public:
    Controller(const QList<MomentPreviewMedia>& media, const std::optional<QString>& selectedID, FavoriteAction onFavorite,
               ForwardAction onForward, QList<QUrl> ownedURLs, MediaViewerImageLoader* loader = nullptr);
    ~Controller() override;

    QUuid identifier() const { return m_identifier; }
    QWidget* window() const;
    MediaViewerState* viewerState() const { return m_viewerState; }
    MomentImagePreview* preview() const;
    const QList<QUrl>& ownedURLs() const { return m_ownedURLs; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void windowWillClose();

    QUuid m_identifier = QUuid::createUuid();
    QList<QUrl> m_ownedURLs;
    QPointer<MediaViewerImageLoader> m_loader;
    MediaViewerState* m_viewerState;
    QPointer<QWidget> m_window;
    QPointer<MomentImagePreview> m_preview;
    bool m_closed = false;
};

// The open windows by identifier.
QHash<QUuid, Controller*>& controllers();

// Opens a new window, key and in front, without activating the application.
Controller* show(const QList<MomentPreviewMedia>& media, const std::optional<QString>& selectedID,
                 FavoriteAction onFavorite, ForwardAction onForward, QList<QUrl> ownedURLs,
                 MediaViewerImageLoader* loader = nullptr);

} // namespace MediaViewerWindow
} // namespace tessarin
