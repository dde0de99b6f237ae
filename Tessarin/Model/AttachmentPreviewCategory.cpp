#include "Tessarin/Model/AttachmentPreviewCategory.h"

#include <QHash>

namespace tessarin {

AttachmentPreviewCategory attachmentPreviewCategory(const QString& fileName)
{
    using C = AttachmentPreviewCategory;
    static const QHash<QString, C> table{
        {"jpg", C::image}, {"jpeg", C::image}, {"png", C::image}, {"gif", C::image},   {"heic", C::image},
        {"heif", C::image}, {"webp", C::image}, {"bmp", C::image}, {"tif", C::image},  {"tiff", C::image},
        {"mp4", C::video},  {"mov", C::video},  {"m4v", C::video}, {"avi", C::video},  {"mkv", C::video},
        {"webm", C::video}, {"mp3", C::audio},  {"m4a", C::audio}, {"wav", C::audio},  {"aac", C::audio},
        {"flac", C::audio}, {"ogg", C::audio},  {"pdf", C::pdf},   {"doc", C::word},   {"docx", C::word},
        {"xls", C::excel},  {"xlsx", C::excel}, {"csv", C::excel}, {"ppt", C::ppt},    {"pptx", C::ppt},
        {"txt", C::text},   {"md", C::text},    {"log", C::text},  {"json", C::text},  {"xml", C::text},
    };
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return C::none;
    return table.value(fileName.mid(dot + 1).toLower(), C::none);
}

} // namespace tessarin
