/*
 * Asks ICU for the locale's best pattern for a skeleton once, on construction, and keeps a
 * formatter built from it for later format() calls. If an ICU step fails, no formatter is kept and
 * format() falls back to Qt's short format.
 */
#include "Tessarin/Platform/DateFormat/SkeletonDateFormatter.h"

#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>

#include <memory>

namespace tessarin {

namespace {

icu::UnicodeString toICU(const QString& text)
{
    return icu::UnicodeString(reinterpret_cast<const char16_t*>(text.utf16()), int32_t(text.size()));
}

QString fromICU(const icu::UnicodeString& text)
{
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

} // namespace

struct SkeletonDateFormatter::State {
    std::unique_ptr<icu::SimpleDateFormat> format;
};

SkeletonDateFormatter::SkeletonDateFormatter(const QString& skeleton, const QLocale& locale)
    : m_state(new State)
{
    const icu::Locale icuLocale(locale.name().toUtf8().constData());
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(icuLocale, status));
    if (U_FAILURE(status))
        return;
    const icu::UnicodeString pattern = generator->getBestPattern(toICU(skeleton), status);
    if (U_FAILURE(status))
        return;
    auto format = std::make_unique<icu::SimpleDateFormat>(pattern, icuLocale, status);
    if (U_FAILURE(status))
        return;
    // Formatter and pattern are set together after the last check, so a failure leaves both empty.
    m_state->format = std::move(format);
    m_pattern = fromICU(pattern);
}

SkeletonDateFormatter::~SkeletonDateFormatter()
{
    delete m_state;
}

QString SkeletonDateFormatter::format(const QDateTime& date) const
{
    if (!m_state->format)
        return QLocale().toString(date.toLocalTime(), QLocale::ShortFormat);
    icu::UnicodeString text;
    // UDate counts milliseconds since 1970 in UTC, as the Qt value does, so the zone stored in the
    // QDateTime does not affect the result.
    m_state->format->format(UDate(date.toMSecsSinceEpoch()), text);
    return fromICU(text);
}

} // namespace tessarin
