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

// Lets the open windows build themselves again in the interface language just installed (they
// do it on a queued call), before any of their widgets is looked up.
inline void tourSettleLanguage()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace tessarin
