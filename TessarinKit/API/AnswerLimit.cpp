/*
 * Watches a reply's announced length and the byte counts reported to it, and stops the transfer
 * once either passes the bound.
 */
#include "TessarinKit/API/AnswerLimit.h"

#include <QNetworkReply>
#include <QNetworkRequest>

namespace tessarin {

AnswerLimit::AnswerLimit(QNetworkReply* reply, qint64 maxBytes, std::stop_source transfer)
    : m_state(std::make_shared<State>(State{maxBytes, std::move(transfer)}))
{
    // The lambda's copy shares the state, so the check outlives this object.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, limit = *this] {
        limit.check(reply->header(QNetworkRequest::ContentLengthHeader).toLongLong());
    });
}

void AnswerLimit::check(qint64 bytes) const
{
    if (bytes > m_state->maxBytes && !m_state->exceeded) {
        // Set before the stop, whose callbacks run synchronously and may ask exceeded().
        m_state->exceeded = true;
        m_state->transfer.request_stop();
    }
}

} // namespace tessarin
