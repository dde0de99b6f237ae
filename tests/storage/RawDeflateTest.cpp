// Raw DEFLATE as the archive body uses it: no wrapper, one complete stream, nothing after it.
#include "TessarinStorage/Archive/RawDeflate.h"

#include <gtest/gtest.h>

#include <zlib.h>

namespace tessarin {
namespace {

QByteArray zlibWrapped(const QByteArray& data)
{
    uLongf length = compressBound(uLong(data.size()));
    QByteArray out(qsizetype(length), '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &length, reinterpret_cast<const Bytef*>(data.constData()),
              uLong(data.size()), Z_DEFAULT_COMPRESSION);
    out.resize(qsizetype(length));
    return out;
}

TEST(RawDeflateTest, RoundTripsEmptySmallAndMultiChunkData)
{
    QByteArray large;
    for (int i = 0; i < 200000; ++i)
        large.append(QByteArray::number(i * 7919 % 100003)).append('\n');
    for (const QByteArray& data : {QByteArray(), QByteArray("{\"t\":\"contact\"}\n"), large}) {
        const QByteArray compressed = RawDeflate::compress(data);
        EXPECT_EQ(RawDeflate::decompress(compressed), data);
    }
}

TEST(RawDeflateTest, WritesNoZlibHeader)
{
    // A zlib stream starts with 0x78; raw DEFLATE of this text starts with a block header instead,
    // and inflating it with a zlib wrapper fails.
    const QByteArray compressed = RawDeflate::compress("hello hello hello");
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
    EXPECT_THROW(RawDeflate::decompress(zlibWrapped(text)), RawDeflate::Error);
    EXPECT_THROW(RawDeflate::decompress(compressed.left(compressed.size() - 2)), RawDeflate::Error);
    EXPECT_THROW(RawDeflate::decompress(compressed + "x"), RawDeflate::Error);
    EXPECT_THROW(RawDeflate::decompress("\xff\xff\xff\xff"), RawDeflate::Error);
}

} // namespace
} // namespace tessarin
