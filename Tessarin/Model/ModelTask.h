#pragma once

#include "TessarinCore/Connection/Wakeup.h"
#include "TessarinKit/Session/SessionEventStream.h"
#include "TessarinStorage/Database/Observation.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <stop_token>

namespace tessarin {

// The handle of one background task of the model. cancel() asks the task to stop and wakes it
// where it waits for a value, so a cancelled pump ends at once instead of waiting for the next
// change. The task keeps the control alive for as long as it runs.
class TaskControl {
public:
    std::stop_token token() const { return m_source.get_token(); }
    bool isCancelled() const { return m_source.stop_requested(); }
    void cancel()
    {
        m_source.request_stop();
        m_wakeup.wakeAll();
    }
    Wakeup& wakeup() { return m_wakeup; }

private:
    std::stop_source m_source;
    Wakeup m_wakeup;
};

using TaskHandle = std::shared_ptr<TaskControl>;

inline TaskHandle newTask()
{
    return std::make_shared<TaskControl>();
}

inline void cancelTask(const TaskHandle& task)
{
    if (task)
        task->cancel();
}

// The next value of a store observation, or none once it finished or the task was cancelled.
template <typename T>
QCoro::Task<std::optional<T>> nextValue(ValueObservation<T>& observation, TaskHandle control)
{
    const QMetaObject::Connection link = QObject::connect(&observation, &Observation::updated, &control->wakeup(),
                                                          [c = control.get()] { c->wakeup().wakeAll(); });
    std::optional<T> value;
    while (!control->isCancelled()) {
        value = observation.takeValue();
        if (value || observation.isFinished())
            break;
        co_await control->wakeup().wait();
    }
    QObject::disconnect(link);
    if (control->isCancelled())
        value.reset();
    co_return value;
}

// The next session event, or none once the stream finished or the task was cancelled.
QCoro::Task<std::optional<SessionEvent>> nextEvent(std::shared_ptr<SessionEventStream> stream, TaskHandle control);

} // namespace tessarin
