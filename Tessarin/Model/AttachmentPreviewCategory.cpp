/*
 * Derives a preview category from a file name alone: the extension is cut off, lower-cased and
 * looked up in a hash. The lookup tables are local statics, built on the first call and shared by
 * reference afterwards. Names and categories convert both ways through one switch, so a new
 * category needs a case there and an entry in the list that parsing walks.
 */
#include "Tessarin/Model/AttachmentPreviewCategory.h"

namespace tessarin {

using C = AttachmentPreviewCategory;

const QHash<QString, AttachmentPreviewCategory>& attachmentPreviewExtensionTable()
{
    static const QHash<QString, C> table = [] {
        const std::pair<C, const char*> rows[] = {
            {C::image, "jpg jpeg png gif heic webp bmp tif tiff"},
            {C::video, "mp4 mov m4v avi mkv wmv"},
            {C::audio, "mp3 m4a wav aac flac ogg amr"},
            {C::pdf, "pdf"},
            {C::word, "doc docx wps rtf pages"},
            {C::excel, "xls xlsx csv et numbers"},
            {C::ppt, "ppt pptx dps key"},
            {C::text, "txt md log"},
        };
        QHash<QString, C> built;
        for (const auto& [category, list] : rows)
            for (const QString& extension : QString::fromLatin1(list).split(QLatin1Char(' '), Qt::SkipEmptyParts))
                built.insert(extension, category);
        return built;
    }();
    return table;
}

// Narrower than the category table: "doc" counts as word there but is absent here.
const QSet<QString>& documentPreviewExtensions()
{
    static const QSet<QString> extensions{QStringLiteral("docx"), QStringLiteral("xlsx"), QStringLiteral("xls"),
                                          QStringLiteral("csv"),  QStringLiteral("pptx"), QStringLiteral("txt"),
                                          QStringLiteral("md"),   QStringLiteral("log")};
    return extensions;
}

QString attachmentPreviewExtension(const std::optional<QString>& fileName)
{
    const QString name = fileName.value_or(QString());
    // "a.tar.GZ" gives "gz" and ".png" gives "png"; "notes." gives an empty text, which the
    // category lookup treats like a name without a dot.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1).toLower();
}

AttachmentPreviewCategory attachmentPreviewCategory(const std::optional<QString>& fileName)
{
    const QString extension = attachmentPreviewExtension(fileName);
    if (extension.isEmpty())
        return C::none;
    // An extension missing from the table falls back to none, the same result as no extension.
    return attachmentPreviewExtensionTable().value(extension, C::none);
}

QString attachmentPreviewCategoryName(AttachmentPreviewCategory category)
{
    switch (category) {
    case C::image: return QStringLiteral("image");
    case C::video: return QStringLiteral("video");
    case C::audio: return QStringLiteral("audio");
    case C::pdf: return QStringLiteral("pdf");
    case C::word: return QStringLiteral("word");
    case C::excel: return QStringLiteral("excel");
    case C::ppt: return QStringLiteral("ppt");
    case C::text: return QStringLiteral("text");
    // Leaves the switch for the shared return below, which also serves a value outside the
    // enumeration.
    case C::none: break;
    }
    return QStringLiteral("none");
}

QList<AttachmentPreviewCategory> allAttachmentPreviewCategories()
{
    return {C::image, C::video, C::audio, C::pdf, C::word, C::excel, C::ppt, C::text, C::none};
}

std::optional<AttachmentPreviewCategory> attachmentPreviewCategoryFromName(const QString& name)
{
    // The text "none" parses to the category none, while an unknown or differently cased name
    // gives no value at all.
    for (const C category : allAttachmentPreviewCategories())
        if (attachmentPreviewCategoryName(category) == name)
            return category;
    return std::nullopt;
}

} // namespace tessarin
