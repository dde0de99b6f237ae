#include "Tessarin/Editor/PastedImageWriter.h"

#include <QFutureWatcher>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <mutex>
#include <utility>

namespace tessarin {

// What the worker and the owner share: the worker publishes its file only while the job is
// wanted, and the owner removes a published file when it gives the job up.
struct PastedImageWriter::Job {
    std::mutex lock;
    bool cancelled = false;
    bool finished = false;
    std::optional<QUrl> file;
    QString root;
    QString text;
    // Main thread only: where the result goes, and the watcher the owner keeps for it.
    Done done;
    PastedImageWriter* owner = nullptr;
    QPointer<QObject> watcher;

    void run(const ComposerPaste::ImageData& image)
    {
        const std::optional<QByteArray> png = ComposerPaste::pngData(image);
        if (!png || isCancelled())
            return;
        const std::optional<QUrl> written = ComposerPaste::makePastedFileURL(*png, QStringLiteral("png"), root);
        const std::lock_guard guard(lock);
        if (cancelled) {
            if (written)
                ComposerPaste::removePastedFile(*written, root);
            return;
        }
        file = written;
    }
    bool isCancelled()
    {
        const std::lock_guard guard(lock);
        return cancelled;
    }
    void cancel()
    {
        const std::lock_guard guard(lock);
        cancelled = true;
        if (file)
            ComposerPaste::removePastedFile(*file, root);
        file.reset();
    }
    std::optional<QUrl> take()
    {
        const std::lock_guard guard(lock);
        return std::exchange(file, std::nullopt);
    }
};

PastedImageWriter::PastedImageWriter(QObject* parent) : QObject(parent) {}

PastedImageWriter::~PastedImageWriter() { cancel(); }

void PastedImageWriter::write(ComposerPaste::ImageData image, const QString& root, Done done, QString text)
{
    auto job = std::make_shared<Job>();
    job->root = root;
    job->text = std::move(text);
    job->done = std::move(done);
    job->owner = this;
    m_jobs.push_back(job);
    auto* watcher = new QFutureWatcher<void>(this);
    job->watcher = watcher;
    // The job may change owners meanwhile: it tells the one it has when it ends.
    connect(watcher, &QFutureWatcher<void>::finished, watcher, [watcher, job] {
        watcher->deleteLater();
        job->finished = true;
        if (job->owner)
            job->owner->deliver();
    });
    watcher->setFuture(QtConcurrent::run([job, image = std::move(image)] { job->run(image); }));
}

void PastedImageWriter::cancel()
{
    for (const auto& job : std::exchange(m_jobs, {})) {
        job->owner = nullptr;
        job->cancel();
    }
}

void PastedImageWriter::adopt(PastedImageWriter& from, const Done& done)
{
    for (const auto& job : std::exchange(from.m_jobs, {})) {
        job->owner = this;
        job->done = done;
        if (job->watcher)
            job->watcher->setParent(this);
        m_jobs.push_back(job);
    }
    // Those that ended while they waited go now, on the next turn: the adopter may be setting up.
    QMetaObject::invokeMethod(this, [this] { deliver(); }, Qt::QueuedConnection);
}

void PastedImageWriter::deliver()
{
    QPointer<PastedImageWriter> self(this);
    while (self && !m_jobs.empty() && m_jobs.front()->finished && m_jobs.front()->done) {
        const std::shared_ptr<Job> job = m_jobs.front();
        m_jobs.pop_front();
        job->done(job->take(), job->text);
    }
}

} // namespace tessarin
