#pragma once

#include "Tessarin/Media/MediaViewerImageLoader.h"
#include "Tessarin/Media/MediaViewerSelection.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QUuid>

#include <memory>
#include <optional>

class QMediaPlayer;

namespace tessarin {

// The state of one image and video viewer: the media and the one selected, its decoded picture
// or its player, the loading flag and texts, zoom, actual-pixels mode, quarter turns and the
// edited copies made while it is open. Loads run only through the operations below; each one
// supersedes the last (a new generation), so late results are dropped. The owner calls close()
// before dropping it. Main thread.
class MediaViewerState : public QObject {
    Q_OBJECT
public:
    static constexpr double minimumZoom = 0.25;
    static constexpr double maximumZoom = 8.0;

    MediaViewerState(const QList<MomentPreviewMedia>& media, const std::optional<QString>& selectedID,
                     MediaViewerImageLoader* loader = nullptr, QObject* parent = nullptr);
    ~MediaViewerState() override;

    const MediaViewerSelection& selection() const { return m_selection; }
    const std::optional<MediaViewerLoadedImage>& image() const { return m_image; }
    QMediaPlayer* player() const { return m_player; }
    bool loading() const { return m_loading; }
    bool busy() const { return m_busy; }
    void setBusy(bool busy);
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }
    const std::optional<QString>& status() const { return m_status; }
    void setStatus(std::optional<QString> status);
    double zoom() const { return m_zoom; }
    bool actualPixels() const { return m_actualPixels; }
    int turns() const { return m_turns; }
    bool fullResolutionLoaded() const { return m_fullResolutionLoaded; }
    const QHash<QString, QUrl>& editedURLs() const { return m_editedURLs; }
    MediaViewerImageLoader& loader() const { return *m_loader; }

    bool isImageSelected() const;
    // The recorded edited copy of the medium, else its own file.
    QUrl editedURL(const MomentPreviewMedia& medium) const;

    void loadSelectedMedia();
    void resetViewAndLoad();
    void move(int offset);
    // Keeps the given id, else the medium shown now; reloads only when that medium changed.
    void replaceMedia(const QList<MomentPreviewMedia>& media, const std::optional<QString>& selectedID);
    void zoomBy(double factor);
    void fitToWindow();
    void showActualPixels();
    void rotateClockwise();
    // The selected picture at full resolution, turned as shown, for actions; never touches the
    // shown state. Throws MediaViewerFailure::unavailable when no picture is selected.
    QCoro::Task<MediaViewerLoadedImage> fullResolutionImage();
    // Takes over an edited copy (a temporary PNG) for the medium with that id.
    void recordEditedCopy(const QUrl& url, const QString& mediaID);
    void releasePlayer();
    // Stops loading, drops picture and player, deletes the edited copies.
    void close();

signals:
    // Every observable change also emits changed().
    void changed();
    void selectionChanged();
    void imageChanged();
    void playerChanged();
    void loadingChanged();
    void busyChanged();
    void errorMessageChanged();
    void statusChanged();
    void zoomChanged();
    void actualPixelsChanged();
    void turnsChanged();
    void editedURLsChanged();

private:
    template <typename T, typename Signal>
    void assign(T& member, T value, Signal signal);
    void setSelection(MediaViewerSelection selection);
    void setImage(std::optional<MediaViewerLoadedImage> image);
    void setPlayer(QMediaPlayer* player);
    void setLoading(bool loading);
    void setErrorMessage(std::optional<QString> message);
    void setZoom(double zoom);
    void setActualPixels(bool actualPixels);
    void setTurns(int turns);
    void setEditedURLs(QHash<QString, QUrl> urls);
    void fail(const QUuid& generation, const QString& message);
    QCoro::Task<void> loadImage(QUrl url, QUuid generation, MediaViewerCancelFlag cancelled);
    void loadVideo(const QUrl& url, const QUuid& generation);
    void cancelLoad();

    QPointer<MediaViewerImageLoader> m_loader;
    MediaViewerSelection m_selection;
    std::optional<MediaViewerLoadedImage> m_image;
    QMediaPlayer* m_player = nullptr;
    // The video being opened, before it is known to play.
    QMediaPlayer* m_pendingPlayer = nullptr;
    bool m_loading = false;
    bool m_busy = false;
    std::optional<QString> m_errorMessage;
    std::optional<QString> m_status;
    double m_zoom = 1.0;
    bool m_actualPixels = false;
    int m_turns = 0;
    bool m_fullResolutionLoaded = false;
    QHash<QString, QUrl> m_editedURLs;
    MediaViewerCancelFlag m_loadCancelled;
    QUuid m_generation = QUuid::createUuid();
};

} // namespace tessarin
