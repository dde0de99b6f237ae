#pragma once

#include "Tessarin/Services/UIPerformanceEvent.h"

#include <QFuture>
#include <QString>
#include <QThreadPool>

namespace tessarin {

// Appends performance events to "ui-performance.jsonl" under the caches folder, one at a time
// and in order on its own thread; past 5 MiB the file becomes "ui-performance.previous.jsonl".
// The application owns the one writer; its end waits for the events still queued.
class UIPerformanceLogWriter {
public:
    static constexpr qint64 rotationSize = 5 * 1024 * 1024;

    explicit UIPerformanceLogWriter(QString url);
    ~UIPerformanceLogWriter();
    // The instance's log: "Diagnostics/ui-performance.jsonl" in its folder of the user's caches
    // ("Tessarin/Diagnostics" for the first instance).
    static QString defaultURL();

    QString url() const { return m_url; }
    // Returns at once; the returned future ends when the event was written or dropped.
    QFuture<void> append(const UIPerformanceEvent& event);
    // The queued work for one event; failures are logged and the event is dropped.
    static void write(const UIPerformanceEvent& event, const QString& url);

private:
    QString m_url;
    QThreadPool m_queue;
};

} // namespace tessarin
