/*
 * Copies a list of files on a pool thread and reports through a future watcher; the worker holds
 * its own list and stop token and touches no member of the job.
 */
#include "Tessarin/Chat/Bubbles/AttachmentSaveJob.h"

#include "Tessarin/Chat/Bubbles/AttachmentSaveAs.h"

#include <QtConcurrent/QtConcurrentRun>

namespace tessarin {

AttachmentSaveJob::AttachmentSaveJob(QList<Copy> copies, QObject* owner)
    : QObject(owner), m_copies(std::move(copies))
{
}

AttachmentSaveJob::~AttachmentSaveJob()
{
    // The stop comes before the wait; otherwise the wait would last until the whole list is
    // copied.
    m_stop.request_stop();
    m_watcher.waitForFinished();
}

void AttachmentSaveJob::start()
{
    // Connected before the future is set, so even a job that ends at once is reported.
    connect(&m_watcher, &QFutureWatcher<bool>::finished, this, [this] {
        Q_EMIT finished(m_watcher.result());
        deleteLater();
    });
    m_watcher.setFuture(QtConcurrent::run([copies = m_copies, stop = m_stop.get_token()] {
        bool anyFailed = false;
        for (const Copy& copy : copies) {
            if (stop.stop_requested())
                return true;
            if (!saveAttachmentCopy(copy.source, copy.target, stop))
                anyFailed = true;
        }
        return anyFailed;
    }));
}

} // namespace tessarin
