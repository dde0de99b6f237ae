/*
 * Takes a picture out of mime data, turns it into PNG bytes and saves them under a scratch root.
 * takeImageData copies out what the pasteboard holds, pngData then works from that copy alone, and
 * makePastedFileURL writes the result. The same folder prefix is used to make a folder and later
 * to recognise, remove or sweep it, so these calls must also be given the same root.
 */
#include "Tessarin/Editor/ComposerPaste.h"

#include "Tessarin/Model/PrivateScratchFolder.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QMimeData>
#include <QSaveFile>

namespace tessarin::ComposerPaste {

namespace {

std::optional<QByteArray> encodePNG(const QByteArray& data, const QByteArray& format)
{
    QBuffer input;
    input.setData(data);
    QImageReader reader(&input, format);
    // The reader opens the closed buffer itself; bytes it cannot decode give a null image.
    const QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    QByteArray png;
    QBuffer output(&png);
    output.open(QIODevice::WriteOnly);
    if (!QImageWriter(&output, "png").write(image))
        return std::nullopt;
    return png;
}

} // namespace

QString defaultRoot()
{
    return PrivateScratchFolder::root(QStringLiteral("pasted"));
}

QString pastedFileName(const QDateTime& localTime, const QString& extension)
{
    // QDateTime::toString with a format uses the C locale, so digits and the Gregorian calendar.
    return QStringLiteral("截图 ") + localTime.toString(QStringLiteral("yyyy-MM-dd HH.mm.ss")) + QLatin1Char('.') +
           extension;
}

std::optional<QUrl> makePastedFileURL(const QByteArray& data, const QString& extension, const QString& root,
                                      const QDateTime& now)
{
    const std::optional<QString> folder = PrivateScratchFolder::makeFolder(root, QLatin1String(folderPrefix));
    if (!folder)
        return std::nullopt;
    // The name is exact only to the second, so two pictures pasted within one second share it;
    // their separate folders keep them apart.
    const QString path = QDir(*folder).filePath(pastedFileName(now, extension));
    QSaveFile file(path);
    // A short write counts as a failure. Until commit succeeds nothing appears at the path, so no
    // half-written picture is left under that name.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        return std::nullopt;
    // This has to follow commit, which is what puts the file at this path.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return QUrl::fromLocalFile(path);
}

std::optional<ImageData> takeImageData(const QMimeData* pasteboard)
{
    if (!pasteboard)
        return std::nullopt;
    ImageData image;
    // One entry at most is taken. TIFF bytes are copied undecoded, which leaves the slow part to
    // pngData.
    if (pasteboard->hasFormat(QStringLiteral("image/png")))
        image.png = pasteboard->data(QStringLiteral("image/png"));
    else if (pasteboard->hasFormat(QStringLiteral("image/tiff")))
        image.tiff = pasteboard->data(QStringLiteral("image/tiff"));
    else if (pasteboard->hasImage())
        image.image = qvariant_cast<QImage>(pasteboard->imageData());
    else
        return std::nullopt;
    return image;
}

std::optional<QByteArray> pngData(const ImageData& image)
{
    QByteArray data;
    if (image.png) {
        data = *image.png;
    } else if (image.tiff) {
        const auto png = encodePNG(*image.tiff, "tiff");
        if (!png)
            return std::nullopt;
        data = *png;
    } else if (!image.image.isNull()) {
        QBuffer output(&data);
        output.open(QIODevice::WriteOnly);
        if (!QImageWriter(&output, "png").write(image.image))
            return std::nullopt;
    }
    // An empty PNG entry ends here as no picture, without a try at the other fields; so does an
    // ImageData with nothing set.
    if (data.isEmpty())
        return std::nullopt;
    return data;
}

bool isPastedFile(const QUrl& url, const QString& root)
{
    // A file made under another root is not recognised.
    return PrivateScratchFolder::folderOf(url, root, QLatin1String(folderPrefix)).has_value();
}

void removePastedFile(const QUrl& url, const QString& root)
{
    PrivateScratchFolder::removeFolderOf(url, root, QLatin1String(folderPrefix));
}

void sweep(const QString& root)
{
    PrivateScratchFolder::sweep(root, QLatin1String(folderPrefix));
}

} // namespace tessarin::ComposerPaste
