// Raw DEFLATE as the archive body uses it: no wrapper, one complete stream, nothing after it.
#include "TessarinStorage/Archive/RawDeflate.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>

namespace tessarin {
namespace {

// 64 MiB. The largest text in these tests is 200000 numbers of at most six digits plus a newline,
// under 1.4 MB, so a refusal under this limit comes from the stream itself and not from its size.
constexpr qsizetype generousLimit = qsizetype(64) << 20;

QByteArray zlibWrapped(const QByteArray& data)
{
    uLongf length = compressBound(uLong(data.size()));
    QByteArray out(qsizetype(length), '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &length, reinterpret_cast<const Bytef*>(data.constData()),
              uLong(data.size()), Z_DEFAULT_COMPRESSION);
    // compress2 has replaced the worst-case bound in length with the bytes really written. Without
    // the cut, zero padding would follow the stream and the test could no longer tell a wrapper
    // from trailing bytes.
    out.resize(qsizetype(length));
    return out;
}

TEST(RawDeflateTest, RoundTripsEmptySmallAndMultiChunkData)
{
    QByteArray large;
    // The product peaks at 199999 * 7919, about 1.58 billion, which still fits a 32-bit int.
    for (int i = 0; i < 200000; ++i)
        large.append(QByteArray::number(i * 7919 % 100003)).append('\n');
    for (const QByteArray& data : {QByteArray(), QByteArray("{\"t\":\"contact\"}\n"), large}) {
        const QByteArray compressed = RawDeflate::compress(data);
        EXPECT_EQ(RawDeflate::decompress(compressed, generousLimit), data);
    }
}

TEST(RawDeflateTest, WritesNoZlibHeader)
{
    // A zlib stream starts with 0x78; raw DEFLATE of this text starts with a block header instead,
    // and inflating it with a zlib wrapper fails.
    const QByteArray compressed = RawDeflate::compress("hello hello hello");
    // Zeroed allocator fields make zlib use its default allocation functions.
    z_stream stream{};
    inflateInit(&stream);
    QByteArray out(64, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.constData()));
    stream.avail_in = uInt(compressed.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    EXPECT_EQ(inflate(&stream, Z_FINISH), Z_DATA_ERROR);
    inflateEnd(&stream);
}

TEST(RawDeflateTest, RefusesWrappedTruncatedAndTrailingInput)
{
    const QByteArray text = "line one\nline two\nline three\n";
    const QByteArray compressed = RawDeflate::compress(text);
    // Read as raw DEFLATE, 0x78 opens a stored block, because its low three bits are zero. The
    // next bytes would have to be a length and its complement, which they are not.
    EXPECT_THROW(RawDeflate::decompress(zlibWrapped(text), generousLimit), RawDeflate::Error);
    // What is left decodes without a wrong code, but the final block never ends, so running out of
    // input has to count as an error.
    EXPECT_THROW(RawDeflate::decompress(compressed.left(compressed.size() - 2), generousLimit), RawDeflate::Error);
    EXPECT_THROW(RawDeflate::decompress(compressed + "x", generousLimit), RawDeflate::Error);
    // The low three bits of 0xff mark a final block of type 3, which DEFLATE reserves.
    EXPECT_THROW(RawDeflate::decompress("\xff\xff\xff\xff", generousLimit), RawDeflate::Error);
}

// Raw DEFLATE of `size` zero bytes, made without ever holding them.
QByteArray zeros(qsizetype size)
{
    z_stream stream{};
    // The negative window size asks zlib for raw DEFLATE. Z_RLE looks for matches at distance one
    // and nothing else, which is all a run of zeros needs, and it keeps the 512 MiB case quick.
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_RLE);
    const QByteArray block(qsizetype(1) << 20, '\0');
    QByteArray out;
    char buffer[16384];
    // The same block is fed again and again, and the last slice carries Z_FINISH. size must be
    // positive: with 0 the loop would not run and no stream would be written.
    for (qsizetype fed = 0; fed < size;) {
        const qsizetype slice = std::min(block.size(), size - fed);
        fed += slice;
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(block.constData()));
        stream.avail_in = uInt(slice);
        const int flush = fed == size ? Z_FINISH : Z_NO_FLUSH;
        // A full buffer may mean that deflate holds back more output, so it is called again until
        // it leaves space. Then the slice is used up and next_in may be set anew.
        do {
            stream.next_out = reinterpret_cast<Bytef*>(buffer);
            stream.avail_out = sizeof buffer;
            deflate(&stream, flush);
            out.append(buffer, qsizetype(sizeof buffer - stream.avail_out));
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    return out;
}

TEST(RawDeflateTest, StopsInflatingAtTheLimit)
{
    const QByteArray mebibyte = zeros(qsizetype(1) << 20);
    // The limit is inclusive: exactly 1048576 bytes pass under a limit of 1048576, and a limit of
    // 1048575 refuses them.
    EXPECT_EQ(RawDeflate::decompress(mebibyte, qsizetype(1) << 20), QByteArray(qsizetype(1) << 20, '\0'));
    EXPECT_THROW(RawDeflate::decompress(mebibyte, (qsizetype(1) << 20) - 1), RawDeflate::Error);

    // A bomb: a few hundred kilobytes that claim 512 MiB are refused once the limit is passed.
    const QByteArray bomb = zeros(qsizetype(512) << 20);
    // DEFLATE shrinks data by at most about 1032 to 1, so 512 MiB of zeros take a little over 500
    // KB.
    ASSERT_LT(bomb.size(), qsizetype(1) << 20);
    // A plain try block instead of EXPECT_THROW, since the message is checked too. It names the
    // limit, 1 << 20, and not the size the stream would reach.
    try {
        RawDeflate::decompress(bomb, qsizetype(1) << 20);
        ADD_FAILURE() << "the bomb was inflated";
    } catch (const RawDeflate::Error& error) {
        EXPECT_EQ(error.description(), QStringLiteral("decompressed body is larger than 1048576 bytes"));
    }
}

} // namespace
} // namespace tessarin
