#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

namespace tessarin {

// Reads one HTTP/1.1 answer from the bytes a server sends, as they arrive. The server is not
// trusted: the status line and headers, a chunk's size line and the body each have a bound,
// and framing that could be read two ways (two lengths, a length beside chunks, a transfer
// coding other than chunked) is refused rather than guessed at.
class HttpAnswerReader {
public:
    enum class State { reading, done, notHttp, broken, tooLarge };

    explicit HttpAnswerReader(qint64 maxBodyBytes);

    // Takes the next bytes of the connection; returns how many belong to this answer (all of
    // them unless it ended). Nothing is taken once the state is not `reading`.
    qsizetype take(QByteArrayView bytes);
    // The server closed the connection: an answer whose body runs to the close ends here,
    // any other one still reading is broken.
    void takeEnd();

    State state() const { return m_state; }
    int status() const { return m_status; }
    QByteArray takeBody() { return std::move(m_body); }
    // The connection may carry the next request once this answer is done.
    bool reusable() const { return m_state == State::done && m_keepAlive; }
    // Any byte of an answer (the status line's first one included) has arrived.
    bool started() const { return m_started; }
    // Why the state is `notHttp`, `broken` or `tooLarge`.
    const QString& failure() const { return m_failure; }

    static constexpr qsizetype maxHeadBytes = 64 * 1024;
    static constexpr int maxHeaderLines = 256;

private:
    enum class Phase { head, fixedBody, chunkSize, chunkData, chunkEnd, trailers, untilClose };

    bool readHead();
    bool readHeaders(const QList<QByteArrayView>& lines);
    bool readChunkSize(QByteArrayView line);
    void fail(State state, QString why);
    void finish();
    qsizetype appendBody(QByteArrayView bytes, qint64 wanted);

    qint64 m_maxBodyBytes;
    State m_state = State::reading;
    Phase m_phase = Phase::head;
    QByteArray m_pending; // head or size line not complete yet
    QByteArray m_body;
    qint64 m_left = 0;    // body or chunk bytes still to come
    qsizetype m_trailerBytes = 0;
    int m_status = 0;
    bool m_keepAlive = true;
    bool m_started = false;
    QString m_failure;
};

} // namespace tessarin
