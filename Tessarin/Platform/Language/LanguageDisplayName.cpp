/*
 * Parses the identifier as a language tag and asks ICU for its name in the other locale's
 * language, returning the identifier unchanged if parsing fails or no real name comes back.
 */
#include "Tessarin/Platform/Language/LanguageDisplayName.h"

#include <unicode/locid.h>

namespace tessarin {

QString languageDisplayName(const QString& identifier, const QLocale& in)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale = icu::Locale::forLanguageTag(identifier.toStdString(), status);
    if (U_FAILURE(status) || locale.isBogus() || !*locale.getLanguage())
        return identifier;
    status = U_ZERO_ERROR;
    const icu::Locale display = icu::Locale::forLanguageTag(in.bcp47Name().toStdString(), status);
    icu::UnicodeString name;
    // A display locale that does not parse falls back to ICU's root locale instead of failing.
    locale.getDisplayName(U_FAILURE(status) ? icu::Locale::getRoot() : display, name);
    // Copies ICU's UTF-16 text, because the buffer belongs to `name`.
    const QString text(reinterpret_cast<const QChar*>(name.getBuffer()), name.length());
    // Without data ICU echoes the code back ("xx", "xx_YY").
    QString echoed = identifier;
    echoed.replace(u'-', u'_');
    if (text.isEmpty() || text.compare(echoed, Qt::CaseInsensitive) == 0
        || text.compare(identifier, Qt::CaseInsensitive) == 0)
        return identifier;
    return text;
}

} // namespace tessarin
