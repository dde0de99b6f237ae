/*
 * Measures how smoothly a window updates during page switches, scrolling and resizing. These
 * actions call activate(), which starts the timer and a frame sample; tick() then feeds the
 * sample, closes a page switch once its layout is reported, and stops the timer when activity
 * ends. flushFrames(), finishTransition() and finishResize() turn the collected state into events,
 * which record() passes to the recorder or log. The state has no lock, so calls and timers must
 * share one thread.
 */
#include "Tessarin/Services/UIPerformanceMonitor.h"

#include "Tessarin/Services/UIPerformanceLogWriter.h"

#include <QEvent>
#include <QLoggingCategory>

namespace tessarin {

namespace {
Q_LOGGING_CATEGORY(uiPerformanceLog, "com.vemlo.tessarin.UIPerformance")
} // namespace

UIPerformanceMonitor::UIPerformanceMonitor(QObject* parent) : QObject(parent)
{
    m_clock.start();
    m_displayLink.setTimerType(Qt::PreciseTimer);
    // The interval is in whole milliseconds, so ticks are set a little faster than the 16.7 ms of
    // expectedInterval.
    m_displayLink.setInterval(16);
    connect(&m_displayLink, &QTimer::timeout, this, [this] { tick(now()); });
    m_resizeEnd.setSingleShot(true);
    m_resizeEnd.setInterval(180);
    connect(&m_resizeEnd, &QTimer::timeout, this, &UIPerformanceMonitor::finishResize);
}

double UIPerformanceMonitor::now() const
{
    return double(m_clock.nsecsElapsed()) / 1e9;
}

void UIPerformanceMonitor::record(const QString& kind, std::optional<UIPerformancePage> page, QHash<QString, double> values)
{
    const UIPerformanceEvent event = UIPerformanceEvent::now(kind, page.value_or(m_page), values);
    if (m_recorder)
        m_recorder(event);
    else if (m_log)
        m_log->append(event);
    // Page switches carry the first key and data loads the second; events with neither log 0.
    const double duration = values.value(QStringLiteral("action_to_callback_ms"), values.value(QStringLiteral("duration_ms")));
    qCInfo(uiPerformanceLog, "event=%s page=%s duration_ms=%f callback_fps=%f max_interval_ms=%f", qPrintable(kind),
           qPrintable(UIPerformancePages::rawValue(event.page)), duration, values.value(QStringLiteral("callback_fps")),
           values.value(QStringLiteral("max_interval_ms")));
}

void UIPerformanceMonitor::configure(QWidget* window, bool enabled)
{
    if (window == m_window && enabled == m_enabled)
        return;
    stop();
    m_enabled = enabled;
    m_window = window;
    if (enabled && window) {
        window->installEventFilter(this);
        record(QStringLiteral("monitor_started"), std::nullopt);
    }
}

void UIPerformanceMonitor::stop()
{
    // Open measurements are closed before the state is cleared, so a stop in the middle of a page
    // switch still leaves its page_cancelled event.
    finishTransition(QStringLiteral("page_cancelled"));
    finishResize();
    flushFrames();
    m_displayLink.stop();
    m_resizeEnd.stop();
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = nullptr;
    m_enabled = false;
}

bool UIPerformanceMonitor::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::Resize: resized(); break;
        case QEvent::Hide:
        case QEvent::WindowDeactivate: suspend(); break;
        default: break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void UIPerformanceMonitor::activate(const QString& label, double at)
{
    // A running sample goes on under the new label. A new one starts at the action, so its first
    // gap includes the wait for the first callback.
    if (!m_sampling) {
        m_frames.reset(at);
        m_sampling = true;
    }
    m_displayLink.start();
    m_activity = label;
    // Each action moves the end: after a scroll at 3.0 s the timer runs at least until a tick past
    // 3.75 s, unless the window is hidden or deactivated.
    m_activeUntil = at + 0.75;
}

void UIPerformanceMonitor::flushFrames()
{
    if (!m_frames.intervals.empty())
        record(QStringLiteral("frames_") + m_activity, std::nullopt, m_frames.summary());
    m_frames.reset();
    m_sampling = false;
}

void UIPerformanceMonitor::tick(double t)
{
    if (!m_enabled)
        return;
    if (!m_window || !m_window->isVisible()) {
        flushFrames();
        finishTransition(QStringLiteral("page_not_visible"));
        m_displayLink.stop();
        return;
    }
    if (m_resizing)
        ++m_resizeCallbacks;
    if (m_resizeEventTime) {
        m_maximumResizeDelay = std::max(m_maximumResizeDelay.value_or(0), (t - *m_resizeEventTime) * 1000);
        m_resizeEventTime.reset();
    }
    if (m_sampling) {
        m_frames.record(t, expectedInterval);
        // Long activity is reported in pieces of about a second. flushFrames() clears the start
        // time and the flag, so both are set again and the next gap begins at this tick.
        if (m_frames.sampleSeconds() >= 1.0) {
            flushFrames();
            m_frames.reset(t);
            m_sampling = true;
        }
    }
    if (m_transition) {
        // The switch ends at the first tick after the layout was reported; without a report it
        // ends after 10 seconds.
        if (m_transition->laidOut)
            finishTransition(QStringLiteral("page_layout_to_callback"));
        else if (t - m_transition->start > 10)
            finishTransition(QStringLiteral("page_timeout"));
    }
    if (t > m_activeUntil && !m_resizing && !m_transition) {
        flushFrames();
        m_displayLink.stop();
    }
}

void UIPerformanceMonitor::beginPageSwitch(UIPerformancePage page)
{
    if (!m_enabled)
        return;
    // The frames so far are recorded under the old page, so this has to come before m_page
    // changes.
    finishTransition(QStringLiteral("page_superseded"));
    flushFrames();
    m_page = page;
    const double start = now();
    m_transition = Transition{page, start, false};
    activate(QStringLiteral("page"), start);
}

void UIPerformanceMonitor::markLaidOut(UIPerformancePage page)
{
    // The page is updated even without a running switch or while disabled, so later events name
    // the right one.
    m_page = page;
    if (m_transition && m_transition->page == page)
        m_transition->laidOut = true;
}

void UIPerformanceMonitor::finishTransition(const QString& outcome)
{
    if (!m_transition)
        return;
    // Cleared before recording, so a recorder that calls back finds no switch running and cannot
    // end it twice.
    const Transition transition = *m_transition;
    m_transition.reset();
    record(outcome, transition.page, {{QStringLiteral("action_to_callback_ms"), (now() - transition.start) * 1000}});
}

void UIPerformanceMonitor::scrolled()
{
    if (m_enabled)
        activate(QStringLiteral("scroll"), now());
}

void UIPerformanceMonitor::resized()
{
    if (!m_enabled)
        return;
    const double t = now();
    if (!m_resizing) {
        flushFrames();
        m_resizing = true;
        m_resizeStart = t;
        m_resizeEvents = 0;
        m_resizeCallbacks = 0;
        m_resizeEventTime.reset();
        m_maximumResizeDelay.reset();
    }
    activate(QStringLiteral("resize"), t);
    ++m_resizeEvents;
    // Keeps the first event not yet followed by a tick: events at 2.000 and 2.010 s with a tick at
    // 2.016 s give a delay of 16 ms.
    if (!m_resizeEventTime)
        m_resizeEventTime = t;
    m_resizeEnd.start();
}

void UIPerformanceMonitor::finishResize()
{
    if (!m_resizing)
        return;
    m_resizing = false;
    // When the timer ends the resize, the duration includes its 180 ms of quiet: events spread
    // over 500 ms give about 680 ms.
    QHash<QString, double> values{{QStringLiteral("interaction_duration_ms"), (now() - m_resizeStart) * 1000},
                                  {QStringLiteral("resize_events"), double(m_resizeEvents)},
                                  {QStringLiteral("display_callback_count"), double(m_resizeCallbacks)}};
    if (m_maximumResizeDelay)
        values.insert(QStringLiteral("max_resize_notification_to_callback_ms"), *m_maximumResizeDelay);
    m_resizeEventTime.reset();
    record(QStringLiteral("resize_finished"), std::nullopt, values);
    flushFrames();
}

void UIPerformanceMonitor::suspend()
{
    finishTransition(QStringLiteral("page_not_visible"));
    finishResize();
    flushFrames();
    m_activeUntil = 0;
    m_displayLink.stop();
}

UIPerformanceMonitor::DataLoadToken UIPerformanceMonitor::beginPageDataLoad(UIPerformancePage page)
{
    return {page, now(), m_enabled};
}

void UIPerformanceMonitor::endPageDataLoad(const DataLoadToken& token, bool cancelled)
{
    // A load counts only if monitoring was on at its start and is on at its end.
    if (!token.measured || !m_enabled)
        return;
    record(cancelled ? QStringLiteral("page_data_cancelled") : QStringLiteral("page_data_finished"), token.page,
           {{QStringLiteral("duration_ms"), (now() - token.start) * 1000}});
}

} // namespace tessarin
