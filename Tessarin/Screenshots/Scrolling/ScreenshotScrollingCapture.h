#pragma once

#include "Tessarin/Screenshots/Scrolling/StitchWorker.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QObject>
#include <QRectF>
#include <QSet>
#include <QUuid>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

class QLabel;
class QPushButton;

namespace tessarin {

class ScrollingCaptureHUD;
class ScrollingCaptureOutline;

// One long screenshot: photographs a region at most every 0.35 seconds while the user scrolls the
// page under it by hand, stitches the frames on its worker and shows its progress in a small
// control panel beside the region. Finish takes one last frame and hands the tall image to the
// completion; cancel hands back nothing. Errors are shown in the panel and pause the capture,
// never handed back. Main thread.
class ScreenshotScrollingCapture : public QObject {
    Q_OBJECT
public:
    static constexpr int frameIntervalMs = 350;
    static constexpr int rejectionsBeforePause = 3;

    enum class Phase { starting, sampling, paused, finishing, cancelling, ended };

    class CaptureFailure : public std::exception {
        Q_DECLARE_TR_FUNCTIONS(ScreenshotScrollingCapture)
    public:
        enum class Kind { noImage, compositionFailed };
        explicit CaptureFailure(Kind kind);
        Kind kind() const { return m_kind; }
        QString description() const;
        const char* what() const noexcept override { return m_utf8.constData(); }

    private:
        Kind m_kind;
        QByteArray m_utf8;
    };

    // The pixels of a region (global screen space: points, origin at the bottom left of the main
    // display), leaving out the given windows; ends with OperationCancelled once `stop` is asked.
    using CaptureFrame = std::function<QCoro::Task<QImage>(QRectF region, QSet<quint32> excludedWindowIDs,
                                                           std::stop_token stop)>;
    // Called once: the stitched image after a finish, nothing after a cancel.
    using Completion = std::function<void(std::optional<QImage>)>;

    struct Environment {
        CaptureFrame captureFrame;
        // Whether captures can leave windows out; when not, the panels are kept off the region.
        bool capturesLeaveWindowsOut = false;
        // The least time from the start of one capture to the start of the next.
        std::chrono::milliseconds frameInterval{frameIntervalMs};
    };

    ScreenshotScrollingCapture(QRectF region, Environment environment, Completion completion,
                               QObject* parent = nullptr);
    ~ScreenshotScrollingCapture() override;

    // Where the panel goes (global screen space): above the region, below it, right of it or
    // left of it, the first that fits the visible frame of the screen holding most of the
    // region, else that frame's top right corner. `screens` pairs each screen's frame with its
    // visible frame, in the screen list's order.
    static QRectF hudFrame(const QRectF& region, const QList<std::pair<QRectF, QRectF>>& screens);

    QUuid identifier() const { return m_identifier; }
    QRectF region() const { return m_region; }
    Phase phase() const { return m_phase; }
    bool hasImage() const { return m_hasImage; }
    bool isLimitReached() const { return m_limitReached; }
    int failedMatches() const { return m_failedMatches; }

    // Shows the outline and the control panel; once, after creation.
    void makeHUD();
    // Starts sampling, or resumes it after a pause.
    void start();
    void finish();
    void cancel();

    ScrollingCaptureHUD* hud() const { return m_hud.get(); }
    ScrollingCaptureOutline* outline() const { return m_outline.get(); }
    QLabel* statusLabel() const;
    QLabel* sizeLabel() const;
    QPushButton* finishButton() const;
    QPushButton* resumeButton() const;
    QPushButton* cancelButton() const;

signals:
    // The capture is over (just before the completion runs); whoever keeps it lets it go.
    void ended();

private:
    QCoro::Task<void> sample(int generation, std::stop_token stop);
    // The frame's update or why there is none; never throws.
    QCoro::Task<StitchWorker::Answer> takeFrame(std::stop_token stop);
    QCoro::Task<void> compose(bool takeLastFrame, std::stop_token stop);
    QCoro::Task<void> windDown();
    QCoro::Task<bool> waitUntil(std::chrono::steady_clock::time_point deadline, std::stop_token stop);
    void handleUpdate(const StitchWorker::Update& update);
    // Unless cancelling or ended.
    void pause(const QString& reason, bool limit);
    void pauseForFailure(const std::exception_ptr& failure);
    void setStatus(const QString& text);
    void updateControls();
    void closePanels();
    void end(std::optional<QImage> result);
    void samplingEnded();
    void finishingEnded();
    QSet<quint32> excludedWindowIDs() const;
    static QString failureText(const std::exception_ptr& failure);

    QUuid m_identifier;
    QRectF m_region;
    Environment m_environment;
    std::unique_ptr<StitchWorker> m_worker;
    Completion m_completion;
    Phase m_phase = Phase::starting;
    int m_generation = 0;
    bool m_inFlight = false;
    int m_failedMatches = 0;
    bool m_hasImage = false;
    bool m_limitReached = false;
    bool m_sampling = false;
    bool m_finishing = false;
    std::stop_source m_samplingStop;
    std::stop_source m_finishingStop;
    // What waits for the sampling or the finishing task to end.
    std::vector<std::function<void()>> m_afterSampling;
    std::vector<std::function<void()>> m_afterFinishing;
    std::unique_ptr<ScrollingCaptureHUD> m_hud;
    std::unique_ptr<ScrollingCaptureOutline> m_outline;
};

} // namespace tessarin
