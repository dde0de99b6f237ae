/*
 * Runs the loading of one selected picture or video and tells observers about each change of
 * state. Operations change the selection, zoom, mode or turns and then call loadSelectedMedia(),
 * which ends the previous load and starts a decode or opens a player. Results arrive later and are
 * accepted only if the generation they were started with is still current. Edited copies replace a
 * medium's own file by id, and close() deletes them.
 */
#include "Tessarin/Media/MediaViewerState.h"

#include "Tessarin/Media/MediaViewerFailure.h"
#include "TessarinCore/Connection/EventLoopTurn.h"

#include <QAudioOutput>
#include <QMediaPlayer>

#include <algorithm>

namespace tessarin {

MediaViewerState::MediaViewerState(const QList<MomentPreviewMedia>& media, const std::optional<QString>& selectedID,
                                   MediaViewerImageLoader* loader, QObject* parent)
    : QObject(parent)
    , m_loader(loader ? loader : &MediaViewerImageLoader::shared())
    , m_selection(media, selectedID)
{
}

// Calls off a running decode. Its coroutine may still resume afterwards, finds its QPointer empty
// and returns.
MediaViewerState::~MediaViewerState()
{
    if (m_loadCancelled)
        m_loadCancelled->store(true);
}

// Stores a value and announces it, the specific signal first and changed() second; an equal value
// is silent. The member is set before the signals, so a slot reads the new value.
template <typename T, typename Signal>
void MediaViewerState::assign(T& member, T value, Signal signal)
{
    if (member == value)
        return;
    member = std::move(value);
    Q_EMIT(this->*signal)();
    Q_EMIT changed();
}

void MediaViewerState::setSelection(MediaViewerSelection selection)
{
    assign(m_selection, std::move(selection), &MediaViewerState::selectionChanged);
}

void MediaViewerState::setImage(std::optional<MediaViewerLoadedImage> image)
{
    // A new picture is news even when it looks the same.
    m_image = std::move(image);
    Q_EMIT imageChanged();
    Q_EMIT changed();
}

void MediaViewerState::setPlayer(QMediaPlayer* player)
{
    assign(m_player, player, &MediaViewerState::playerChanged);
}

void MediaViewerState::setLoading(bool loading)
{
    assign(m_loading, loading, &MediaViewerState::loadingChanged);
}

void MediaViewerState::setBusy(bool busy)
{
    assign(m_busy, busy, &MediaViewerState::busyChanged);
}

void MediaViewerState::setErrorMessage(std::optional<QString> message)
{
    assign(m_errorMessage, std::move(message), &MediaViewerState::errorMessageChanged);
}

void MediaViewerState::setStatus(std::optional<QString> status)
{
    assign(m_status, std::move(status), &MediaViewerState::statusChanged);
}

void MediaViewerState::setZoom(double zoom)
{
    // The limits apply before the comparison: at 8.0, a factor of 1.25 asks for 10.0, is cut back
    // to 8.0 and emits nothing.
    assign(m_zoom, std::clamp(zoom, minimumZoom, maximumZoom), &MediaViewerState::zoomChanged);
}

void MediaViewerState::setActualPixels(bool actualPixels)
{
    assign(m_actualPixels, actualPixels, &MediaViewerState::actualPixelsChanged);
}

void MediaViewerState::setTurns(int turns)
{
    assign(m_turns, turns, &MediaViewerState::turnsChanged);
}

void MediaViewerState::setEditedURLs(QHash<QString, QUrl> urls)
{
    assign(m_editedURLs, std::move(urls), &MediaViewerState::editedURLsChanged);
}

bool MediaViewerState::isImageSelected() const
{
    const std::optional<MomentPreviewMedia> selected = m_selection.selectedMedia();
    return selected && selected->kind == MomentPreviewMedia::Kind::image;
}

QUrl MediaViewerState::editedURL(const MomentPreviewMedia& medium) const
{
    return m_editedURLs.value(medium.id, medium.url);
}

void MediaViewerState::cancelLoad()
{
    // The running decode holds the same flag, so it must be set before this side lets go of it.
    if (m_loadCancelled)
        m_loadCancelled->store(true);
    m_loadCancelled.reset();
    // Videos have no cancel flag; the new generation is what turns their late signals away, and it
    // also covers a decode that finished before the flag was set.
    m_generation = QUuid::createUuid();
}

void MediaViewerState::loadSelectedMedia()
{
    // The old player and decode go first, so nothing they still deliver can land in the state that
    // is reset below.
    releasePlayer();
    cancelLoad();
    m_fullResolutionLoaded = false;
    setImage(std::nullopt);
    setErrorMessage(std::nullopt);
    const std::optional<MomentPreviewMedia> selected = m_selection.selectedMedia();
    if (!selected) {
        setLoading(false);
        return;
    }
    const QUrl url = editedURL(*selected);
    setLoading(true);
    if (selected->kind == MomentPreviewMedia::Kind::video) {
        loadVideo(url, m_generation);
        return;
    }
    m_loadCancelled = std::make_shared<std::atomic_bool>(false);
    // The returned task is dropped on purpose of the design: a QCoro coroutine starts at once and
    // runs on without its handle. The generation and flag are passed by value, so it keeps those
    // of its own load.
    loadImage(url, m_generation, m_loadCancelled);
}

QCoro::Task<void> MediaViewerState::loadImage(QUrl url, QUuid generation, MediaViewerCancelFlag cancelled)
{
    // The object can be destroyed while the coroutine is suspended, so everything after the awaits
    // goes through this pointer.
    QPointer<MediaViewerState> self(this);
    // Fixed before the first suspension, since zoom and mode can change meanwhile; the same value
    // is recorded below as what was really decoded.
    const bool fullResolution = m_actualPixels || m_zoom > 1.0;
    std::optional<MediaViewerLoadedImage> loaded;
    // C++ allows no co_await inside a catch block, so the failure is carried out of it and handled
    // after the next turn.
    std::exception_ptr failure;
    try {
        QCoro::Task<MediaViewerLoadedImage> decoding = m_loader->loadImage(url, fullResolution, m_turns, cancelled);
        MediaViewerLoadedImage decoded = co_await std::move(decoding);
        loaded = std::move(decoded);
    } catch (...) {
        failure = std::current_exception();
    }
    // A decode that was done before it was awaited would otherwise land inside the call that
    // started it; the outcome always comes on a later turn, after the caller saw the load begin.
    co_await nextEventLoopTurn();
    // The test for self comes first because the generation is read through it. A load that was
    // superseded ends here without touching the picture, the error or the loading flag, which now
    // belong to its successor.
    if (!self || cancelled->load() || self->m_generation != generation)
        co_return;
    if (failure) {
        self->fail(generation, mediaViewerFailureText(failure));
        co_return;
    }
    // Set ahead of the picture, so slots run by setImage() already see the matching resolution
    // flag.
    self->m_fullResolutionLoaded = fullResolution;
    self->setImage(std::move(loaded));
    self->setLoading(false);
}

// Opens a local file in a new player that stays in m_pendingPlayer until the media is loaded; then
// it becomes m_player and starts. The handlers compare both the player and the generation, so
// signals of a replaced player do nothing.
void MediaViewerState::loadVideo(const QUrl& url, const QUuid& generation)
{
    if (!url.isLocalFile()) {
        fail(generation, MediaViewerFailure(MediaViewerFailure::Kind::unavailable).description());
        return;
    }
    auto* player = new QMediaPlayer(this);
    player->setAudioOutput(new QAudioOutput(player));
    m_pendingPlayer = player;
    const auto unavailable = [this, player, generation] {
        if (m_pendingPlayer == player && m_generation == generation)
            fail(generation, MediaViewerFailure(MediaViewerFailure::Kind::unavailable).description());
    };
    connect(player, &QMediaPlayer::mediaStatusChanged, this, [this, player, generation, unavailable](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::InvalidMedia) {
            unavailable();
            return;
        }
        if (m_pendingPlayer != player || m_generation != generation)
            return;
        if (status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia) {
            // Cleared on the first of the two states: BufferedMedia following LoadedMedia then
            // fails the test above, and the video is not started twice.
            m_pendingPlayer = nullptr;
            setPlayer(player);
            player->play();
            setLoading(false);
        }
    });
    connect(player, &QMediaPlayer::errorOccurred, this, [this, player, generation, unavailable](QMediaPlayer::Error error) {
        if (error == QMediaPlayer::NoError)
            return;
        // An error before the video was ready fails the load. If InvalidMedia already did so,
        // releasePlayer() has cleared the pending player and this handler does not report it
        // again.
        if (m_pendingPlayer == player) {
            unavailable();
            return;
        }
        // A video that stops playing keeps its paused player and says so.
        if (m_player == player && m_generation == generation) {
            setErrorMessage(tr("视频无法播放"));
            player->pause();
        }
    });
    // The source is set after both connections, so no status or error it causes goes unheard.
    player->setSource(url);
}

// Ends a load with a message, unless a newer load has begun. It can run inside a signal of the
// very player it releases, which is why releasePlayer() defers the deletion.
void MediaViewerState::fail(const QUuid& generation, const QString& message)
{
    if (m_generation != generation)
        return;
    setLoading(false);
    setErrorMessage(message);
    releasePlayer();
}

// View settings are reset before loading because the load reads them: zoom 1.0 without
// actual-pixels mode asks for the smaller preview, and the turns go to the decoder.
void MediaViewerState::resetViewAndLoad()
{
    setZoom(1.0);
    setActualPixels(false);
    setTurns(0);
    setStatus(std::nullopt);
    loadSelectedMedia();
}

void MediaViewerState::move(int offset)
{
    if (m_busy)
        return;
    const std::optional<QString> before = m_selection.selectedID;
    MediaViewerSelection moved = m_selection;
    moved.move(offset);
    // Assigned directly, since setSelection() would stay silent when the step changed nothing.
    m_selection = std::move(moved);
    // Observers hear of every step, also one past either end.
    Q_EMIT selectionChanged();
    Q_EMIT changed();
    if (m_selection.selectedID != before)
        resetViewAndLoad();
}

void MediaViewerState::replaceMedia(const QList<MomentPreviewMedia>& media, const std::optional<QString>& selectedID)
{
    const std::optional<MomentPreviewMedia> before = m_selection.selectedMedia();
    std::optional<QString> keep = selectedID;
    // Without a given id the medium shown so far is kept; if it is no longer in the new list, the
    // selection falls to the first medium.
    if (!keep && before)
        keep = before->id;
    setSelection(MediaViewerSelection(media, keep));
    if (m_selection.selectedMedia() != before)
        resetViewAndLoad();
}

void MediaViewerState::zoomBy(double factor)
{
    if (!isImageSelected() || m_busy)
        return;
    setZoom(m_zoom * factor);
    // Going from 1.0 to 1.25 reloads at full resolution if only a preview is there; going to 0.8
    // keeps the preview.
    if (m_zoom > 1.0 && !m_fullResolutionLoaded)
        loadSelectedMedia();
}

void MediaViewerState::fitToWindow()
{
    setActualPixels(false);
    setZoom(1.0);
    loadSelectedMedia();
}

void MediaViewerState::showActualPixels()
{
    setActualPixels(true);
    setZoom(1.0);
    loadSelectedMedia();
}

void MediaViewerState::rotateClockwise()
{
    if (!isImageSelected() || m_busy)
        return;
    // Runs 0, 1, 2, 3 and back to 0. The turn is made by the loader, so the picture is loaded
    // again.
    setTurns((m_turns + 1) % 4);
    loadSelectedMedia();
}

QCoro::Task<MediaViewerLoadedImage> MediaViewerState::fullResolutionImage()
{
    // Without a picture the loader is handed no file, which it reports as unavailable: the
    // failure comes after the first suspension, as coroutines here need.
    const std::optional<MomentPreviewMedia> selected = m_selection.selectedMedia();
    const QUrl url = isImageSelected() ? editedURL(*selected) : QUrl();
    // No cancel flag is passed, so cancelLoad() does not stop this decode. URL and turns are read
    // before the await, and nothing of this object is used after it.
    QCoro::Task<MediaViewerLoadedImage> decoding = m_loader->loadImage(url, true, m_turns);
    MediaViewerLoadedImage decoded = co_await std::move(decoding);
    co_return decoded;
}

void MediaViewerState::recordEditedCopy(const QUrl& url, const QString& mediaID)
{
    const bool listed = std::any_of(m_selection.media.cbegin(), m_selection.media.cend(),
                                    [&](const MomentPreviewMedia& medium) { return medium.id == mediaID; });
    // The medium may have left the list while it was being edited; its copy would then have no
    // owner, so it is deleted at once.
    if (!listed) {
        m_loader->removeTemporary(url);
        return;
    }
    QHash<QString, QUrl> urls = m_editedURLs;
    // A second edit replaces the first, whose file is deleted; recording the same URL again must
    // not delete the file in use.
    if (const auto older = urls.constFind(mediaID); older != urls.cend() && *older != url)
        m_loader->removeTemporary(*older);
    urls.insert(mediaID, url);
    setEditedURLs(std::move(urls));
    // The copy is stored before this reload, which looks its URL up through editedURL().
    if (m_selection.selectedID == mediaID)
        resetViewAndLoad();
}

void MediaViewerState::releasePlayer()
{
    // A player moves from pending to current and is never in both places, so none is released
    // twice.
    for (QMediaPlayer* player : {m_player, m_pendingPlayer}) {
        if (!player)
            continue;
        // Disconnected first, so that pausing and clearing the source cannot call the handlers of
        // loadVideo().
        player->disconnect(this);
        player->pause();
        player->setSource(QUrl());
        player->deleteLater();
    }
    m_pendingPlayer = nullptr;
    setPlayer(nullptr);
}

// Can be called again: the second call finds no player and no copies left and merely announces the
// empty picture once more.
void MediaViewerState::close()
{
    cancelLoad();
    releasePlayer();
    setImage(std::nullopt);
    if (m_loader) {
        for (const QUrl& url : std::as_const(m_editedURLs))
            m_loader->removeTemporary(url);
    }
    setEditedURLs({});
}

} // namespace tessarin
