/*
 * Maps a file name to a kind through a table of extensions, and a kind to its colour. Both fall
 * back to the unknown kind's result instead of failing.
 */
#include "Tessarin/Attachments/FileKind.h"

#include <QHash>

namespace tessarin {

FileKind fileKind(const std::optional<QString>& fileName)
{
    using K = FileKind;
    // Built once, on the first call, and only read afterwards. Extensions must be listed in lower
    // case, because the lookup key is lowered, and separated by exactly one space.
    static const QHash<QString, K> table = [] {
        const std::pair<K, const char*> rows[] = {
            {K::pdf, "pdf"},
            {K::word, "doc docx wps rtf pages"},
            {K::excel, "xls xlsx csv et numbers"},
            {K::powerpoint, "ppt pptx dps key"},
            {K::archive, "zip rar 7z gz tgz tar bz2 xz"},
            {K::text, "txt md log"},
            {K::image, "jpg jpeg png gif heic webp bmp tif tiff"},
            {K::audio, "mp3 m4a wav aac flac ogg amr"},
            {K::video, "mp4 mov m4v avi mkv wmv"},
        };
        QHash<QString, K> built;
        for (const auto& [kind, list] : rows)
            for (const QString& extension : QString::fromLatin1(list).split(QLatin1Char(' ')))
                built.insert(extension, kind);
        return built;
    }();
    const QString name = fileName.value_or(QString());
    // Cutting the folders off first keeps a dot in a folder name from counting: "a.pdf/readme" is
    // unknown. "docs/Report.tar.GZ" gives "Report.tar.GZ", then "gz", so archive. A name ending in
    // a dot looks up an empty text and is unknown.
    const QString last = name.section(QLatin1Char('/'), -1);
    const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return K::unknown;
    return table.value(last.mid(dot + 1).toLower(), K::unknown);
}

QColor fileKindColor(FileKind kind)
{
    switch (kind) {
    case FileKind::pdf: return QColor(206, 85, 80);
    case FileKind::word: return QColor(61, 123, 218);
    case FileKind::excel: return QColor(80, 170, 96);
    case FileKind::powerpoint: return QColor(224, 113, 76);
    case FileKind::archive: return QColor(190, 129, 66);
    case FileKind::text: return QColor(111, 139, 179);
    case FileKind::image: return QColor(63, 160, 166);
    case FileKind::audio: return QColor(140, 107, 214);
    case FileKind::video: return QColor(79, 127, 214);
    // No default label, so a compiler can warn when a new kind has no colour here.
    case FileKind::unknown: break;
    }
    return QColor(221, 224, 234);
}

} // namespace tessarin
