#pragma once

#include <QFutureWatcher>
#include <QList>
#include <QObject>
#include <QString>

#include <stop_token>

namespace tessarin {

// Copies attachment files to the places the user chose, one after another on a worker thread.
// Owned by its QObject parent: destroying it stops the copy at its next chunk (the copy under
// way leaves nothing at its target) and waits for that. A failed pair stops the job only when
// asked to; the pairs saved before it stay.
class AttachmentSaveJob final : public QObject {
    Q_OBJECT
public:
    struct Copy {
        QString source;
        QString target;
    };
    enum class OnFailure { carryOn, stop };

    AttachmentSaveJob(QList<Copy> copies, QObject* owner, OnFailure onFailure = OnFailure::carryOn);
    ~AttachmentSaveJob() override;

    // Starts the copying; finished() follows once, then the job deletes itself.
    void start();
    void cancel() { m_stop.request_stop(); }

Q_SIGNALS:
    // `anyFailed`: at least one pair was not saved, or the job was cancelled first; `firstError`
    // describes the first failed pair (empty when cancelled).
    void finished(bool anyFailed, const QString& firstError);

private:
    struct Outcome {
        bool anyFailed = false;
        QString firstError;
    };

    QList<Copy> m_copies;
    OnFailure m_onFailure;
    std::stop_source m_stop;
    QFutureWatcher<Outcome> m_watcher;
};

} // namespace tessarin
