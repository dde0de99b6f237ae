/*
 * Waits for a session stream's next event, looking again whenever the stream changes or a cancel
 * wakes it.
 */
#include "Tessarin/Model/ModelTask.h"

namespace tessarin {

QCoro::Task<std::optional<SessionEvent>> nextEvent(std::shared_ptr<SessionEventStream> stream, TaskHandle control)
{
    // The wakeup is also the context object, so the connection cannot outlive the control whose
    // raw pointer it holds.
    const QMetaObject::Connection link = QObject::connect(stream.get(), &SessionEventStream::changed, &control->wakeup(),
                                                          [c = control.get()] { c->wakeup().wakeAll(); });
    std::optional<SessionEvent> event;
    while (!control->isCancelled()) {
        event = stream->takeNext();
        if (event || stream->isFinished())
            break;
        co_await control->wakeup().wait();
    }
    QObject::disconnect(link);
    if (control->isCancelled())
        event.reset();
    co_return event;
}

} // namespace tessarin
