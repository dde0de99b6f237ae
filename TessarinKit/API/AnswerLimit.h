#pragma once

#include <QtGlobal>

#include <memory>
#include <stop_token>

class QNetworkReply;

namespace tessarin {

// Cuts off an answer that announces or brings more bytes than its bound, before it is held or
// written whole: the transfer's stop is requested once, as soon as the announced length or the
// bytes taken in show it. Whoever takes the bytes in reports their count.
class AnswerLimit {
public:
    AnswerLimit(QNetworkReply* reply, qint64 maxBytes, std::stop_source transfer);
    // `bytes` of the answer have arrived so far.
    void check(qint64 bytes) const;
    bool exceeded() const { return m_state->exceeded; }

private:
    struct State {
        qint64 maxBytes = 0;
        std::stop_source transfer;
        bool exceeded = false;
    };
    std::shared_ptr<State> m_state;
};

} // namespace tessarin
