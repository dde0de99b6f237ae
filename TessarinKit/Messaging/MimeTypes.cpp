/*
 * Maps a file name to a MIME type without opening the file, so the content has no say and the file
 * need not exist. The extension is looked up in a built-in table, and the system database is asked
 * only after a miss there. Photo.JPG becomes jpg and gives image/jpeg from the table.
 */
#include "TessarinKit/Messaging/MimeTypes.h"

#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>

namespace tessarin {

namespace {

// Built at the first call and shared afterwards; C++ makes the initialisation of a local static
// thread-safe, and the hash is const. Keys must be lower case without a dot, since that is the
// form mimeType looks up.
const QHash<QString, QString>& table()
{
    static const QHash<QString, QString> types{
        {QStringLiteral("jpg"), QStringLiteral("image/jpeg")},
        {QStringLiteral("jpeg"), QStringLiteral("image/jpeg")},
        {QStringLiteral("png"), QStringLiteral("image/png")},
        {QStringLiteral("apng"), QStringLiteral("image/apng")},
        {QStringLiteral("gif"), QStringLiteral("image/gif")},
        {QStringLiteral("heic"), QStringLiteral("image/heic")},
        {QStringLiteral("heif"), QStringLiteral("image/heif")},
        {QStringLiteral("webp"), QStringLiteral("image/webp")},
        {QStringLiteral("tif"), QStringLiteral("image/tiff")},
        {QStringLiteral("tiff"), QStringLiteral("image/tiff")},
        {QStringLiteral("bmp"), QStringLiteral("image/bmp")},
        {QStringLiteral("svg"), QStringLiteral("image/svg+xml")},
        {QStringLiteral("mp4"), QStringLiteral("video/mp4")},
        {QStringLiteral("mov"), QStringLiteral("video/quicktime")},
        {QStringLiteral("m4v"), QStringLiteral("video/x-m4v")},
        {QStringLiteral("webm"), QStringLiteral("video/webm")},
        {QStringLiteral("m4a"), QStringLiteral("audio/mp4")},
        {QStringLiteral("mp3"), QStringLiteral("audio/mpeg")},
        {QStringLiteral("aac"), QStringLiteral("audio/aac")},
        {QStringLiteral("wav"), QStringLiteral("audio/wav")},
        {QStringLiteral("ogg"), QStringLiteral("audio/ogg")},
        {QStringLiteral("opus"), QStringLiteral("audio/opus")},
        {QStringLiteral("pdf"), QStringLiteral("application/pdf")},
        {QStringLiteral("zip"), QStringLiteral("application/zip")},
        {QStringLiteral("json"), QStringLiteral("application/json")},
        {QStringLiteral("txt"), QStringLiteral("text/plain")},
        {QStringLiteral("md"), QStringLiteral("text/markdown")},
        {QStringLiteral("csv"), QStringLiteral("text/csv")},
        {QStringLiteral("html"), QStringLiteral("text/html")},
        {QStringLiteral("htm"), QStringLiteral("text/html")},
        {QStringLiteral("doc"), QStringLiteral("application/msword")},
        {QStringLiteral("docx"), QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.document")},
        {QStringLiteral("xls"), QStringLiteral("application/vnd.ms-excel")},
        {QStringLiteral("xlsx"), QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet")},
        {QStringLiteral("ppt"), QStringLiteral("application/vnd.ms-powerpoint")},
        {QStringLiteral("pptx"), QStringLiteral("application/vnd.openxmlformats-officedocument.presentationml.presentation")},
    };
    return types;
}

} // namespace

std::optional<QString> mimeType(const QString& filePath)
{
    // suffix() takes what follows the last dot: archive.tar.gz is looked up as gz.
    const QString extension = QFileInfo(filePath).suffix().toLower();
    // A name without a dot, or one that ends in it, has no type.
    if (extension.isEmpty())
        return std::nullopt;
    const auto known = table().constFind(extension);
    if (known != table().constEnd())
        return *known;
    // A made-up name keeps the rest of the real one out of the match, so the answer depends on the
    // extension alone.
    const QList<QMimeType> types = QMimeDatabase().mimeTypesForFileName(QStringLiteral("x.") + extension);
    // The default type, application/octet-stream, says nothing about the file, so it counts as
    // unknown.
    if (types.isEmpty() || types.first().isDefault())
        return std::nullopt;
    return types.first().name();
}

} // namespace tessarin
