#include "Tessarin/Chat/Bubbles/PayloadFields.h"
#include "Tessarin/Voice/WaveformBars.h"
#include "Tessarin/Voice/WaveformView.h"

#include <QPainterPath>
#include <gtest/gtest.h>

using namespace tessarin;

namespace {

QByteArray rampWaveform(qsizetype count)
{
    QByteArray samples(count, '\0');
    for (qsizetype i = 0; i < count; ++i)
        samples[i] = char(i % 200);
    return samples;
}

} // namespace

TEST(WaveformBars, APeersWaveformIsCutToTheDrawnBarsAtDecoding)
{
    struct Case {
        qsizetype sent;
        qsizetype decoded;
    };
    for (const Case c : {Case{0, 0}, Case{1, 1}, Case{60, 60}, Case{61, 60}, Case{1201, 60}, Case{400000, 60}}) {
        const QString text = QString::fromLatin1(rampWaveform(c.sent).toBase64());
        const QByteArray decoded = decodeWaveform(text);
        EXPECT_EQ(decoded.size(), c.decoded) << c.sent;
        // What is painted is what was decoded: one bar per sample, never the peer's count.
        EXPECT_EQ(WaveformView::barsPath({198, 18}, decoded).toSubpathPolygons().size(), std::max<qsizetype>(c.decoded, 1))
            << c.sent;
    }
}

TEST(WaveformBars, EachBarKeepsTheLoudestSampleItCovers)
{
    QByteArray samples(6000, char(10));
    samples[0] = char(255);     // the first bar's group
    samples[5999] = char(200);  // the last bar's group
    samples[3050] = char(128);  // bar 30 covers 3000..3099
    const QByteArray bars = boundedWaveform(samples);
    ASSERT_EQ(bars.size(), 60);
    EXPECT_EQ(quint8(bars[0]), 255);
    EXPECT_EQ(quint8(bars[59]), 200);
    EXPECT_EQ(quint8(bars[30]), 128);
    EXPECT_EQ(quint8(bars[29]), 10);
    // A waveform the recorder wrote stays as it is.
    EXPECT_EQ(boundedWaveform(rampWaveform(60)), rampWaveform(60));
}
