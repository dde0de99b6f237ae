#pragma once

#include <QFutureWatcher>
#include <QList>
#include <QObject>
#include <QString>

#include <stop_token>

namespace tessarin {

// Copies attachment files to the places the user chose, one after another on a worker thread.
// Owned by its QObject parent: destroying it stops the copy at its next chunk (the copy under
// way leaves nothing at its target) and waits for that. A failed pair never stops the job.
class AttachmentSaveJob final : public QObject {
    Q_OBJECT
public:
    struct Copy {
        QString source;
        QString target;
    };

    AttachmentSaveJob(QList<Copy> copies, QObject* owner);
    ~AttachmentSaveJob() override;

    // Starts the copying; finished() follows once, then the job deletes itself.
    void start();
    void cancel() { m_stop.request_stop(); }

Q_SIGNALS:
    // `anyFailed`: at least one pair was not saved, or the job was cancelled first.
    void finished(bool anyFailed);

private:
    QList<Copy> m_copies;
    std::stop_source m_stop;
    QFutureWatcher<bool> m_watcher;
};

} // namespace tessarin
