// Picture headers: the format sniffer (APNG chunk walk) on any bytes, then the bounded picture
// reading and the codec's size and thumbnail on the same bytes as a received file.
#include "TessarinKit/Messaging/ChatImageCodec.h"
#include "TessarinKit/Messaging/ImageSniffer.h"
#include "TessarinKit/Messaging/PictureSource.h"
#include "fuzz/FuzzDecode.h"

#include <QFile>
#include <QTemporaryDir>

using namespace tessarin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static QTemporaryDir folder;
    static const QString path = folder.filePath(QStringLiteral("picture"));

    const QByteArray input = fuzz::bytesOf(data, size);
    const ImageSniffer::Format format = ImageSniffer::sniff(input);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(input) != input.size())
        std::abort();
    file.close();

    // Nothing here throws: every failure is an absent result.
    fuzz::decodeRejectingOnlyWith<>([&] {
        const std::optional<PictureSource> source = PictureSource::open(path);
        if (!source)
            return;
        fuzz::require(source->format() == format, "the picture reader disagrees with the sniffer");
        fuzz::require(qint64(source->displayedSize().width()) * source->displayedSize().height()
                          <= PictureSource::maxPixels,
                      "a picture beyond the pixel bound was opened");
        if (const std::optional<ChatImageCodec::Encoded> thumb = ChatImageCodec::thumbnail(path))
            fuzz::require(thumb->data.size() <= ChatImageCodec::thumbnailMaxBytes, "thumbnail over its byte cap");
    });
    return 0;
}
