#include "Tessarin/Media/LocalImageThumbnailLoader.h"

#include "Platform/Threads/ThreadName.h"
#include "Tessarin/Media/LocalImageMetadataCache.h"
#include "TessarinKit/Messaging/PictureSource.h"

#include <QCoro/QCoroFuture>
#include <QPointer>
#include <QThread>
#include <QtConcurrent/qtconcurrenttask.h>

#include <algorithm>
#include <limits>
#include <utility>

namespace tessarin {

LocalImageThumbnailLoader::LocalImageThumbnailLoader(QObject* parent)
    : LocalImageThumbnailLoader(decoderCountFor(QThread::idealThreadCount()), parent)
{
}

LocalImageThumbnailLoader::LocalImageThumbnailLoader(int decoders, QObject* parent)
    : QObject(parent), m_sourceSizes(std::make_unique<LocalImageMetadataCache>())
{
    m_decoders.setMaxThreadCount(std::max(decoders, 1));
}

template <typename Work, typename... Arguments>
auto LocalImageThumbnailLoader::startOnDecoder(Work work, const Arguments&... arguments)
{
    // Later requests wait in front of earlier ones.
    const int priority = int(std::min<quint64>(++m_requestCount, std::numeric_limits<int>::max()));
    return QtConcurrent::task(std::move(work))
        .withArguments(arguments...)
        .onThreadPool(m_decoders)
        .withPriority(priority)
        .spawn();
}

LocalImageThumbnailLoader::~LocalImageThumbnailLoader()
{
    m_decoders.waitForDone();
}

QCoro::Task<LocalImageThumbnail> LocalImageThumbnailLoader::thumbnail(Request request, std::stop_token stop)
{
    ++m_generation;
    if (auto hit = m_cache.find(request); hit != m_cache.end()) {
        hit->lastUse = m_generation;
        const LocalImageThumbnail cached = hit->thumbnail;
        co_return cached;
    }
    if (stop.stop_requested())
        throw LoadError(LoadError::Kind::stopped);
    auto joined = m_inFlight.find(request);
    if (joined == m_inFlight.end()) {
        std::stop_source abandon;
        joined = m_inFlight.insert(request, Flight{++m_flightCount,
                                                   startOnDecoder(&LocalImageThumbnailLoader::decode, request,
                                                                  abandon.get_token()),
                                                   abandon});
    }
    ++joined->waiters;
    const Flight flight = *joined;
    QPointer<LocalImageThumbnailLoader> self(this);
    // Runs at once on the thread that stops, while this waits below.
    const std::stop_callback leave(stop, [self, request, id = flight.id] {
        if (self)
            self->stopWaiting(request, id);
    });
    const Decoded decoded = co_await flight.future;
    // A loader that ended meanwhile is not touched.
    if (!self)
        throw LoadError(LoadError::Kind::invalidFile);
    // The first waiter back stores the result; the others find the flight gone. A flight
    // abandoned by all is gone too: nobody showed its picture, so it takes no place in the cache.
    if (self->m_inFlight.contains(request) && self->m_inFlight.value(request).id == flight.id) {
        self->m_inFlight.remove(request);
        if (decoded.thumbnail) {
            self->store(request, *decoded.thumbnail);
            self->m_sourceSizes->store(request, QSizeF(decoded.thumbnail->sourceSize));
        }
    }
    if (!decoded.thumbnail)
        throw LoadError(decoded.failure);
    const LocalImageThumbnail result = *decoded.thumbnail;
    co_return result;
}

std::optional<QSizeF> LocalImageThumbnailLoader::knownSourceSize(const Request& request) const
{
    return m_sourceSizes->cachedSize(request);
}

void LocalImageThumbnailLoader::stopWaiting(const Request& request, quint64 flightID)
{
    const auto flight = m_inFlight.find(request);
    if (flight == m_inFlight.end() || flight->id != flightID || --flight->waiters > 0)
        return;
    // A later request for the same picture starts a decode of its own.
    flight->abandon.request_stop();
    m_inFlight.erase(flight);
}

QCoro::Task<QSizeF> LocalImageThumbnailLoader::sourceSize(Request request, std::stop_token stop)
{
    if (const std::optional<QSizeF> known = m_sourceSizes->cachedSize(request))
        co_return *known;
    if (stop.stop_requested())
        throw LoadError(LoadError::Kind::stopped);
    // The loader's own pool, so its destructor waits for the read; nothing of the loader is
    // touched after the wait.
    QFuture<QSize> reading = startOnDecoder(&LocalImageThumbnailLoader::readSourceSize, request.url, stop);
    QPointer<LocalImageThumbnailLoader> self(this);
    const QSize size = co_await reading;
    if (stop.stop_requested())
        throw LoadError(LoadError::Kind::stopped);
    if (!size.isValid() || size.isEmpty())
        throw LoadError(LoadError::Kind::invalidImage);
    // A loader that ended meanwhile is not touched.
    if (self)
        self->m_sourceSizes->store(request, QSizeF(size));
    co_return QSizeF(size);
}

QSize LocalImageThumbnailLoader::readSourceSize(const QUrl& url, std::stop_token stop)
{
    nameCurrentThread(decoderThreadName);
    if (stop.stop_requested() || !url.isLocalFile())
        return {};
    const std::optional<PictureSource> source = PictureSource::open(url.toLocalFile());
    return source ? source->displayedSize() : QSize();
}

LocalImageThumbnailLoader::Decoded LocalImageThumbnailLoader::decode(const Request& request, std::stop_token abandoned)
{
    // Not lowered below the window's priority: a thread a decode starts (Qt scales and converts
    // large pictures on its global pool, starting its threads from the thread that asks) would
    // keep the lower priority and later serve the window's painting and page reads with it.
    nameCurrentThread(decoderThreadName);
    Decoded result;
    if (abandoned.stop_requested()) {
        result.failure = LoadError::Kind::stopped;
        return result;
    }
    if (!request.url.isLocalFile())
        return result;
    // Pictures here come from peers too: only the formats the sniffer knows, within its bounds.
    const std::optional<PictureSource> source = PictureSource::open(request.url.toLocalFile());
    if (!source)
        return result;
    result.failure = LoadError::Kind::invalidImage;
    const int limit = int(std::clamp<qint64>(request.maximumPixelSize, 1, 16384));
    QImage image = source->decode(limit);
    if (image.isNull())
        return result;
    result.thumbnail = LocalImageThumbnail{image, source->displayedSize()};
    return result;
}

void LocalImageThumbnailLoader::store(const Request& request, const LocalImageThumbnail& thumbnail)
{
    const qint64 cost = qint64(thumbnail.image.bytesPerLine()) * thumbnail.image.height();
    if (cost > byteLimit)
        return;
    if (auto old = m_cache.find(request); old != m_cache.end()) {
        m_cacheBytes -= old->cost;
        m_cache.erase(old);
    }
    while (!m_cache.isEmpty() && (m_cacheBytes + cost > byteLimit || m_cache.size() >= countLimit)) {
        auto oldest = std::min_element(m_cache.begin(), m_cache.end(),
                                       [](const Entry& a, const Entry& b) { return a.lastUse < b.lastUse; });
        m_cacheBytes -= oldest->cost;
        m_cache.erase(oldest);
    }
    ++m_generation;
    m_cache.insert(request, Entry{thumbnail, cost, m_generation});
    m_cacheBytes += cost;
}

} // namespace tessarin
