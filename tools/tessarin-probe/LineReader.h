#pragma once

#include "TessarinCore/Connection/Wakeup.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QSocketNotifier>
#include <QString>

#include <deque>
#include <optional>

namespace tessarin::probe {

// Lines of standard input, read as they arrive without blocking the event loop.
class LineReader : public QObject {
public:
    explicit LineReader(QObject* parent = nullptr);

    // The next line without its line end; nothing once the input ended and every line was taken.
    QCoro::Task<std::optional<QString>> next();

private:
    void readAvailable();

    QSocketNotifier m_notifier;
    QByteArray m_partial;
    std::deque<QString> m_lines;
    bool m_ended = false;
    Wakeup m_changed;
};

} // namespace tessarin::probe
