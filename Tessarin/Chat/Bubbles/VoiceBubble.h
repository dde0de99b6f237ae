#pragma once

#include "Tessarin/Chat/Bubbles/BubblePart.h"
#include "Tessarin/Chat/Bubbles/MessageTextAction.h"
#include "Tessarin/Chat/Bubbles/VoiceBubbleState.h"
#include "Tessarin/Platform/Speech/SpeechRecognition.h"
#include "Tessarin/Voice/AudioFilePlayer.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QMenu;
class QMessageBox;
class QTimer;

namespace tessarin {

class AppPreferences;
class Spinner;
class VoicePlayback;
class VoiceTranscriptionView;

// One voice message in the timeline: a bar as long as the clip with a play or pause icon, the
// waveform whose played part fills in, and the length in seconds; an unread dot until it has
// been played here, and the transcript below on request or, for received messages, when the
// preferences ask for it. A press asks for the download while the clip is not on disk, and
// otherwise plays, pauses, resumes or replays it.
class VoiceBubble : public BubblePart {
    Q_OBJECT
public:
    static constexpr int barHeight = 36;

    struct Inputs {
        qint64 durationMs = 0;
        QByteArray waveform;
        std::optional<QUrl> localURL;
        bool outgoing = false;
        bool isUnread = false;
        std::function<void()> onNeedsDownload;
        std::function<void()> onViewed;
        QList<MessageTextAction> messageActions;
        // What the caller knows of the clip's transfer: one runs, or the last one failed.
        bool transferring = false;
        std::optional<QString> downloadNotice;
        // transcribeVoiceMessages and voiceRecognitionLanguage, followed as they change.
        const AppPreferences* preferences = nullptr;
        bool reduceMotion = false;
        AudioFilePlayer::Factory makePlayer;
        SpeechRecognition recognition = SpeechRecognition::system();
        // The message's state across rebuilds of its row; none: the bubble's own.
        std::shared_ptr<VoiceBubbleState> state;
        // The page's voice messages, which play one at a time; none: this one alone.
        std::shared_ptr<VoicePlayback> playback;
    };

    explicit VoiceBubble(Inputs inputs, QWidget* parent = nullptr);
    ~VoiceBubble() override;

    const Inputs& inputs() const { return m_inputs; }
    QSize sizeForWidth(int limit) const override;

    // The bar's width: 72 points up to one second, 198 from a minute, linear between.
    static double barWidth(qint64 durationMs);
    // Whole seconds, rounded up; 0 for a negative length. Rounded up without adding first: a
    // peer's length can sit at the top of the range.
    static constexpr qint64 seconds(qint64 durationMs)
    {
        if (durationMs < 0)
            return 0;
        return durationMs / 1000 + (durationMs % 1000 != 0 ? 1 : 0);
    }

    // A press of the bar.
    void press();
    // The clip arrived (or went): playback stops and starts over.
    void setLocalURL(std::optional<QUrl> url);

    bool isPlaying() const { return m_state->isPlaying; }
    bool isDownloading() const { return m_state->isDownloading; }
    bool hasPlayed() const { return m_state->hasPlayed; }
    double progress() const { return m_state->progress; }
    std::optional<QString> playbackError() const { return m_playbackError; }
    QMessageBox* playbackAlert() const;
    bool showsUnreadDot() const { return m_inputs.isUnread && !m_state->hasPlayed; }
    QString spokenDescription() const;
    // The download notice as drawn: one line, ending in "…" where the bubble is too narrow.
    std::optional<QString> shownNotice() const;
    // "转文字" or "隐藏文字".
    QString transcriptMenuTitle() const;
    void toggleTranscript();
    VoiceTranscriptionView* transcriptView() const { return m_transcript; }
    QMenu* makeContextMenu();

signals:
    // The transcript came, went or changed its height.
    void sizeChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    bool transcriptOn() const;
    bool transcribeAutomatically() const;
    QString recognitionLanguage() const;
    QRectF barRect() const;
    double rowWidth() const;
    void tick();
    void leaveScreen();
    void setPlaying(bool playing);
    // Makes and prepares the player on a worker thread, then plays when this bubble still shows
    // that file.
    QCoro::Task<void> openAndPlay();
    void startPlayback();
    void showPlaybackError(QString message);
    void render();
    void refreshDescription();
    void placeChildren();

    Inputs m_inputs;
    std::shared_ptr<VoiceBubbleState> m_state;
    bool m_counted = false; // among the state's visible bubbles
    std::optional<QString> m_playbackError;
    QTimer* m_progressTimer;
    Spinner* m_spinner;
    VoiceTranscriptionView* m_transcript = nullptr;
    QPointer<QMessageBox> m_alert;
};

} // namespace tessarin
