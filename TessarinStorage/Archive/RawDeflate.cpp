/*
 * Packs and unpacks byte arrays as bare DEFLATE data through zlib. Both directions feed the input
 * in slices and let stepIntoChunk grow the output piece by piece, looping on what zlib leaves in
 * avail_in and avail_out. An initialised stream has to be ended before a return or throw, since
 * zlib frees its state only in deflateEnd and inflateEnd.
 */
#include "TessarinStorage/Archive/RawDeflate.h"

#include <zlib.h>

#include <limits>

namespace tessarin::RawDeflate {

namespace {
// The minus sign selects raw data without header or checksum; 15 means a window of 2^15 = 32768
// bytes.
constexpr int rawWindowBits = -15;
constexpr qsizetype chunkSize = 256 * 1024;

QString zlibMessage(const z_stream& stream, int code)
{
    if (stream.msg)
        return QString::fromUtf8(stream.msg);
    return QStringLiteral("zlib error %1").arg(code);
}

// Runs one zlib step with `length` bytes of fresh output space appended to `out`, keeping what
// it wrote.
template <typename Step>
int stepIntoChunk(z_stream& stream, QByteArray& out, qsizetype length, Step step)
{
    const qsizetype before = out.size();
    out.resize(before + length);
    stream.next_out = reinterpret_cast<Bytef*>(out.data() + before);
    stream.avail_out = static_cast<uInt>(length);
    const int code = step();
    // avail_out now holds the unused part: 1000 bytes before, 262144 offered and 262000 unused
    // leave 1144.
    out.resize(before + length - stream.avail_out);
    return code;
}

// zlib counts in uInt; feed larger buffers in slices.
uInt sliceLength(qsizetype remaining)
{
    return static_cast<uInt>(std::min<qsizetype>(remaining, std::numeric_limits<uInt>::max()));
}
} // namespace

Error::Error(QString description)
    : m_description(std::move(description)), m_what(m_description.toStdString())
{
}

QByteArray compress(const QByteArray& data)
{
    z_stream stream{};
    int code = deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, rawWindowBits, 8, Z_DEFAULT_STRATEGY);
    if (code != Z_OK)
        throw Error(zlibMessage(stream, code));

    QByteArray out;
    auto* input = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    qsizetype remaining = data.size();
    int flush = Z_NO_FLUSH;
    do {
        stream.next_in = input;
        stream.avail_in = sliceLength(remaining);
        input += stream.avail_in;
        remaining -= stream.avail_in;
        // Z_FINISH goes with the last slice only. Empty input gets it in the first pass, so it
        // still yields a complete stream.
        flush = remaining == 0 ? Z_FINISH : Z_NO_FLUSH;
        do {
            code = stepIntoChunk(stream, out, chunkSize, [&] { return deflate(&stream, flush); });
            // Z_BUF_ERROR may come up when the previous chunk was filled exactly and nothing is
            // left to write; it is no failure and ends the inner loop.
            if (code == Z_STREAM_ERROR) {
                deflateEnd(&stream);
                throw Error(zlibMessage(stream, code));
            }
        } while (stream.avail_out == 0);
    } while (flush != Z_FINISH);
    deflateEnd(&stream);
    return out;
}

QByteArray decompress(const QByteArray& data, qsizetype maximumSize)
{
    if (data.isEmpty())
        return {};
    z_stream stream{};
    int code = inflateInit2(&stream, rawWindowBits);
    if (code != Z_OK)
        throw Error(zlibMessage(stream, code));

    QByteArray out;
    auto* input = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    qsizetype remaining = data.size();
    code = Z_OK;
    while (code != Z_STREAM_END) {
        if (stream.avail_in == 0) {
            if (remaining == 0) {
                inflateEnd(&stream);
                throw Error(QStringLiteral("compressed body ends before its last block"));
            }
            stream.next_in = input;
            stream.avail_in = sliceLength(remaining);
            input += stream.avail_in;
            remaining -= stream.avail_in;
        }
        // One byte of room beyond the limit tells a body of exactly the limit from a longer one.
        const qsizetype left = maximumSize - out.size();
        // With a limit of 300000 and 262144 bytes already out, left is 37856 and room 37857, so
        // out reaches 300001 at most, which the size check below turns into an error.
        const qsizetype room = left < chunkSize ? left + 1 : chunkSize;
        code = stepIntoChunk(stream, out, room, [&] { return inflate(&stream, Z_NO_FLUSH); });
        if (code != Z_OK && code != Z_STREAM_END && code != Z_BUF_ERROR) {
            const QString message = zlibMessage(stream, code);
            inflateEnd(&stream);
            throw Error(message);
        }
        if (out.size() > maximumSize) {
            inflateEnd(&stream);
            throw Error(QStringLiteral("decompressed body is larger than %1 bytes").arg(maximumSize));
        }
    }
    // Unread input can sit in the current slice or in the part not yet fed, so both are checked.
    const bool trailing = stream.avail_in != 0 || remaining != 0;
    inflateEnd(&stream);
    if (trailing)
        throw Error(QStringLiteral("bytes follow the end of the compressed body"));
    return out;
}

} // namespace tessarin::RawDeflate
