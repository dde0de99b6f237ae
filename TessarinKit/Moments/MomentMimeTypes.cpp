/*
 * Finds a medium's MIME type by comparing the lower-cased last extension of its name with a fixed
 * table; the movie test reads the "video/" prefix of the type found.
 */
#include "TessarinKit/Moments/MomentMimeTypes.h"

#include <QFileInfo>

#include <array>
#include <utility>

namespace tessarin {

namespace {

// Extensions must be in lower case to match. The count has to equal the number of rows: a larger
// one would add null pairs, which match a name without extension.
constexpr std::array<std::pair<const char*, const char*>, 17> kTypes{{
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"png", "image/png"},
    {"gif", "image/gif"},
    {"heic", "image/heic"},
    {"heif", "image/heif"},
    {"webp", "image/webp"},
    {"bmp", "image/bmp"},
    {"tif", "image/tiff"},
    {"tiff", "image/tiff"},
    {"mp4", "video/mp4"},
    {"m4v", "video/x-m4v"},
    {"mov", "video/quicktime"},
    {"3gp", "video/3gpp"},
    {"mkv", "video/x-matroska"},
    {"webm", "video/webm"},
    {"avi", "video/x-msvideo"},
}};

std::optional<QString> lookUp(const QString& fileName)
{
    // "clip.old.MP4" is looked up as "mp4".
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    for (const auto& [extension, type] : kTypes) {
        if (suffix == QLatin1String(extension))
            return QString::fromLatin1(type);
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> momentMimeType(const QString& fileName)
{
    return lookUp(fileName);
}

bool isMovieExtension(const QString& fileName)
{
    const std::optional<QString> type = lookUp(fileName);
    return type && type->startsWith(QLatin1String("video/"));
}

} // namespace tessarin
