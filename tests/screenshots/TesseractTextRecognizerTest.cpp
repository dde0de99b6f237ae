/*
 * Runs the Tesseract recogniser on pictures drawn in the test itself, so the expected text is
 * known exactly. Most tests build a page with printed, pass it through recognized, which blocks
 * until the future is finished, and then check the lines and the optional failure of the result.
 * The cancellation test handles the future itself, and the scaling test calls only the static
 * preparation step.
 */
#include "Tessarin/Design/Typography.h"
#include "Tessarin/Platform/TextRecognition/TesseractTextRecognizer.h"
#include "tests/support/ThreadPoolHold.h"

#include <QPainter>
#include <gtest/gtest.h>

namespace tessarin::test {
namespace tesseract_recognizer_test {

// Each line gets 110 pixels of height and 60 are added once: two lines make a page 280 high, with
// baselines at 100 and 210. The width stays at 900, so a longer text would be cut off at the right
// edge.
QImage printed(const QStringList& lines)
{
    QImage page(900, 110 * int(lines.size()) + 60, QImage::Format_ARGB32_Premultiplied);
    // Transparent paper: the recogniser must read it as white, not black.
    page.fill(Qt::transparent);
    QPainter painter(&page);
    QFont font = Typography::systemFont(36);
    // Replaces the size given to systemFont, so the glyphs are 48 pixels high and fit the line
    // spacing of 110.
    font.setPixelSize(48);
    painter.setFont(font);
    painter.setPen(Qt::black);
    for (int index = 0; index < lines.size(); ++index)
        painter.drawText(QPoint(40, 100 + 110 * index), lines.at(index));
    return page;
}

TextRecognizer::Result recognized(TextRecognizer& recognizer, QImage image)
{
    QFuture<TextRecognizer::Result> future = recognizer.recognize(std::move(image));
    future.waitForFinished();
    EXPECT_EQ(future.resultCount(), 1);
    // A future without a result must not be read, so a wrong count is reported above and the
    // caller goes on with an empty result.
    return future.resultCount() == 1 ? future.result() : TextRecognizer::Result{};
}

TEST(TesseractTextRecognizerTest, ReadsChineseAndEnglishLinesInReadingOrder)
{
    TesseractTextRecognizer recognizer;
    const TextRecognizer::Result result =
        recognized(recognizer, printed({QStringLiteral("Hello Tessarin"), QStringLiteral("截图文字识别")}));
    ASSERT_FALSE(result.failure) << result.failure->toStdString();
    // Stops here on a wrong count, because the checks below index both lines.
    ASSERT_EQ(result.lines.size(), 2) << result.lines.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(result.lines.at(0), QStringLiteral("Hello Tessarin"));
    // Written Chinese has no spaces between characters.
    EXPECT_EQ(result.lines.at(1), QStringLiteral("截图文字识别"));
}

TEST(TesseractTextRecognizerTest, PicturesWithoutTextGiveNoLinesAndNoFailure)
{
    TesseractTextRecognizer recognizer;
    QImage blank(400, 200, QImage::Format_RGB32);
    blank.fill(Qt::white);
    QImage sliver(2, 300, QImage::Format_RGB32);
    sliver.fill(Qt::black);
    // A null image, an empty page and a strip only two pixels wide must all come back as an
    // ordinary empty result.
    for (const QImage& image : {QImage(), blank, sliver}) {
        const TextRecognizer::Result result = recognized(recognizer, image);
        EXPECT_TRUE(result.lines.isEmpty()) << result.lines.join(QLatin1Char('|')).toStdString();
        EXPECT_FALSE(result.failure);
    }
}

TEST(TesseractTextRecognizerTest, MissingLanguageDataOrEngineIsAFailureTheUserCanRead)
{
    struct Case {
        QString dataPath;
        QString libraryFile;
    };
    // Each case breaks one of the two requirements and keeps the default for the other; both end
    // in the same message.
    const Case cases[] = {
        {QStringLiteral("/nonexistent/tessdata"), TesseractTextRecognizer::defaultLibraryFile()},
        {TesseractTextRecognizer::defaultDataPath(), QStringLiteral("libtesseract-nonexistent.so.5")},
    };
    for (const Case& c : cases) {
        TesseractTextRecognizer recognizer(c.dataPath, c.libraryFile);
        const TextRecognizer::Result result = recognized(recognizer, printed({QStringLiteral("Hello")}));
        ASSERT_TRUE(result.failure) << c.libraryFile.toStdString();
        EXPECT_EQ(*result.failure, QStringLiteral("本机缺少中文或英文的文字识别数据。"));
        EXPECT_TRUE(result.lines.isEmpty());
    }
}

TEST(TesseractTextRecognizerTest, ACancelledRecognitionCarriesNoResult)
{
    TesseractTextRecognizer recognizer;
    // The hold has to be in place before the recognition is queued and last until after the
    // cancel, or the work could finish first and leave a result.
    ThreadPoolHold hold;
    QFuture<TextRecognizer::Result> future = recognizer.recognize(printed({QStringLiteral("Hello")}));
    future.cancel();
    hold.release();
    future.waitForFinished();
    EXPECT_TRUE(future.isCanceled());
    EXPECT_EQ(future.resultCount(), 0);
}

TEST(TesseractTextRecognizerTest, LargePicturesAreScaledDownWithinTheEngineBounds)
{
    struct Case {
        QSize size;
        QSize expected;
    };
    // 800x600 stays as it is. 8000x6000 is 48 million pixels and shrinks to just under 24 million.
    // 60000x100 has only 6 million, yet it is halved, so the length of a side is bounded too.
    const Case cases[] = {
        {{800, 600}, {800, 600}},
        {{8000, 6000}, {5656, 4242}},
        {{60000, 100}, {30000, 50}},
    };
    for (const Case& c : cases) {
        QImage image(c.size, QImage::Format_Grayscale8);
        image.fill(200);
        const QImage prepared = TesseractTextRecognizer::prepared(image);
        EXPECT_EQ(prepared.size(), c.expected) << c.size.width() << "x" << c.size.height();
        // Widened before multiplying, so the product is not computed in int.
        EXPECT_LE(qint64(prepared.width()) * prepared.height(), TesseractTextRecognizer::maximumPixels);
        EXPECT_EQ(prepared.format(), QImage::Format_Grayscale8);
    }
}

} // namespace tesseract_recognizer_test
} // namespace tessarin::test
