/*
 * Runs the copies on a pool thread and reports back on the job's own thread through the future
 * watcher. The worker shares only the stop state with the job, since the pairs and the failure
 * mode are copied into it.
 */
#include "Tessarin/Attachments/AttachmentSaveJob.h"

#include "Tessarin/Attachments/AttachmentSaveAs.h"

#include <QtConcurrent/QtConcurrentRun>

namespace tessarin {

AttachmentSaveJob::AttachmentSaveJob(QList<Copy> copies, QObject* owner, OnFailure onFailure)
    : QObject(owner), m_copies(std::move(copies)), m_onFailure(onFailure)
{
}

AttachmentSaveJob::~AttachmentSaveJob()
{
    m_stop.request_stop();
    // The stop request has to come first, or this would wait for all remaining copies.
    m_watcher.waitForFinished();
}

void AttachmentSaveJob::start()
{
    // Connected before the future is set, so that even a job with no pairs reports its end.
    connect(&m_watcher, &QFutureWatcher<Outcome>::finished, this, [this] {
        const Outcome outcome = m_watcher.result();
        Q_EMIT finished(outcome.anyFailed, outcome.firstError);
        deleteLater();
    });
    m_watcher.setFuture(QtConcurrent::run([copies = m_copies, onFailure = m_onFailure, stop = m_stop.get_token()] {
        Outcome outcome;
        for (const Copy& copy : copies) {
            if (stop.stop_requested())
                return Outcome{true, {}};
            QString error;
            if (!saveAttachmentCopy(copy.source, copy.target, stop, &error)) {
                // Later failures keep the first error, as carryOn may collect several.
                if (!outcome.anyFailed)
                    outcome.firstError = error;
                outcome.anyFailed = true;
                if (onFailure == OnFailure::stop)
                    break;
            }
        }
        return outcome;
    }));
}

} // namespace tessarin
