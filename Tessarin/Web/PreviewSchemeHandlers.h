#pragma once

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QtWebEngineCore/QWebEngineUrlRequestJob>
#include <QtWebEngineCore/QWebEngineUrlSchemeHandler>

#include <optional>

namespace tessarin {

// The MIME type a reply carries, from the lower-cased extension of `path`: "mjs" is JavaScript,
// an unknown extension "application/octet-stream".
QByteArray previewContentType(const QString& path);

// Answers "qelv-app://local/…" with the files of the page's folder. A path that ends up outside
// the folder (by "..", percent-encoded or not, or by a link), the folder itself, another host or
// an unreadable file is not found. Main thread; the page's files are small and read at once.
class PreviewAppSchemeHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    // The page's folder: the "PreviewWeb" resources, or another folder in tests.
    explicit PreviewAppSchemeHandler(QString root = QStringLiteral(":/PreviewWeb"), QObject* parent = nullptr);
    void requestStarted(QWebEngineUrlRequestJob* job) override;

    // The file a request URL names inside `root`, or none.
    static std::optional<QString> resolve(const QString& root, const QUrl& url);

private:
    QString m_root;
};

// Answers "qelv-file://local/<name>?v=<generation>" with the one file being previewed, read off
// the main thread; "&bytes=<n>" asks for its first n bytes only, so that the page's bound on a
// file of hundreds of megabytes bounds what is read and held too. A request of another
// generation, or before any file, is not found; a new file fails the requests still being
// read, and a late read is dropped.
class PreviewFileSchemeHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob* job) override;
    void update(std::optional<QUrl> fileURL, qint64 generation);
    qint64 generation() const { return m_generation; }
    int activeCount() const { return int(m_active.size()); }

    // Whether a request URL may be served under `generation`: the right scheme and host and a
    // first "v" that is exactly its decimal text.
    static bool admits(const QUrl& url, qint64 generation);
    // The first "bytes" of a request URL when it is a positive decimal number, else none (all).
    static std::optional<qint64> byteLimit(const QUrl& url);

signals:
    // A read was answered or dropped; for tests that wait on the handler.
    void settled();

private:
    void answer(QPointer<QWebEngineUrlRequestJob> job, qint64 generation, std::optional<QByteArray> data);

    std::optional<QUrl> m_fileURL;
    qint64 m_generation = 0;
    QList<QPointer<QWebEngineUrlRequestJob>> m_active;
};

} // namespace tessarin
