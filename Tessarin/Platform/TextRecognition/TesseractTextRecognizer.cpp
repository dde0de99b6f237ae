/*
 * Reads the text lines of a picture with Tesseract on a pool thread. recognize() moves the picture
 * and copies of the settings into a task, where recognizeLines() opens the library, loads the
 * language data, feeds the engine the grey picture from prepared() and walks the result line by
 * line. The task's promise doubles as the cancel flag that the engine polls while it works.
 * Failures come back as text in the result, not as exceptions.
 */
#include "Tessarin/Platform/TextRecognition/TesseractTextRecognizer.h"

#include "Tessarin/Platform/TextRecognition/TesseractLibrary.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPainter>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>
#include <memory>

namespace tessarin {

namespace {

// Where the Debian packages tesseract-ocr-chi-sim and tesseract-ocr-eng put their data.
constexpr char dataFolder[] = "/usr/share/tesseract-ocr/5/tessdata";
constexpr char languages[] = "chi_sim+eng";
// Below this the engine cannot scale the picture at all.
constexpr int minimumSide = 3;

QString failureText(const char* text)
{
    return QCoreApplication::translate("TextRecognizer", text);
}

// Han characters, CJK punctuation (U+3000 to U+303F) and full-width forms (U+FF00 to U+FFEF): the
// neighbours between which a space is dropped.
bool isWide(QChar character)
{
    const char16_t code = character.unicode();
    return character.script() == QChar::Script_Han || (code >= 0x3000 && code <= 0x303F)
        || (code >= 0xFF00 && code <= 0xFFEF);
}

// The Chinese model puts a space between characters; written Chinese has none.
QString withoutSpacesBetweenWideCharacters(const QString& line)
{
    QString joined;
    joined.reserve(line.size());
    for (qsizetype index = 0; index < line.size(); ++index) {
        const QChar character = line.at(index);
        // Only a run of spaces with wide characters on both sides goes: "你 好 ok" becomes "你好 ok",
        // because the second space is followed by a Latin letter.
        if (character == QLatin1Char(' ') && !joined.isEmpty() && isWide(joined.back())) {
            qsizetype next = index;
            while (next < line.size() && line.at(next) == QLatin1Char(' '))
                ++next;
            if (next < line.size() && isWide(line.at(next))) {
                // The loop's own increment then lands on the wide character after the run.
                index = next - 1;
                continue;
            }
        }
        joined.append(character);
    }
    return joined;
}

// The engine hands back the pointer given to setCancelThis as void*, so the type here must match
// the promise passed there.
bool cancelRequested(void* promise, int)
{
    return static_cast<QPromise<TextRecognizer::Result>*>(promise)->isCanceled();
}

TextRecognizer::Result recognizeLines(QPromise<TextRecognizer::Result>& promise, const QImage& picture,
                                      const QByteArray& dataPath, const QString& libraryFile)
{
    TextRecognizer::Result result;
    // Too small or null a picture counts as one without text: no lines and no failure.
    if (picture.isNull() || picture.width() < minimumSide || picture.height() < minimumSide)
        return result;
    const std::optional<TesseractLibrary> api = TesseractLibrary::open(libraryFile);
    const auto missingData = [&result] {
        result.failure = failureText(QT_TRANSLATE_NOOP("TextRecognizer", "本机缺少中文或英文的文字识别数据。"));
        return result;
    };
    if (!api)
        return missingData();
    const std::unique_ptr<TessBaseAPI, decltype(api->destroy)> engine(api->create(), api->destroy);
    if (api->init(engine.get(), dataPath.constData(), languages, tesseract::OEM_LSTM_ONLY) != 0)
        return missingData();
    const QImage grey = TesseractTextRecognizer::prepared(picture);
    // Rows are passed with their stride because Qt pads them to four bytes: a grey picture 30
    // pixels wide has rows of 32 bytes.
    api->setImage(engine.get(), grey.constBits(), grey.width(), grey.height(), 1, int(grey.bytesPerLine()));
    // Screen pictures carry no resolution; this is what a screen has.
    api->setSourceResolution(engine.get(), 96);
    const std::unique_ptr<ETEXT_DESC, decltype(api->deleteMonitor)> monitor(api->createMonitor(), api->deleteMonitor);
    api->setCancel(monitor.get(), cancelRequested);
    api->setCancelThis(monitor.get(), &promise);
    const int outcome = api->recognize(engine.get(), monitor.get());
    // Asked before the outcome is judged, so that a run broken off by cancelling is not reported
    // as an unreadable picture.
    if (promise.isCanceled())
        return result;
    if (outcome != 0) {
        result.failure = failureText(QT_TRANSLATE_NOOP("TextRecognizer", "无法读取这张图片中的文字。"));
        return result;
    }
    // Declared after the engine and therefore deleted before it: the iterator points into results
    // the engine owns.
    const std::unique_ptr<TessResultIterator, decltype(api->deleteIterator)> line(api->iterator(engine.get()),
                                                                                  api->deleteIterator);
    if (!line)
        return result;
    do {
        const std::unique_ptr<char, decltype(api->deleteText)> text(api->text(line.get(), tesseract::RIL_TEXTLINE),
                                                                    api->deleteText);
        // In a do-while loop, continue goes to the condition, so next() still moves on to the
        // following line.
        if (!text)
            continue;
        const QString trimmed = withoutSpacesBetweenWideCharacters(QString::fromUtf8(text.get()).trimmed());
        if (!trimmed.isEmpty())
            result.lines.append(trimmed);
    } while (api->next(line.get(), tesseract::RIL_TEXTLINE));
    return result;
}

} // namespace

TesseractTextRecognizer::TesseractTextRecognizer(QString dataPath, QString libraryFile)
    : m_dataPath(std::move(dataPath)), m_libraryFile(std::move(libraryFile))
{
}

QString TesseractTextRecognizer::defaultDataPath()
{
    return QString::fromLatin1(dataFolder);
}

QString TesseractTextRecognizer::defaultLibraryFile()
{
    return TesseractLibrary::defaultFile;
}

QImage TesseractTextRecognizer::prepared(const QImage& image)
{
    QSize size = image.size();
    // Widened before multiplying: 50000 x 50000 is 2.5 billion, more than an int holds.
    const qint64 pixels = qint64(size.width()) * size.height();
    if (pixels > maximumPixels) {
        // Rounded down, so the product stays within the bound.
        const double factor = std::sqrt(double(maximumPixels) / double(pixels));
        // For example, 8000 x 6000 is 48 million pixels; the factor is about 0.7071 and the size
        // becomes 5656 x 4242, just under 24 million.
        size = QSize(int(size.width() * factor), int(size.height() * factor));
    }
    // A long, narrow picture can pass the pixel bound and still be too long: 60000 x 300 becomes
    // 30000 x 150.
    if (size.width() > maximumSide || size.height() > maximumSide)
        size = size.scaled(maximumSide, maximumSide, Qt::KeepAspectRatio);
    // Scaling 120000 x 3 to the longest side gives a height of 0, and a QImage without height
    // would be null.
    size = size.expandedTo(QSize(1, 1));
    // Transparent parts read as paper, not as black.
    QImage opaque(size, QImage::Format_RGB32);
    opaque.fill(Qt::white);
    QPainter painter(&opaque);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(QPoint(0, 0), size), image);
    painter.end();
    return opaque.convertToFormat(QImage::Format_Grayscale8);
}

QFuture<TextRecognizer::Result> TesseractTextRecognizer::recognize(QImage image)
{
    // Made absolute at the call, so a later change of the working directory does not affect a
    // queued task.
    const QByteArray dataPath = QFileInfo(m_dataPath).absoluteFilePath().toLocal8Bit();
    // The task captures values and not this object, so the recogniser may be destroyed while a
    // recognition still runs.
    return QtConcurrent::run([image = std::move(image), dataPath, libraryFile = m_libraryFile](QPromise<Result>& promise) {
        promise.addResult(recognizeLines(promise, image, dataPath, libraryFile));
    });
}

std::shared_ptr<TextRecognizer> TextRecognizer::system()
{
    return std::make_shared<TesseractTextRecognizer>();
}

} // namespace tessarin
