/*
 * Serves the preview page's own files and the previewed document to the web engine through two
 * custom schemes. The app handler maps a URL to a path inside its root and replies at once. The
 * file handler checks the generation in the URL, reads on a worker thread and replies from
 * answer() on its own thread. Its list of active jobs and its generation decide together whether a
 * finished read is still wanted, so update() must run before the page asks for a new file.
 */
#include "Tessarin/Web/PreviewSchemeHandlers.h"

#include "Tessarin/Web/PreviewWebSchemes.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QUrlQuery>
#include <QtConcurrent>

namespace tessarin {

namespace {
void reply(QWebEngineUrlRequestJob* job, const QString& path, QByteArray data)
{
    // The engine reads the buffer after this function returns; as a child of the job it lives as
    // long as the job does.
    auto* body = new QBuffer(job);
    body->setData(std::move(data));
    body->open(QIODevice::ReadOnly);
    job->reply(previewContentType(path), body);
}

// Paths inside a resource folder have no links; those on disk are resolved through theirs.
QString resolved(const QString& path)
{
    if (path.startsWith(QLatin1Char(':')))
        return QDir::cleanPath(path);
    // canonicalFilePath() is empty for a file that does not exist. The cleaned path still allows
    // the folder check, and opening the file fails later.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(path) : canonical;
}
} // namespace

QByteArray previewContentType(const QString& path)
{
    const QString name = path.section(QLatin1Char('/'), -1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot < 0 ? QString() : name.mid(dot + 1).toLower();
    // Browsers refuse module scripts that lack a JavaScript type, so these two do not depend on
    // the MIME database.
    if (extension == QLatin1String("mjs") || extension == QLatin1String("js"))
        return "text/javascript";
    if (extension.isEmpty())
        return "application/octet-stream";
    static const QMimeDatabase database;
    // The made-up name "x." leaves the extension alone to decide the type, whatever the real file
    // is called.
    const QList<QMimeType> types = database.mimeTypesForFileName(QStringLiteral("x.") + extension);
    return types.isEmpty() ? QByteArray("application/octet-stream") : types.first().name().toLatin1();
}

PreviewAppSchemeHandler::PreviewAppSchemeHandler(QString root, QObject* parent)
    : QWebEngineUrlSchemeHandler(parent), m_root(std::move(root))
{
}

std::optional<QString> PreviewAppSchemeHandler::resolve(const QString& root, const QUrl& url)
{
    if (url.scheme() != PreviewWebSchemes::app || url.host() != PreviewWebSchemes::host)
        return std::nullopt;
    if (!QFileInfo(root).isDir())
        return std::nullopt;
    const QString base = resolved(root);
    QString relative = url.path(QUrl::FullyDecoded);
    while (relative.startsWith(QLatin1Char('/')))
        relative.remove(0, 1);
    if (relative.isEmpty())
        return std::nullopt;
    // Resolving comes before the comparison: with root ":/PreviewWeb", the path "/../other.js"
    // becomes ":/other.js" and is refused. The slash in the prefix also keeps out a sibling such
    // as ":/PreviewWebOld" and the folder itself.
    const QString candidate = resolved(base + QLatin1Char('/') + relative);
    if (!candidate.startsWith(base + QLatin1Char('/')))
        return std::nullopt;
    return candidate;
}

void PreviewAppSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job)
{
    const QUrl url = job->requestUrl();
    std::optional<QString> path = resolve(m_root, url);
    // The page's bridge script comes with the web channel module.
    if (url.scheme() == PreviewWebSchemes::app && url.host() == PreviewWebSchemes::host
        && url.path() == QLatin1String("/qwebchannel.js"))
        path = QStringLiteral(":/qtwebchannel/qwebchannel.js");
    QFile file(path.value_or(QString()));
    if (!path || QFileInfo(*path).isDir() || !file.open(QIODevice::ReadOnly)) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    reply(job, url.path(), file.readAll());
}

bool PreviewFileSchemeHandler::admits(const QUrl& url, qint64 generation)
{
    if (url.scheme() != PreviewWebSchemes::file || url.host() != PreviewWebSchemes::host)
        return false;
    const QUrlQuery query(url);
    if (!query.hasQueryItem(QStringLiteral("v")))
        return false;
    // Compared as text, so for generation 7 neither "07" nor "+7" matches.
    return query.queryItemValue(QStringLiteral("v"), QUrl::FullyDecoded) == QString::number(generation);
}

std::optional<qint64> PreviewFileSchemeHandler::byteLimit(const QUrl& url)
{
    const QString text = QUrlQuery(url).queryItemValue(QStringLiteral("bytes"), QUrl::FullyDecoded);
    bool number = false;
    const qint64 limit = text.toLongLong(&number);
    // toLongLong() accepts a leading plus, hence the separate test. A limit that is refused means
    // the whole file is read.
    if (!number || limit <= 0 || text.startsWith(QLatin1Char('+')))
        return std::nullopt;
    return limit;
}

void PreviewFileSchemeHandler::update(std::optional<QUrl> fileURL, qint64 generation)
{
    // The list is emptied before any job fails, so it cannot change under the loop, and reads
    // still under way find their job no longer listed.
    const QList<QPointer<QWebEngineUrlRequestJob>> active = std::exchange(m_active, {});
    for (const QPointer<QWebEngineUrlRequestJob>& job : active)
        if (job)
            job->fail(QWebEngineUrlRequestJob::RequestAborted);
    m_fileURL = std::move(fileURL);
    m_generation = generation;
}

void PreviewFileSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job)
{
    if (!m_fileURL || !m_fileURL->isLocalFile() || !admits(job->requestUrl(), m_generation)) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    QPointer<QWebEngineUrlRequestJob> guarded(job);
    m_active.append(guarded);
    const QString path = m_fileURL->toLocalFile();
    const qint64 generation = m_generation;
    QPointer<PreviewFileSchemeHandler> self(this);
    auto* watcher = new QFutureWatcher<std::optional<QByteArray>>(this);
    // Connected before setFuture(), so that a read that ends quickly is not missed.
    connect(watcher, &QFutureWatcherBase::finished, this, [self, watcher, guarded, generation] {
        watcher->deleteLater();
        if (self)
            self->answer(guarded, generation, watcher->result());
    });
    const std::optional<qint64> limit = byteLimit(job->requestUrl());
    // The worker gets copies of the path and limit and touches no member, so update() can run
    // meanwhile.
    watcher->setFuture(QtConcurrent::run([path, limit]() -> std::optional<QByteArray> {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        return limit ? file.read(*limit) : file.readAll();
    }));
}

void PreviewFileSchemeHandler::answer(QPointer<QWebEngineUrlRequestJob> job, qint64 generation,
                                      std::optional<QByteArray> data)
{
    // Stopped by the page, failed by a new file, or for a file shown no more: nothing is sent.
    const bool wanted = generation == m_generation && m_active.removeAll(job) > 0 && job;
    if (wanted) {
        if (data)
            reply(job, job->requestUrl().path(), std::move(*data));
        else
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    }
    // Jobs the engine destroyed before their read ended have become null pointers; they are
    // cleared out here.
    m_active.removeAll(nullptr);
    emit settled();
}

} // namespace tessarin
