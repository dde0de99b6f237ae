/*
 * Maps each language to three texts: an untranslated raw value, a label in the interface language
 * and a locale code. The reverse lookup walks the full list and compares raw values, so a new
 * language has to join that list as well as each switch, or its raw value cannot be turned back.
 */
#include "Tessarin/Screenshots/Text/ScreenshotTextLanguage.h"

#include <QCoreApplication>

namespace tessarin {

QList<ScreenshotTextLanguage> allScreenshotTextLanguages()
{
    return {ScreenshotTextLanguage::automatic, ScreenshotTextLanguage::chinese, ScreenshotTextLanguage::english};
}

QString rawValue(ScreenshotTextLanguage language)
{
    switch (language) {
    case ScreenshotTextLanguage::automatic:
        return QStringLiteral("automatic");
    case ScreenshotTextLanguage::chinese:
        return QStringLiteral("chinese");
    case ScreenshotTextLanguage::english:
        return QStringLiteral("english");
    }
    // Reached only by a number cast to the enumeration that matches no enumerator.
    return {};
}

// The match is exact: "english" gives english, while "English" or an unknown text gives none.
std::optional<ScreenshotTextLanguage> screenshotTextLanguage(const QString& raw)
{
    for (const ScreenshotTextLanguage language : allScreenshotTextLanguages())
        if (rawValue(language) == raw)
            return language;
    return std::nullopt;
}

QString label(ScreenshotTextLanguage language)
{
    switch (language) {
    case ScreenshotTextLanguage::automatic:
        return QCoreApplication::translate("ScreenshotTextLanguage", "自动识别");
    case ScreenshotTextLanguage::chinese:
        return QCoreApplication::translate("ScreenshotTextLanguage", "中文");
    case ScreenshotTextLanguage::english:
        return QCoreApplication::translate("ScreenshotTextLanguage", "英语");
    }
    return {};
}

std::optional<QString> localeLanguage(ScreenshotTextLanguage language)
{
    switch (language) {
    case ScreenshotTextLanguage::automatic:
        return std::nullopt;
    case ScreenshotTextLanguage::chinese:
        return QStringLiteral("zh-Hans");
    case ScreenshotTextLanguage::english:
        return QStringLiteral("en");
    }
    return std::nullopt;
}

} // namespace tessarin
