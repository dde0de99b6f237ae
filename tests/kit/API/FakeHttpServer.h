#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <deque>
#include <optional>
#include <vector>

namespace tessarin::test {

// One request as the loopback server saw it.
struct RecordedRequest {
    QByteArray method;
    QString path;  // decoded path
    QString query; // raw query text, "" when none
    bool hasQuery = false;
    QHash<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;

    QByteArray header(const QByteArray& name) const { return headers.value(name.toLower()); }
    bool hasHeader(const QByteArray& name) const { return headers.contains(name.toLower()); }
    QJsonObject json() const;
};

// What the server does with the next request.
struct CannedResponse {
    enum class Action { reply, drop, truncate, hold, stream };
    int status = 200;
    QByteArray body;
    Action action = Action::reply;
    qint64 streamBytes = 0;              // stream: how many bytes of body to send in all
    std::optional<qint64> declaredBytes; // stream: the Content-Length sent, none for no header

    static CannedResponse json(int status, const QByteArray& body) { return {status, body, Action::reply, 0, {}}; }
    static CannedResponse dropConnection() { return {0, {}, Action::drop, 0, {}}; }
    // Promises a longer body than it sends, then closes.
    static CannedResponse truncated(int status, const QByteArray& body)
    {
        return {status, body, Action::truncate, 0, {}};
    }
    static CannedResponse holdForever() { return {0, {}, Action::hold, 0, {}}; }
    // A 200 whose body of `bytes` bytes is written as fast as the client reads it; the
    // connection then stays open. `declared` is the Content-Length sent, if any.
    static CannedResponse streamed(qint64 bytes, std::optional<qint64> declared)
    {
        return {200, {}, Action::stream, bytes, declared};
    }
};

// Answers too large to take in: a terabyte announced over a few bytes, and a body without a
// length that goes on for `endless` bytes.
struct OversizedAnswer {
    const char* name;
    CannedResponse response;
};
inline std::vector<OversizedAnswer> oversizedAnswers(qint64 endless)
{
    return {{"a terabyte announced, a few bytes sent", CannedResponse::streamed(16, qint64(1) << 40)},
            {"no length, a body that goes on", CannedResponse::streamed(endless, std::nullopt)}};
}

// A small HTTP/1.1 server on 127.0.0.1 that records requests and answers them from a queue of
// canned responses, in order. With an empty queue it answers 404 "no canned response".
class FakeHttpServer : public QObject {
    Q_OBJECT
public:
    FakeHttpServer();

    QUrl baseURL() const;
    void enqueue(CannedResponse response) { m_queue.push_back(std::move(response)); }
    void enqueue(int status, const QByteArray& body) { enqueue(CannedResponse::json(status, body)); }
    const QList<RecordedRequest>& requests() const { return m_requests; }
    const RecordedRequest& last() const { return m_requests.constLast(); }
    // Body bytes handed to the sockets of streamed answers so far.
    qint64 streamedBytes() const { return m_streamed; }

signals:
    void requestRecorded();

private:
    void onConnection();
    void onReadable(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const RecordedRequest& request);
    void stream(QTcpSocket* socket, const CannedResponse& response);

    QTcpServer m_server;
    std::deque<CannedResponse> m_queue;
    QList<RecordedRequest> m_requests;
    QHash<QTcpSocket*, QByteArray> m_buffers;
    qint64 m_streamed = 0;
};

} // namespace tessarin::test
