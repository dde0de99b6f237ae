#include "TessarinKit/Messaging/PictureSource.h"
#include "tests/support/TempFolder.h"

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QStringList>
#include <QtEndian>

#include <gtest/gtest.h>
#include <zlib.h>

namespace tessarin::test {
namespace {

// Bytes that are a picture of another format than the one the reader is given; the name is one
// no plug-in reads, as on a machine without the plug-in of the sniffed format.
TEST(PictureSourceConfineTest, AReaderReadsOnlyTheFormatItWasGiven)
{
    TempFolder folder;
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    for (const char* content : {"BMP", "PNG", "JPEG", "PPM"}) {
        SCOPED_TRACE(content);
        const QString path = folder.filePath(QString::fromLatin1(content));
        ASSERT_TRUE(picture.save(path, content));
        QImageReader reader(path, "x-sniffed");
        PictureSource::confine(reader);
        EXPECT_FALSE(reader.canRead());
        EXPECT_TRUE(reader.read().isNull());
    }
}

QByteArray pngChunk(const char* type, const QByteArray& data)
{
    QByteArray out(4, Qt::Uninitialized);
    qToBigEndian<quint32>(quint32(data.size()), out.data());
    const QByteArray body = QByteArray(type, 4) + data;
    QByteArray crc(4, Qt::Uninitialized);
    qToBigEndian<quint32>(quint32(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()))), crc.data());
    return out + body + crc;
}

QStringList pictureReaderMessages;

// A header that asks for 12000 by 9000 pixels of 32 bits (432 MB, more than the largest picture
// we take needs) is refused before the memory is taken, whatever limit the process had before.
TEST(PictureSourceConfineTest, AHeaderAskingForTooMuchMemoryIsRefusedBeforeItIsTaken)
{
    TempFolder folder;
    QByteArray header(13, '\0');
    qToBigEndian<quint32>(12000, header.data());
    qToBigEndian<quint32>(9000, header.data() + 4);
    header[8] = 8; // bits per channel
    header[9] = 6; // RGBA
    const QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) +
                           pngChunk("IDAT", qCompress(QByteArray(1000, '\0')).mid(4)) + pngChunk("IEND", {});
    const QString path = folder.filePath(QStringLiteral("huge.png"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(png);
    file.close();

    const int before = QImageReader::allocationLimit();
    QImageReader::setAllocationLimit(0);
    pictureReaderMessages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { pictureReaderMessages.append(text); });
    QImageReader reader(path, "png");
    PictureSource::confine(reader);
    const QImage read = reader.read();
    qInstallMessageHandler(previous);
    QImageReader::setAllocationLimit(before);
    EXPECT_TRUE(read.isNull());
    EXPECT_TRUE(pictureReaderMessages.filter(QStringLiteral("exceeds the current allocation limit")).size() == 1) << pictureReaderMessages.join('\n').toStdString();
}

} // namespace
} // namespace tessarin::test
