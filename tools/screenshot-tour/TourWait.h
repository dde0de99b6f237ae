#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <functional>

namespace tessarin {

// Turns the event loop until the condition holds or the time runs out.
inline void tourWaitUntil(const std::function<bool()>& done, int ms = 5000)
{
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
}

} // namespace tessarin
