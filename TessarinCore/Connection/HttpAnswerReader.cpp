/*
 * Parses one HTTP answer piece by piece: take() runs a phase machine over the bytes as they
 * arrive, going from the head to a body that is counted, chunked or open until the close. An
 * incomplete head or line waits in a pending buffer between calls. Success and failure both move
 * the state away from reading, after which no further bytes are consumed. The caller learns from
 * the returned count where this answer stops, and has to report the close through takeEnd(), since
 * a body without a length can only be complete then.
 */
#include "TessarinCore/Connection/HttpAnswerReader.h"

#include <QList>

#include <algorithm>
#include <utility>

namespace tessarin {

namespace {
constexpr qsizetype maxChunkLineBytes = 1024;
// Fifteen hex digits stay far below what a 64-bit count can hold.
constexpr qsizetype maxChunkSizeDigits = 15;
const QByteArray lineEnd = QByteArrayLiteral("\r\n");
const QByteArray headEnd = QByteArrayLiteral("\r\n\r\n");

bool isSpace(char c)
{
    return c == ' ' || c == '\t';
}

QByteArrayView trimmed(QByteArrayView text)
{
    while (!text.isEmpty() && isSpace(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && isSpace(text.back()))
        text.chop(1);
    return text;
}

// The parts are views into the caller's buffer, which must outlive them. Text without the
// separator comes back as one part, so the list is never empty and readHead() may take its front.
QList<QByteArrayView> splitView(QByteArrayView text, QByteArrayView separator)
{
    QList<QByteArrayView> parts;
    for (;;) {
        const qsizetype at = text.indexOf(separator);
        if (at < 0) {
            parts.append(text);
            return parts;
        }
        parts.append(text.first(at));
        text = text.sliced(at + separator.size());
    }
}

bool equalsIgnoringCase(QByteArrayView a, QByteArrayView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Whether what arrived so far can be the start of "HTTP/".
bool startsAsHttp(QByteArrayView text)
{
    const QByteArrayView prefix("HTTP/");
    const qsizetype n = std::min(text.size(), prefix.size());
    return text.first(n) == prefix.first(n);
}

// A decimal count of at most 18 digits (no sign, no space), or -1.
qint64 decimal(QByteArrayView text)
{
    // Eighteen nines stay below the signed 64-bit limit of about 9.2 × 10^18, so the sum below
    // cannot overflow.
    if (text.isEmpty() || text.size() > 18)
        return -1;
    qint64 value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}
} // namespace

HttpAnswerReader::HttpAnswerReader(qint64 maxBodyBytes) : m_maxBodyBytes(maxBodyBytes)
{
}

// The partial body is dropped too, so takeBody() has nothing to give after a failure.
void HttpAnswerReader::fail(State state, QString why)
{
    m_state = state;
    m_failure = std::move(why);
    m_body.clear();
    m_pending.clear();
}

void HttpAnswerReader::finish()
{
    m_state = State::done;
    m_pending.clear();
}

// Takes no more than the body or chunk is still owed, so bytes behind it are left for the next
// phase or the caller.
qsizetype HttpAnswerReader::appendBody(QByteArrayView bytes, qint64 wanted)
{
    const qsizetype count = qsizetype(std::min<qint64>(bytes.size(), wanted));
    m_body.append(bytes.first(count));
    return count;
}

qsizetype HttpAnswerReader::take(QByteArrayView bytes)
{
    qsizetype used = 0;
    if (!bytes.isEmpty())
        m_started = true;
    while (m_state == State::reading && used < bytes.size()) {
        const QByteArrayView rest = bytes.sliced(used);
        switch (m_phase) {
        case Phase::head: {
            const qsizetype before = m_pending.size();
            // The copy stops at the bound plus the blank line, 65,540 bytes in all: with 65,000
            // pending, at most 540 more are added however much arrived.
            m_pending.append(rest.first(std::min<qsizetype>(rest.size(), maxHeadBytes + headEnd.size() - before)));
            if (!startsAsHttp(m_pending)) {
                fail(State::notHttp, QStringLiteral("响应不是 HTTP"));
                return used;
            }
            // The blank line may be split between calls with three of its four bytes already
            // pending, so the search steps back by three.
            const qsizetype end = m_pending.indexOf(headEnd, std::max<qsizetype>(0, before - 3));
            if (end < 0) {
                if (m_pending.size() >= maxHeadBytes + headEnd.size()) {
                    fail(State::broken, QStringLiteral("应答头过长"));
                    return used;
                }
                // Below the bound the whole of rest was copied, so everything counts as used.
                used = bytes.size();
                break;
            }
            // Only bytes of this call are counted. If "HTTP/1.1 200 OK\r\n\r" (18 bytes) was
            // pending and "\n" arrives, the end is at 15 and 15 + 4 − 18 = 1 byte is used.
            used += end + headEnd.size() - before;
            // Body bytes copied along with the head are cut off here; they were not counted as
            // used, so the next round reads them from the input again.
            m_pending.truncate(end);
            if (!readHead())
                return used;
            break;
        }
        case Phase::fixedBody: {
            const qsizetype count = appendBody(rest, m_left);
            used += count;
            m_left -= count;
            if (m_left == 0)
                finish();
            break;
        }
        case Phase::untilClose:
            // Checked before appending, so the body never grows past its bound.
            if (m_body.size() + rest.size() > m_maxBodyBytes) {
                fail(State::tooLarge, QStringLiteral("应答超过 %1 字节").arg(m_maxBodyBytes));
                return used;
            }
            m_body.append(rest);
            used = bytes.size();
            break;
        case Phase::chunkData: {
            const qsizetype count = appendBody(rest, m_left);
            used += count;
            m_left -= count;
            if (m_left == 0)
                m_phase = Phase::chunkEnd;
            break;
        }
        case Phase::chunkSize:
        case Phase::chunkEnd:
        case Phase::trailers: {
            // Lines: bytes are taken up to the end of the line only.
            const qsizetype before = m_pending.size();
            // A pending carriage return may be completed by the first new byte, so the search
            // starts one byte back.
            const qsizetype scanFrom = std::max<qsizetype>(0, before - 1);
            // Trailer lines share one budget, while a size line gets its own: with 1000 bytes of
            // it pending, 1024 − 1000 + 2 = 26 more fit, the last two being for the line end.
            const qsizetype room = (m_phase == Phase::trailers ? maxHeadBytes - m_trailerBytes : maxChunkLineBytes)
                - before + 2;
            m_pending.append(rest.first(std::min<qsizetype>(rest.size(), std::max<qsizetype>(room, 0))));
            const qsizetype end = m_pending.indexOf(lineEnd, scanFrom);
            if (end < 0) {
                // Not all of rest fitted and there is still no line end, so the line is too long.
                if (m_pending.size() - before < rest.size()) {
                    fail(State::broken, m_phase == Phase::trailers ? QStringLiteral("应答头过长")
                                                                   : QStringLiteral("应答分块格式有误"));
                    return used;
                }
                used = bytes.size();
                break;
            }
            used += end + lineEnd.size() - before;
            // Anything copied beyond the line goes with the old buffer and is read again. For
            // "5\r\nhello" the end is at 1, three bytes are used and the next round starts at
            // "hello".
            const QByteArray line = std::exchange(m_pending, {}).first(end);
            if (m_phase == Phase::chunkEnd) {
                // Chunk data must be followed directly by a line end; other bytes here mean the
                // announced size did not match the data.
                if (!line.isEmpty()) {
                    fail(State::broken, QStringLiteral("应答分块格式有误"));
                    return used;
                }
                m_phase = Phase::chunkSize;
            } else if (m_phase == Phase::chunkSize) {
                if (!readChunkSize(line))
                    return used;
            } else if (line.isEmpty()) {
                finish();
            } else {
                // Trailer fields are counted against the bound but their content is not kept.
                m_trailerBytes += line.size() + lineEnd.size();
            }
            break;
        }
        }
    }
    return used;
}

bool HttpAnswerReader::readHead()
{
    // The head is moved out because fail() and finish() clear the pending buffer while the line
    // views still point into it. It also leaves the buffer empty for the phase that follows.
    const QByteArray head = std::exchange(m_pending, {});
    const QList<QByteArrayView> lines = splitView(head, lineEnd);
    // "HTTP/1.x NNN reason"; the reason may be empty or missing.
    const QByteArrayView start = lines.front();
    if (start.size() < 12 || !start.startsWith("HTTP/1.") || start[7] < '0' || start[7] > '9' || start[8] != ' '
        || (start.size() > 12 && start[12] != ' ')) {
        fail(State::notHttp, QStringLiteral("响应不是 HTTP"));
        return false;
    }
    const qint64 status = decimal(start.sliced(9, 3));
    // Non-digits give −1 and a code such as 099 gives 99, so one comparison refuses both.
    if (status < 100) {
        fail(State::notHttp, QStringLiteral("响应不是 HTTP"));
        return false;
    }
    m_status = int(status);
    m_keepAlive = start[7] != '0';
    if (lines.size() - 1 > maxHeaderLines) {
        fail(State::broken, QStringLiteral("应答头过长"));
        return false;
    }
    return readHeaders(lines);
}

bool HttpAnswerReader::readHeaders(const QList<QByteArrayView>& lines)
{
    // readHead() has just set this flag from the version digit, so false still means HTTP/1.0
    // here; the Connection headers decide its final value below.
    const bool http10 = !m_keepAlive;
    qint64 length = -1;
    bool chunked = false;
    bool transferCoding = false;
    bool keepAliveAsked = false;
    bool closeAsked = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArrayView line = lines[i];
        const qsizetype colon = line.indexOf(':');
        // A folded line or a name with space around it is refused: it can be read two ways.
        if (colon <= 0 || isSpace(line.front()) || isSpace(line[colon - 1])) {
            fail(State::broken, QStringLiteral("应答头格式有误"));
            return false;
        }
        const QByteArrayView name = line.first(colon);
        const QByteArrayView value = trimmed(line.sliced(colon + 1));
        if (equalsIgnoringCase(name, "Content-Length")) {
            // "n" or the same "n, n" repeated; two different lengths are never chosen between.
            for (const QByteArrayView item : splitView(value, ",")) {
                // The length carries over from earlier items and earlier headers alike: "5, 5"
                // passes, "5, 6" is refused, and so is an empty item.
                const qint64 n = decimal(trimmed(item));
                if (n < 0 || (length >= 0 && n != length)) {
                    fail(State::broken, QStringLiteral("应答长度不一致"));
                    return false;
                }
                length = n;
            }
        } else if (equalsIgnoringCase(name, "Transfer-Encoding")) {
            for (const QByteArrayView item : splitView(value, ",")) {
                // Only one coding is read: chunked, once.
                if (!equalsIgnoringCase(trimmed(item), "chunked") || chunked) {
                    fail(State::broken, QStringLiteral("应答的传输编码不受支持"));
                    return false;
                }
                chunked = true;
            }
            transferCoding = true;
        } else if (equalsIgnoringCase(name, "Connection")) {
            for (const QByteArrayView item : splitView(value, ",")) {
                closeAsked |= equalsIgnoringCase(trimmed(item), "close");
                keepAliveAsked |= equalsIgnoringCase(trimmed(item), "keep-alive");
            }
        }
    }
    if (transferCoding && !chunked) {
        fail(State::broken, QStringLiteral("应答的传输编码不受支持"));
        return false;
    }
    // HTTP/1.0 closes unless keep-alive was asked for, later versions stay open unless close was;
    // close wins when both appear.
    m_keepAlive = http10 ? keepAliveAsked && !closeAsked : !closeAsked;

    if (m_status < 200) {
        // An interim answer: the real one follows. An upgrade was never asked for.
        if (m_status == 101) {
            fail(State::broken, QStringLiteral("应答头格式有误"));
            return false;
        }
        m_keepAlive = true;
        // The phase is still head, so take() goes on to parse the next status line, even from the
        // same bytes.
        return true;
    }
    // These answers have no body whatever their headers announce, so they end here before any
    // length is looked at.
    if (m_status == 204 || m_status == 304) {
        finish();
        return true;
    }
    if (chunked && length >= 0) {
        fail(State::broken, QStringLiteral("应答长度不一致"));
        return false;
    }
    if (chunked) {
        m_phase = Phase::chunkSize;
        return true;
    }
    // Only the close can mark the end of such a body, so the connection cannot be used again.
    if (length < 0) {
        m_phase = Phase::untilClose;
        m_keepAlive = false;
        return true;
    }
    if (length > m_maxBodyBytes) {
        fail(State::tooLarge, QStringLiteral("应答超过 %1 字节").arg(m_maxBodyBytes));
        return false;
    }
    // An announced length is a promise the server may not keep: only so much is set aside.
    m_body.reserve(qsizetype(std::min<qint64>(length, 1 << 20)));
    m_left = length;
    m_phase = Phase::fixedBody;
    // An empty body has to end now: take() stops looping when the input runs out, and the answer
    // would otherwise stay unfinished.
    if (m_left == 0)
        finish();
    return true;
}

// Reads the size and picks the next phase: "1A;x" gives 1 × 16 + 10 = 26 bytes of data to come.
// Leading zeros count towards the digit bound.
bool HttpAnswerReader::readChunkSize(QByteArrayView line)
{
    // "hex[;extension]": extensions are passed over.
    qsizetype digits = 0;
    qint64 size = 0;
    while (digits < line.size()) {
        const char c = line[digits];
        const int value = c >= '0' && c <= '9' ? c - '0'
            : c >= 'a' && c <= 'f'             ? c - 'a' + 10
            : c >= 'A' && c <= 'F'             ? c - 'A' + 10
                                               : -1;
        if (value < 0)
            break;
        // Past the bound the line is refused; its digits are not added up beyond what fits.
        if (digits < maxChunkSizeDigits)
            size = size * 16 + value;
        ++digits;
    }
    const QByteArrayView after = trimmed(line.sliced(digits));
    if (digits == 0 || digits > maxChunkSizeDigits || (!after.isEmpty() && after.front() != ';')) {
        fail(State::broken, QStringLiteral("应答分块格式有误"));
        return false;
    }
    // The zero-size chunk ends the data, but the answer is done only after the empty line that
    // closes the trailers.
    if (size == 0) {
        m_phase = Phase::trailers;
        return true;
    }
    // The bound covers all chunks together: with 1000 bytes allowed and 900 held, a chunk of 101
    // is refused before any of it is copied.
    if (size > m_maxBodyBytes - m_body.size()) {
        fail(State::tooLarge, QStringLiteral("应答超过 %1 字节").arg(m_maxBodyBytes));
        return false;
    }
    m_left = size;
    m_phase = Phase::chunkData;
    return true;
}

void HttpAnswerReader::takeEnd()
{
    // A close after the answer has finished or failed changes nothing, so the first outcome
    // stands.
    if (m_state != State::reading)
        return;
    if (m_phase == Phase::untilClose) {
        m_keepAlive = false;
        finish();
        return;
    }
    fail(State::broken, QStringLiteral("连接在应答结束前关闭"));
}

} // namespace tessarin
