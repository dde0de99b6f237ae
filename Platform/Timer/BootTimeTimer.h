#pragma once

#include <QCoro/QCoroTask>
#include <QObject>

#include <chrono>
#include <stop_token>

class QSocketNotifier;

namespace tessarin {

// A one-shot timer on the boot-time clock (timerfd on CLOCK_BOOTTIME): unlike QTimer's
// monotonic clock it keeps counting while the computer sleeps, so a wait of five minutes ends
// five minutes of real time after it began, suspend included.
class BootTimeTimer : public QObject {
    Q_OBJECT
public:
    explicit BootTimeTimer(QObject* parent = nullptr);
    ~BootTimeTimer() override;

    // Fires timeout() once after `delay`; a running timer starts again. Throws
    // std::system_error when the system has no such timer.
    void start(std::chrono::milliseconds delay);
    void stop();

    // Waits `delay` on the boot-time clock; false when `stop` ended the wait early.
    static QCoro::Task<bool> sleep(std::chrono::milliseconds delay, std::stop_token stop);

Q_SIGNALS:
    void timeout();

private:
    int m_fd = -1;
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace tessarin
