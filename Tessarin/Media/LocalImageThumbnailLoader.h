#pragma once

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QThreadPool>
#include <QUrl>

#include <exception>
#include <memory>
#include <optional>
#include <stop_token>

namespace tessarin {

class LocalImageMetadataCache;

// A downscaled, upright picture of a local image file and the file's own pixel size.
struct LocalImageThumbnail {
    QImage image;
    QSize sourceSize;
};

// Turns local image files into small decoded pictures for display: one for the application,
// which hands it to the screens that show pictures and ends it before Qt's thread pool, a memory
// cache bounded by bytes and entries, and one decode off the main thread shared by
// every caller asking for the same thumbnail at the same time. Decodes waiting for a decoder
// start newest first: the rows just scrolled into view asked last; one that every caller has
// stopped waiting for is dropped before it starts. Main thread.
class LocalImageThumbnailLoader : public QObject {
    Q_OBJECT
public:
    // The cache key; the caller changes `version` when the file may have new content.
    struct Request {
        QUrl url;
        QString version;
        qint64 maximumPixelSize = 0;
        friend bool operator==(const Request&, const Request&) = default;
        friend size_t qHash(const Request& request, size_t seed = 0)
        {
            return qHashMulti(seed, request.url, request.version, request.maximumPixelSize);
        }
    };

    class LoadError : public std::exception {
    public:
        enum class Kind { invalidFile, invalidImage, stopped };
        explicit LoadError(Kind kind) : m_kind(kind) {}
        Kind kind() const { return m_kind; }
        const char* what() const noexcept override
        {
            switch (m_kind) {
            case Kind::invalidFile: return "invalid image file";
            case Kind::invalidImage: return "no image in file";
            case Kind::stopped: return "no longer wanted";
            }
            return "";
        }

    private:
        Kind m_kind;
    };

    static constexpr qint64 byteLimit = 32 * 1024 * 1024;
    static constexpr int countLimit = 128;
    // The name of the loader's decoding threads.
    static constexpr const char* decoderThreadName = "thumbnails";

    // One decoder fewer than the cores the process may run on, so the window keeps a core to
    // itself, and at least one.
    static int decoderCountFor(int cores) { return cores > 1 ? cores - 1 : 1; }

    explicit LocalImageThumbnailLoader(QObject* parent = nullptr);
    LocalImageThumbnailLoader(int decoders, QObject* parent);
    // Waits for the decodes in flight; their callers then get LoadError::invalidFile.
    ~LocalImageThumbnailLoader() override;

    // Throws LoadError for a missing or unreadable file or one that holds no image, and
    // LoadError::Kind::stopped when `stop` was requested before a decode of it started for
    // anyone still waiting.
    QCoro::Task<LocalImageThumbnail> thumbnail(Request request, std::stop_token stop = {});
    // The full image's pixel size, upright: from the metadata cache when it knows the file's
    // version, else read from the file's header off the main thread and then cached. Throws
    // LoadError when the size cannot be read or `stop` came before the read started.
    QCoro::Task<QSizeF> sourceSize(Request request, std::stop_token stop = {});
    // The full image's pixel size when a decode or a read of this version found it already, so
    // a view can size itself before its thumbnail is there; never reads the file.
    std::optional<QSizeF> knownSourceSize(const Request& request) const;

    int cachedCount() const { return int(m_cache.size()); }
    // The decoding threads, for a caller that must keep them busy (a test that looks at what
    // waits for them).
    QThreadPool& decoders() { return m_decoders; }
    // Thumbnails asked for and not decoded yet.
    int decodingCount() const { return int(m_inFlight.size()); }

private:
    struct Decoded {
        std::optional<LocalImageThumbnail> thumbnail;
        LoadError::Kind failure = LoadError::Kind::invalidFile;
    };
    struct Entry {
        LocalImageThumbnail thumbnail;
        qint64 cost = 0;
        quint64 lastUse = 0;
    };
    struct Flight {
        quint64 id = 0;
        QFuture<Decoded> future;
        // Requested when the last waiter stops waiting.
        std::stop_source abandon;
        int waiters = 0;
    };
    static Decoded decode(const Request& request, std::stop_token abandoned);
    // Runs `work(arguments...)` on the loader's decoders, ahead of the requests waiting there.
    template <typename Work, typename... Arguments>
    auto startOnDecoder(Work work, const Arguments&... arguments);
    static QSize readSourceSize(const QUrl& url, std::stop_token stop);
    void stopWaiting(const Request& request, quint64 flightID);
    void store(const Request& request, const LocalImageThumbnail& thumbnail);

    QHash<Request, Entry> m_cache;
    QHash<Request, Flight> m_inFlight;
    quint64 m_flightCount = 0;
    quint64 m_requestCount = 0;
    qint64 m_cacheBytes = 0;
    quint64 m_generation = 0;
    std::unique_ptr<LocalImageMetadataCache> m_sourceSizes;
    QThreadPool m_decoders;
};

} // namespace tessarin
