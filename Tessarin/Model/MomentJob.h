#pragma once

#include "TessarinCore/Connection/Wakeup.h"

#include <QCoro/QCoroTask>

#include <exception>
#include <memory>
#include <stop_token>

namespace tessarin {

// One queued moments task (a per-post interaction or a timeline fetch) that later work can wait
// for, any number of times. cancel() asks it to stop; it ends once with a failure or a value.
class MomentJob {
public:
    std::stop_token token() const { return m_stop.get_token(); }
    bool isCancelled() const { return m_stop.stop_requested(); }
    void cancel() { m_stop.request_stop(); }

    bool isFinished() const { return m_finished; }
    std::exception_ptr failure() const { return m_failure; }
    qint64 value() const { return m_value; }

    void finish(std::exception_ptr failure, qint64 value = 0)
    {
        m_failure = std::move(failure);
        m_value = value;
        m_finished = true;
        m_wakeup.wakeAll();
    }

    // Resumes once the job has ended, whatever its outcome.
    static QCoro::Task<void> waitFinished(std::shared_ptr<MomentJob> job)
    {
        while (!job->m_finished)
            co_await job->m_wakeup.wait();
    }

private:
    std::stop_source m_stop;
    bool m_finished = false;
    std::exception_ptr m_failure;
    qint64 m_value = 0;
    Wakeup m_wakeup;
};

using MomentJobHandle = std::shared_ptr<MomentJob>;

} // namespace tessarin
