#pragma once

// Counts the events of one type that reach one object (a window's update requests, a widget's
// paints), letting them through.

#include <QEvent>
#include <QObject>

namespace tessarin::bench {

class EventCounter : public QObject {
public:
    EventCounter(QObject* watched, QEvent::Type type) : m_watched(watched), m_type(type)
    {
        watched->installEventFilter(this);
    }
    qint64 count() const { return m_count; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_watched && event->type() == m_type)
            ++m_count;
        return false;
    }

private:
    QObject* m_watched;
    QEvent::Type m_type;
    qint64 m_count = 0;
};

} // namespace tessarin::bench
