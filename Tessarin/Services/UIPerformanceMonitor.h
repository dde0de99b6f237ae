#pragma once

#include "Tessarin/Services/UIFrameStatistics.h"
#include "Tessarin/Services/UIPerformanceEvent.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

namespace tessarin {

class UIPerformanceLogWriter;

// Watches the main window while something visible happens (a page switch, scrolling, a
// resize) and records how smoothly it drew. Qt has no display link: a precise 60 Hz timer
// that runs only while measuring stands in for one, and its late ticks count as missed frames.
class UIPerformanceMonitor : public QObject {
    Q_OBJECT
public:
    using Recorder = std::function<void(const UIPerformanceEvent&)>;
    static constexpr double expectedInterval = 1.0 / 60.0;

    explicit UIPerformanceMonitor(QObject* parent = nullptr);
    // Events go to the recorder when one is set (tests), else to the log the application gives
    // (and takes back before the log ends), else nowhere.
    void setRecorder(Recorder recorder) { m_recorder = std::move(recorder); }
    void setLog(UIPerformanceLogWriter* log) { m_log = log; }
    UIPerformanceLogWriter* log() const { return m_log; }

    void configure(QWidget* window, bool enabled);
    void stop();
    bool enabled() const { return m_enabled; }
    UIPerformancePage page() const { return m_page; }

    void beginPageSwitch(UIPerformancePage page);
    void markLaidOut(UIPerformancePage page);
    void scrolled();
    void resized();

    struct DataLoadToken {
        UIPerformancePage page;
        double start = 0;
        bool measured = false;
    };
    DataLoadToken beginPageDataLoad(UIPerformancePage page);
    void endPageDataLoad(const DataLoadToken& token, bool cancelled);

    // One display callback at time `now` (seconds); public so tests can drive the clock.
    void tick(double now);
    bool sampling() const { return m_sampling; }
    bool transitionRunning() const { return m_transition.has_value(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    double now() const;
    void activate(const QString& label, double at);
    void flushFrames();
    void finishTransition(const QString& outcome);
    void finishResize();
    void suspend();
    void record(const QString& kind, std::optional<UIPerformancePage> page, QHash<QString, double> values = {});

    struct Transition {
        UIPerformancePage page;
        double start = 0;
        bool laidOut = false;
    };

    Recorder m_recorder;
    UIPerformanceLogWriter* m_log = nullptr;
    QPointer<QWidget> m_window;
    bool m_enabled = false;
    UIPerformancePage m_page = UIPerformancePage::chats;
    UIFrameStatistics m_frames;
    bool m_sampling = false;
    double m_activeUntil = 0;
    QString m_activity = QStringLiteral("idle");
    std::optional<Transition> m_transition;
    bool m_resizing = false;
    double m_resizeStart = 0;
    int m_resizeEvents = 0;
    int m_resizeCallbacks = 0;
    std::optional<double> m_resizeEventTime;
    std::optional<double> m_maximumResizeDelay;
    QTimer m_displayLink;
    QTimer m_resizeEnd;
    QElapsedTimer m_clock;
};

} // namespace tessarin
