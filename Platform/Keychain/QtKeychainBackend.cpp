/*
 * Turns QtKeychain jobs into awaitable results. Each call builds its own job, starts it through
 * the event loop, suspends until it has finished and then takes over its error code and, for a
 * read, its bytes. The calling coroutine holds the job throughout.
 */
#include "Platform/Keychain/QtKeychainBackend.h"

#include <QCoro/QCoroSignal>
#include <QMetaObject>
#include <qt6keychain/keychain.h>

#include <memory>

namespace tessarin {

namespace {

// The coroutine may resume from inside the job's finished signal, where an immediate delete would
// destroy the object that is still emitting.
struct JobDeleter {
    void operator()(QKeychain::Job* job) const { job->deleteLater(); }
};

template <typename JobType>
std::unique_ptr<JobType, JobDeleter> makeJob(const QString& service, const QString& account)
{
    std::unique_ptr<JobType, JobDeleter> job(new JobType(service));
    // Jobs delete themselves after finishing by default, but here the error and data are read
    // after that point and the unique_ptr does the deleting.
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(account);
    return job;
}

// Starts the job from the event loop, so that the awaiter below is connected before the job can
// report, even when it fails at once.
QCoro::Task<KeychainResult> run(QKeychain::Job* job)
{
    QMetaObject::invokeMethod(job, &QKeychain::Job::start, Qt::QueuedConnection);
    co_await qCoro(job, &QKeychain::Job::finished);
    KeychainResult result;
    // The status constants in KeychainResult have the same numbers as QKeychain::Error, so a cast
    // is enough; the two must stay aligned.
    result.status = static_cast<int>(job->error());
    if (!result.ok())
        result.message = job->errorString();
    co_return result;
}

} // namespace

QCoro::Task<KeychainResult> QtKeychainBackend::read(QString service, QString account)
{
    auto job = makeJob<QKeychain::ReadPasswordJob>(service, account);
    KeychainResult result = co_await run(job.get());
    if (result.ok())
        result.data = job->binaryData();
    co_return result;
}

QCoro::Task<KeychainResult> QtKeychainBackend::write(QString service, QString account, QByteArray data,
                                                     KeychainAccessibility)
{
    auto job = makeJob<QKeychain::WritePasswordJob>(service, account);
    job->setBinaryData(data);
    // Awaiting here, instead of handing back the inner task, keeps the job alive until run() is
    // done with it.
    co_return co_await run(job.get());
}

QCoro::Task<KeychainResult> QtKeychainBackend::remove(QString service, QString account)
{
    auto job = makeJob<QKeychain::DeletePasswordJob>(service, account);
    co_return co_await run(job.get());
}

} // namespace tessarin
