// Reading a server's HTTP/1.1 answer: every framing a server may use, whole or in pieces, and
// framing that is refused because a hostile server could make it mean two things.
#include "TessarinCore/Connection/HttpAnswerReader.h"

#include <gtest/gtest.h>

#include <vector>

namespace tessarin {
namespace {

using State = HttpAnswerReader::State;
constexpr qint64 kAnswerBound = 1000;

// Feeds `bytes` in pieces of `piece` bytes (all at once for 0) and returns the reader.
HttpAnswerReader readInPieces(const QByteArray& bytes, qsizetype piece, qsizetype* used = nullptr)
{
    HttpAnswerReader reader(kAnswerBound);
    qsizetype taken = 0;
    for (qsizetype at = 0; at < bytes.size() && reader.state() == State::reading;) {
        const qsizetype size = piece == 0 ? bytes.size() : std::min(piece, bytes.size() - at);
        const qsizetype count = reader.take(QByteArrayView(bytes).sliced(at, size));
        taken += count;
        at += size;
        if (count < size)
            break;
    }
    if (used)
        *used = taken;
    return reader;
}

TEST(HttpAnswerReaderTest, ReadsEveryFramingWholeOrInPieces)
{
    const struct {
        const char* name;
        QByteArray bytes;
        bool closedAfter; // the server closes once it has sent the bytes
        int status;
        QByteArray body;
        bool reusable;
    } cases[] = {
        {"length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", false, 200, "hello", true},
        {"no reason", "HTTP/1.1 201\r\nContent-Length: 2\r\n\r\nok", false, 201, "ok", true},
        {"length repeated", "HTTP/1.1 200 OK\r\ncontent-length: 2, 2\r\nContent-Length: 2\r\n\r\nok", false, 200, "ok",
         true},
        {"close asked", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok", false, 200, "ok", false},
        {"1.0", "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok", false, 200, "ok", false},
        {"1.0 kept alive", "HTTP/1.0 200 OK\r\nContent-Length: 2\r\nConnection: Keep-Alive\r\n\r\nok", false, 200,
         "ok", true},
        {"chunked, extension, trailer",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5;name=v\r\nhello\r\nA\r\n, world!!!\r\n0\r\nX-T: 1\r\n\r\n",
         false, 200, "hello, world!!!", true},
        {"no content", "HTTP/1.1 204 No Content\r\n\r\n", false, 204, "", true},
        {"interim answer first", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 409 Conflict\r\nContent-Length: 1\r\n\r\nx",
         false, 409, "x", true},
        {"body to the close", "HTTP/1.1 200 OK\r\n\r\nuntil the end", true, 200, "until the end", false},
        {"empty body to the close", "HTTP/1.1 500 Oops\r\n\r\n", true, 500, "", false},
    };
    for (const auto& c : cases) {
        for (const qsizetype piece : {qsizetype(0), qsizetype(1), qsizetype(7)}) {
            SCOPED_TRACE(testing::Message() << c.name << ", pieces of " << piece);
            qsizetype used = 0;
            HttpAnswerReader reader = readInPieces(c.bytes, piece, &used);
            EXPECT_EQ(used, c.bytes.size());
            if (c.closedAfter) {
                EXPECT_EQ(reader.state(), State::reading) << "a body without a length ends with the connection";
                reader.takeEnd();
            }
            ASSERT_EQ(reader.state(), State::done) << reader.failure().toStdString();
            EXPECT_EQ(reader.status(), c.status);
            EXPECT_EQ(reader.reusable(), c.reusable);
            EXPECT_EQ(reader.takeBody(), c.body);
        }
    }
}

TEST(HttpAnswerReaderTest, RefusesWhatIsNotOneWellFramedAnswer)
{
    const QByteArray longHeader = "X-Pad: " + QByteArray(HttpAnswerReader::maxHeadBytes, 'a') + "\r\n";
    QByteArray manyHeaders;
    for (int i = 0; i <= HttpAnswerReader::maxHeaderLines; ++i)
        manyHeaders += "X-" + QByteArray::number(i) + ": v\r\n";
    const struct {
        const char* name;
        QByteArray bytes;
        State state;
    } cases[] = {
        {"html", "<html>hello</html>", State::notHttp},
        {"status not three digits", "HTTP/1.1 20 OK\r\n\r\n", State::notHttp},
        {"status of four digits", "HTTP/1.1 2000 OK\r\n\r\n", State::notHttp},
        {"another version", "HTTP/2 200\r\n\r\n", State::notHttp},
        {"two lengths", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\nabc", State::broken},
        {"two lengths in one header", "HTTP/1.1 200 OK\r\nContent-Length: 2, 3\r\n\r\nabc", State::broken},
        {"signed length", "HTTP/1.1 200 OK\r\nContent-Length: +2\r\n\r\nab", State::broken},
        {"length beside chunks", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nTransfer-Encoding: chunked\r\n\r\n",
         State::broken},
        {"compressed", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n", State::broken},
        {"chunked twice", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n",
         State::broken},
        {"folded header", "HTTP/1.1 200 OK\r\nX-A: 1\r\n  more\r\nContent-Length: 0\r\n\r\n", State::broken},
        {"space before the colon", "HTTP/1.1 200 OK\r\nContent-Length : 5\r\n\r\nhello", State::broken},
        {"line without a colon", "HTTP/1.1 200 OK\r\nnonsense\r\n\r\n", State::broken},
        {"upgrade never asked for", "HTTP/1.1 101 Switching Protocols\r\n\r\n", State::broken},
        {"chunk size not hex", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", State::broken},
        {"chunk size too long", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1000000000000000\r\n",
         State::broken},
        // More digits than a 64-bit count holds: refused without adding them up.
        {"chunk size past any count", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nfffffffffffffffffff1\r\n",
         State::broken},
        {"chunk without its line end", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nabXY\r\n0\r\n\r\n",
         State::broken},
        {"head over the bound", "HTTP/1.1 200 OK\r\n" + longHeader + "\r\n", State::broken},
        {"too many header lines", "HTTP/1.1 200 OK\r\n" + manyHeaders + "\r\n", State::broken},
        {"length over the bound", "HTTP/1.1 200 OK\r\nContent-Length: 1001\r\n\r\n", State::tooLarge},
        {"terabyte announced", "HTTP/1.1 200 OK\r\nContent-Length: 1099511627776\r\n\r\nab", State::tooLarge},
        {"chunk over the bound", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3e9\r\n", State::tooLarge},
        {"chunks over the bound together",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1f4\r\n" + QByteArray(500, 'a') + "\r\n1f5\r\n",
         State::tooLarge},
        {"body to the close over the bound", "HTTP/1.1 200 OK\r\n\r\n" + QByteArray(1001, 'a'), State::tooLarge},
    };
    for (const auto& c : cases) {
        for (const qsizetype piece : {qsizetype(0), qsizetype(1), qsizetype(7)}) {
            SCOPED_TRACE(testing::Message() << c.name << ", pieces of " << piece);
            const HttpAnswerReader reader = readInPieces(c.bytes, piece);
            EXPECT_EQ(reader.state(), c.state);
            EXPECT_FALSE(reader.failure().isEmpty());
            EXPECT_FALSE(reader.reusable());
        }
    }
}

TEST(HttpAnswerReaderTest, RefusesAsSoonAsTheAnswerShowsItsFault)
{
    // Whatever follows the first bytes is not waited for.
    HttpAnswerReader html(kAnswerBound);
    EXPECT_EQ(html.take("<!DOC"), 0);
    EXPECT_EQ(html.state(), State::notHttp);

    // A head that never ends is not held past its bound, however much of it comes.
    HttpAnswerReader endless(kAnswerBound);
    endless.take("HTTP/1.1 200 OK\r\n");
    const QByteArray filler(16 * 1024, 'a');
    int pieces = 0;
    while (endless.state() == State::reading && pieces < 1000) {
        endless.take(filler);
        ++pieces;
    }
    EXPECT_EQ(endless.state(), State::broken);
    EXPECT_LE(pieces, HttpAnswerReader::maxHeadBytes / filler.size() + 1);
}

TEST(HttpAnswerReaderTest, AnAnswerCutOffIsBrokenAndBytesAfterItAreLeft)
{
    const struct {
        const char* name;
        QByteArray bytes;
        bool started;
    } cut[] = {
        {"nothing", "", false},
        {"in the status line", "HTTP/1.1 20", true},
        {"in the head", "HTTP/1.1 200 OK\r\nContent-Len", true},
        {"in the body", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", true},
        {"in a chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nab", true},
        {"before the last chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nab\r\n", true},
        {"in the trailers", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n0\r\nX-T: 1\r\n", true},
    };
    for (const auto& c : cut) {
        SCOPED_TRACE(c.name);
        HttpAnswerReader reader(kAnswerBound);
        reader.take(c.bytes);
        EXPECT_EQ(reader.started(), c.started);
        reader.takeEnd();
        EXPECT_EQ(reader.state(), State::broken);
        EXPECT_EQ(reader.failure(), QStringLiteral("连接在应答结束前关闭"));
    }

    // What follows a complete answer is not part of it; the connection is not read on.
    const QByteArray answer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
    HttpAnswerReader reader(kAnswerBound);
    EXPECT_EQ(reader.take(answer + "HTTP/1.1 200 OK\r\n"), answer.size());
    EXPECT_EQ(reader.state(), State::done);
    EXPECT_EQ(reader.takeBody(), "ok");
}

} // namespace
} // namespace tessarin
