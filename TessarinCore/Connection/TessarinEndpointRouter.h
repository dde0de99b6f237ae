#pragma once

#include "TessarinCore/Connection/TessarinServer.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace tessarin {

// Picks the server base a component talks to. A base naming the built-in service expands into
// the built-in endpoint list, whose candidates are health-probed in order; the first healthy
// one is handed out for 30 seconds. A base reported failed is skipped for 15 seconds. Any
// other base is used as it is, without probes. Lives on one thread (normally the main one).
class TessarinEndpointRouter : public QObject {
    Q_OBJECT
public:
    // Monotonic milliseconds; injectable so tests control expiry.
    using Clock = std::function<qint64()>;

    // The network access manager is shared with the owner and must outlive the router.
    TessarinEndpointRouter(const QUrl& baseURL, QNetworkAccessManager* network, Clock clock = {},
                           const TessarinServer::Endpoints& endpoints = TessarinServer::builtIn(),
                           QObject* parent = nullptr);

    // The primary and fallback endpoints when url names the built-in service, else url alone.
    static QList<QUrl> candidates(const QUrl& url,
                                  const TessarinServer::Endpoints& endpoints = TessarinServer::builtIn());

    const QList<QUrl>& candidateList() const { return m_candidates; }

    // The base to use now. Throws NetworkError(cannotConnectToHost) when every candidate is
    // marked or unhealthy, OperationCancelled when cancelled or the router goes away meanwhile.
    QCoro::Task<QUrl> select();
    void markFailed(const QUrl& url);
    // Ends every running select() with OperationCancelled; their health probes are aborted on
    // the next turn of the event loop.
    void cancel();
    ~TessarinEndpointRouter() override;

private:
    QCoro::Task<bool> probe(QUrl candidate);

    QList<QUrl> m_candidates;
    QNetworkAccessManager* m_network;
    Clock m_clock;
    std::optional<QUrl> m_selected;
    qint64 m_expires;
    QHash<QUrl, qint64> m_failed;
    quint64 m_cancellations = 0;
    QList<QPointer<QNetworkReply>> m_probes; // in flight
};

} // namespace tessarin
