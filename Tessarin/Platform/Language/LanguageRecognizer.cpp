/*
 * Runs CLD2 over the UTF-8 form of the text and turns its answer into a language tag, with script
 * tags for the two Chinese variants.
 */
#include "Tessarin/Platform/Language/LanguageRecognizer.h"

#include <cld2/public/compact_lang_det.h>

namespace tessarin {

std::optional<QString> dominantLanguage(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    bool reliable = false;
    // The length is in bytes, not characters; `true` declares plain text, not HTML.
    const CLD2::Language language = CLD2::DetectLanguage(utf8.constData(), int(utf8.size()), true, &reliable);
    if (language == CLD2::UNKNOWN_LANGUAGE || language == CLD2::TG_UNKNOWN_LANGUAGE)
        return std::nullopt;
    if (language == CLD2::CHINESE)
        return QStringLiteral("zh-Hans");
    if (language == CLD2::CHINESE_T)
        return QStringLiteral("zh-Hant");
    return QString::fromLatin1(CLD2::LanguageCode(language));
}

} // namespace tessarin
