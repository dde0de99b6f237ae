/*
 * Takes a voice clip from the microphone request to a finished file. start() asks for access, then
 * builds and starts the platform recorder on a worker; a timer then polls it for time and level
 * until stop() or cancel(). stop() publishes its result at once while a worker still finishes the
 * file, so callers await finished() before using the clip. m_pendingStart holds the current
 * start's token, and stop() and cancel() clear it, which is how a suspended start learns that it
 * was abandoned.
 */
#include "Tessarin/Voice/VoiceRecorder.h"

#include "Tessarin/Model/PrivateScratchFolder.h"
#include "Tessarin/Model/TaskCancelledError.h"
#include "Tessarin/Voice/GStreamerAudioRecorder.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtConcurrent>

#include <algorithm>
#include <cmath>

namespace tessarin {

namespace {

// start() names files with these two and sweep() finds leftovers by them, so they must change
// together.
constexpr char filePrefix[] = "voice-";
constexpr char fileSuffix[] = ".m4a";

// Stands in when the environment has no request of its own. It suspends once, so it finishes
// asynchronously as a real prompt would.
QCoro::Task<bool> accessGranted()
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    co_return true;
}

// Returns at once; `closed` runs when the alert finishes, whichever way it was dismissed, and
// after the settings were opened if that button was chosen.
void presentAlert(QWidget* parent, const std::function<void()>& openSettings, std::function<void()> closed)
{
    auto* alert = new QMessageBox(QMessageBox::Warning, VoiceRecorder::tr("无法录音：没有麦克风权限"),
                                  VoiceRecorder::tr("无法录音：没有麦克风权限"), QMessageBox::NoButton, parent);
    alert->setInformativeText(
        VoiceRecorder::tr("请在系统设置的「隐私与安全性 → 麦克风」中允许 Tessarin 使用麦克风。当前没有开始录音。"));
    QPushButton* settings = nullptr;
    if (openSettings)
        settings = alert->addButton(VoiceRecorder::tr("去系统设置"), QMessageBox::AcceptRole);
    alert->addButton(VoiceRecorder::tr("取消"), QMessageBox::RejectRole);
    // Nobody keeps the alert, so it deletes itself on closing.
    alert->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(alert, &QMessageBox::finished, alert, [alert, settings, openSettings, closed = std::move(closed)] {
        if (settings && alert->clickedButton() == settings)
            openSettings();
        closed();
    });
    alert->open();
}

// Stopping waits for the media library to finish the file, which can take seconds; the window
// goes on meanwhile. A file deleted before it is finished is simply gone (the recorder writes to
// what it has open).
QFuture<bool> stopOffMainThread(std::shared_ptr<AudioFileRecorder> recorder)
{
    // The lambda owns the recorder, which therefore lives until stop() returns even if the
    // VoiceRecorder is gone. Dropping the returned future neither cancels nor waits for the work.
    return QtConcurrent::run([recorder = std::move(recorder)] { return recorder->stop(); });
}

// The worker's outcome: a recorder that is already recording, the error its factory threw, or
// neither when it would not prepare or record.
struct StartedRecorder {
    std::shared_ptr<AudioFileRecorder> recorder;
    std::exception_ptr creationError;
};

} // namespace

// what() may not throw and hands out a pointer, so the text is made here and kept. description()
// reads m_kind, which must stay declared before m_utf8.
VoiceRecorder::RecordingError::RecordingError(Kind kind) : m_kind(kind), m_utf8(description().toUtf8()) {}

QString VoiceRecorder::RecordingError::description() const
{
    switch (m_kind) {
    case Kind::permissionDenied:
        return VoiceRecorder::tr("没有麦克风权限，请在系统设置中允许 Tessarin 使用麦克风。");
    case Kind::alreadyRecording:
        return VoiceRecorder::tr("已有录音正在进行。");
    case Kind::unfinished:
        return VoiceRecorder::tr("录音已中断，这段语音无法播放，没有发送。请检查麦克风后重新录音。");
    case Kind::unableToStart:
        break;
    }
    return VoiceRecorder::tr("无法开始录音，请检查麦克风是否可用。");
}

VoiceRecorder::VoiceRecorder(Environment environment, QObject* parent)
    : QObject(parent), m_environment(std::move(environment)), m_meteringTimer(new QTimer(this))
{
    // Parts left empty get their defaults here, so the other methods can call them without
    // checking.
    if (!m_environment.requestMicrophoneAccess)
        m_environment.requestMicrophoneAccess = accessGranted;
    if (!m_environment.makeRecorder)
        m_environment.makeRecorder = GStreamerAudioRecorder::factory();
    if (m_environment.folder.isEmpty())
        m_environment.folder = defaultFolder();
    if (!m_environment.presentPermissionAlert)
        m_environment.presentPermissionAlert = [open = m_environment.openPrivacySettings](
                                                   QWidget* parent, std::function<void()> closed) {
            presentAlert(parent, open, std::move(closed));
        };
    m_meteringTimer->setInterval(meteringIntervalMs);
    // Qt's default coarse timers may drift by 5 percent; the samples should be evenly spaced.
    m_meteringTimer->setTimerType(Qt::PreciseTimer);
    connect(m_meteringTimer, &QTimer::timeout, this, &VoiceRecorder::meter);
}

VoiceRecorder::~VoiceRecorder() = default;

void VoiceRecorder::setAlertParent(QWidget* parent)
{
    m_alertParent = parent;
}

QString VoiceRecorder::defaultFolder()
{
    return PrivateScratchFolder::root(QStringLiteral("voice"));
}

// Files are matched by name alone, so run this before any recorder uses the folder: a clip in
// progress would match too.
void VoiceRecorder::sweep(const QString& folder)
{
    if (!PrivateScratchFolder::prepareRoot(folder))
        return;
    const QStringList names = QDir(folder).entryList({QLatin1String(filePrefix) + QLatin1Char('*') + QLatin1String(fileSuffix)},
                                                     QDir::Files | QDir::System | QDir::Hidden);
    for (const QString& name : names)
        QFile::remove(QDir(folder).filePath(name));
}

template <typename T>
void VoiceRecorder::assign(T& field, const T& value)
{
    // Unchanged values do not redraw the views that read them.
    if (field == value)
        return;
    // Stored before the signal, so slots read the new value. A method that assigns several fields
    // signals after each, which makes the order of its assignments visible to listeners.
    field = value;
    emit changed();
}

void VoiceRecorder::setRecordingResult(std::optional<RecordingResult> result) { assign(m_recordingResult, result); }

double VoiceRecorder::levelFromPower(double decibels)
{
    if (!std::isfinite(decibels) || decibels <= -60)
        return 0;
    // Decibels to amplitude: -20 gives 0.1, -6 about 0.5, and anything above 0 is held at 1.
    return std::min(std::pow(10.0, decibels / 20.0), 1.0);
}

int VoiceRecorder::elapsedFromSeconds(double seconds)
{
    // Written this way round so that NaN gives 0 as well.
    if (!(seconds > 0))
        return 0;
    // Capped before scaling, so a huge time cannot overflow the int: 75 seconds gives 60000.
    return int(std::lround(std::min(seconds, maximumMs / 1000.0) * 1000.0));
}

QByteArray VoiceRecorder::waveform(const std::vector<double>& samples)
{
    QByteArray bars(waveformBars, '\0');
    const size_t n = samples.size();
    const double peak = n ? *std::max_element(samples.begin(), samples.end()) : 0;
    // No samples or pure silence give 60 zero bars, and the division by the peak below is avoided.
    if (!(peak > 0))
        return bars;
    for (size_t i = 0; i < size_t(waveformBars); ++i) {
        // Each bar takes the loudest of its share: 1200 samples give 20 a bar, bar 1 covering 20
        // to 39. With fewer samples than bars a share could be empty, so it is widened to one
        // sample; with 30, each sample fills two bars.
        const size_t start = i * n / waveformBars;
        const size_t end = std::min(std::max((i + 1) * n / waveformBars, start + 1), n);
        const double loudest = *std::max_element(samples.begin() + long(start), samples.begin() + long(end));
        // A bar at 0.2 under a peak of 0.4 becomes 0.5 × 255, rounded to 128. Bars above 127 are
        // negative where char is signed, so read them back as unsigned.
        bars[qsizetype(i)] = char(quint8(std::lround(std::min(loudest / peak, 1.0) * 255)));
    }
    return bars;
}

void VoiceRecorder::finishStart(const QUuid& token)
{
    // A start that was replaced or abandoned leaves the newer state alone.
    if (m_pendingStart != token)
        return;
    m_pendingStart.reset();
    assign(m_isStarting, false);
}

QCoro::Task<void> VoiceRecorder::start()
{
    // The refusal is decided now, thrown after the first suspension.
    const bool refused = m_isRecording || m_pendingStart;
    const QUuid token = QUuid::createUuid();
    if (!refused) {
        // Set before the first suspension, so a second start() made meanwhile is refused.
        m_pendingStart = token;
        assign(m_isStarting, true);
    }
    // The recorder can be destroyed during any co_await below, so `self` is tested after each one
    // before members are touched.
    QPointer<VoiceRecorder> self(this);
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    if (refused)
        throw RecordingError(RecordingError::Kind::alreadyRecording);
    if (!self)
        throw TaskCancelledError();

    QCoro::Task<bool> asking = m_environment.requestMicrophoneAccess();
    const bool granted = co_await std::move(asking);
    if (!self)
        throw TaskCancelledError();
    // A refusal is handled before the token is compared, so the alert appears even if this start
    // was cancelled while the question was open.
    if (!granted) {
        showPermissionAlert();
        finishStart(token);
        throw RecordingError(RecordingError::Kind::permissionDenied);
    }
    // The token is gone after stop() or cancel(), or belongs to a later start; either way this one
    // ends as cancelled.
    if (m_pendingStart != token) {
        finishStart(token);
        throw TaskCancelledError();
    }

    if (!PrivateScratchFolder::prepareRoot(m_environment.folder)) {
        finishStart(token);
        throw RecordingError(RecordingError::Kind::unableToStart);
    }
    const QString path = QDir(m_environment.folder)
                             .filePath(QLatin1String(filePrefix) + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()
                                       + QLatin1String(fileSuffix));
    // Factory and path are captured by value, because the worker may outlive this object.
    QFuture<StartedRecorder> making = QtConcurrent::run([factory = m_environment.makeRecorder, path] {
        StartedRecorder started;
        try {
            started.recorder = factory(path, AudioRecordingSettings{});
        } catch (...) {
            QFile::remove(path);
            started.creationError = std::current_exception();
            return started;
        }
        if (!started.recorder->prepareToRecord() || !started.recorder->record(maximumMs / 1000.0)) {
            // Stopped and released before its file is deleted. This is already the worker, so a
            // slow stop does not hold up the window.
            started.recorder->stop();
            started.recorder.reset();
            QFile::remove(path);
        }
        return started;
    });
    StartedRecorder started = co_await making;
    // By now the platform recorder may be running, so an abandoned start has to stop it and delete
    // its file. `self` is tested first, since the token is a member.
    if (!self || m_pendingStart != token) {
        if (started.recorder) {
            stopOffMainThread(std::move(started.recorder));
            QFile::remove(path);
        }
        if (self)
            finishStart(token);
        throw TaskCancelledError();
    }
    if (started.creationError) {
        finishStart(token);
        std::rethrow_exception(started.creationError);
    }
    if (!started.recorder) {
        finishStart(token);
        throw RecordingError(RecordingError::Kind::unableToStart);
    }

    // Nothing suspends from here on. m_isStarting is cleared last, after m_isRecording is set, so
    // listeners see no idle moment in between.
    m_recorder = std::move(started.recorder);
    assign(m_recordingResult, std::optional<RecordingResult>());
    m_samples.clear();
    assign(m_elapsedMs, 0);
    assign(m_level, 0.0);
    m_startedAt.emplace();
    m_startedAt->start();
    assign(m_isRecording, true);
    m_meteringTimer->start();
    finishStart(token);
}

// Prefers the recorder's own time; while that is still 0 the clock started in start() fills in,
// and without a clock the last published value.
double VoiceRecorder::elapsedSeconds()
{
    const double t = m_recorder ? m_recorder->currentTime() : 0;
    if (t > 0)
        return t;
    if (m_startedAt)
        return m_startedAt->elapsed() / 1000.0;
    return m_elapsedMs / 1000.0;
}

void VoiceRecorder::takeLevel()
{
    m_recorder->updateMeters();
    assign(m_level, levelFromPower(m_recorder->averagePower(0)));
    // A minute of 50 ms ticks is 1200 samples, and stop() may add one more, hence the limit of
    // 1201.
    if (m_samples.size() < size_t(maximumSamples))
        m_samples.push_back(m_level);
}

void VoiceRecorder::meter()
{
    if (!m_recorder || !m_isRecording) {
        m_meteringTimer->stop();
        return;
    }
    const int elapsed = elapsedFromSeconds(elapsedSeconds());
    assign(m_elapsedMs, elapsed);
    // The recorder can also end by itself, and that is treated like a normal stop, so what was
    // recorded still becomes a result.
    if (elapsed >= maximumMs || !m_recorder->isRecording()) {
        stop(); // the result waits in recordingResult
        return;
    }
    takeLevel();
}

std::optional<RecordingResult> VoiceRecorder::stop()
{
    m_pendingStart.reset();
    assign(m_isStarting, false);
    // Without a recorder this only abandons a pending start; a repeated stop() returns the same
    // result again.
    if (!m_recorder)
        return m_recordingResult;
    // Time, last level and path are read first: the lines below give the recorder away and reset
    // the clock.
    const int elapsed = elapsedFromSeconds(elapsedSeconds());
    if (m_recorder->isRecording())
        takeLevel();
    m_meteringTimer->stop();
    const QString path = m_recorder->path();
    // Keyed by path so that finished() can find the work from the result alone. The move leaves
    // m_recorder empty, which marks the recording as over.
    m_finishing.insert(path, stopOffMainThread(std::move(m_recorder)));
    m_startedAt.reset();
    assign(m_isRecording, false);
    assign(m_elapsedMs, elapsed);
    assign(m_level, 0.0);
    RecordingResult result{QUrl::fromLocalFile(path), elapsed, waveform(m_samples)};
    m_samples.clear();
    // Published last, so a listener that sees the result also finds the recording flag and level
    // already reset.
    assign(m_recordingResult, std::optional<RecordingResult>(result));
    return result;
}

// Covers a start under way, a running recording and a stopped clip whose result is still held; the
// file of either of the last two is deleted.
void VoiceRecorder::cancel()
{
    m_pendingStart.reset();
    assign(m_isStarting, false);
    m_meteringTimer->stop();
    QString file;
    if (m_recorder)
        file = m_recorder->path();
    else if (m_recordingResult)
        file = m_recordingResult->url.toLocalFile();
    if (m_recorder)
        stopOffMainThread(std::move(m_recorder));
    if (!file.isEmpty())
        m_finishing.remove(file);
    m_startedAt.reset();
    assign(m_isRecording, false);
    assign(m_elapsedMs, 0);
    assign(m_level, 0.0);
    m_samples.clear();
    // Cleared before the file goes, so listeners drop the url while it still exists.
    assign(m_recordingResult, std::optional<RecordingResult>());
    if (!file.isEmpty())
        QFile::remove(file);
}

QCoro::Task<RecordingResult> VoiceRecorder::finished(RecordingResult result)
{
    const QString path = result.url.toLocalFile();
    std::optional<QFuture<bool>> finishing;
    if (m_finishing.contains(path))
        finishing = m_finishing.take(path);
    bool complete = true;
    if (finishing) {
        QFuture<bool> waiting = *finishing;
        // Only locals are used after this wait, so the recorder may be destroyed meanwhile.
        complete = co_await waiting;
    }
    if (!complete) {
        QFile::remove(path);
        throw RecordingError(RecordingError::Kind::unfinished);
    }
    co_return result;
}

void VoiceRecorder::showPermissionAlert()
{
    // Never two at once; every refused start shows it again once the last one closed.
    if (m_permissionAlertIsVisible)
        return;
    // Set before presenting, in case `closed` is called straight away. The alert may outlive this
    // object, hence the guarded pointer.
    m_permissionAlertIsVisible = true;
    QPointer<VoiceRecorder> self(this);
    m_environment.presentPermissionAlert(m_alertParent, [self] {
        if (self)
            self->m_permissionAlertIsVisible = false;
    });
}

} // namespace tessarin
