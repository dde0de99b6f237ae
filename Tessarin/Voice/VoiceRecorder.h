#pragma once

#include "Tessarin/Model/RecordingResult.h"
#include "Tessarin/Voice/AudioFileRecorder.h"
#include "Tessarin/Voice/WaveformBars.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QFuture>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTimer;
class QWidget;

namespace tessarin {

// Records one voice clip at a time from the microphone into a private temporary AAC file,
// meters the input every 50 ms for a live level and a 60-bar waveform, and stops by itself at
// one minute. Each conversation page owns one. Main thread only; only the making and starting
// of the platform recorder run on a worker thread.
class VoiceRecorder : public QObject {
    Q_OBJECT
public:
    static constexpr int meteringIntervalMs = 50;
    static constexpr int maximumMs = 60000;
    static constexpr int waveformBars = drawnWaveformBars;
    static constexpr int maximumSamples = 1201;

    class RecordingError : public std::exception {
    public:
        enum class Kind { permissionDenied, alreadyRecording, unableToStart, unfinished };
        explicit RecordingError(Kind kind);
        Kind kind() const { return m_kind; }
        QString description() const;
        const char* what() const noexcept override { return m_utf8.constData(); }

    private:
        Kind m_kind;
        QByteArray m_utf8;
    };

    // What the recorder works with; tests replace each part.
    struct Environment {
        // Asks for the microphone; the desktop grants it unless a sandbox says otherwise.
        std::function<QCoro::Task<bool>()> requestMicrophoneAccess;
        AudioFileRecorder::Factory makeRecorder;
        // Where recordings go: a private folder, made when missing.
        QString folder;
        // Shows the refused-microphone alert over `parent` and calls `closed` when it goes.
        std::function<void(QWidget* parent, std::function<void()> closed)> presentPermissionAlert;
        // Opens the desktop's privacy settings for the microphone; none hides the alert's button.
        std::function<void()> openPrivacySettings;
    };

    explicit VoiceRecorder(Environment environment = {}, QObject* parent = nullptr);
    ~VoiceRecorder() override;

    // $XDG_RUNTIME_DIR (else the cache folder) / "tessarin<instance>-voice".
    static QString defaultFolder();
    // Deletes every recording an earlier run left in `folder`.
    static void sweep(const QString& folder = defaultFolder());

    // Throws RecordingError, TaskCancelledError when cancel() or stop() came first, or the
    // platform's AudioFileRecorder::CreationError.
    QCoro::Task<void> start();
    // Ends the recording at once; its file is finished on a worker thread (see finished()).
    std::optional<RecordingResult> stop();
    void cancel();
    // The result once its file is finished. When the file could not be finished (the input
    // failed in a way that left no playable clip) it is deleted and RecordingError::unfinished
    // thrown: a clip that does not play is never handed on.
    QCoro::Task<RecordingResult> finished(RecordingResult result);

    bool isRecording() const { return m_isRecording; }
    bool isStarting() const { return m_isStarting; }
    int elapsedMs() const { return m_elapsedMs; }
    double level() const { return m_level; }
    const std::optional<RecordingResult>& recordingResult() const { return m_recordingResult; }
    void setRecordingResult(std::optional<RecordingResult> result);
    bool permissionAlertIsVisible() const { return m_permissionAlertIsVisible; }
    // The window the permission alert belongs to.
    void setAlertParent(QWidget* parent);

    // The level of an average power in decibels: 0 at or below -60 dB and for no number.
    static double levelFromPower(double decibels);
    // Elapsed milliseconds for a recorder time in seconds, capped at one minute.
    static int elapsedFromSeconds(double seconds);
    // 60 bars scaled to the loudest sample.
    static QByteArray waveform(const std::vector<double>& samples);

signals:
    // Any of the observable fields changed.
    void changed();

private:
    void meter();
    void takeLevel();
    double elapsedSeconds();
    void showPermissionAlert();
    void finishStart(const QUuid& token);
    template <typename T>
    void assign(T& field, const T& value);

    Environment m_environment;
    bool m_isRecording = false;
    bool m_isStarting = false;
    int m_elapsedMs = 0;
    double m_level = 0;
    std::optional<RecordingResult> m_recordingResult;
    std::shared_ptr<AudioFileRecorder> m_recorder;
    QTimer* m_meteringTimer;
    std::vector<double> m_samples;
    std::optional<QElapsedTimer> m_startedAt;
    std::optional<QUuid> m_pendingStart;
    bool m_permissionAlertIsVisible = false;
    QPointer<QWidget> m_alertParent;
    // Files being finished by their stopped platform recorders, by path.
    QHash<QString, QFuture<bool>> m_finishing;
};

} // namespace tessarin
