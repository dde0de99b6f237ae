#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace tessarin {

// The languages the text window offers for the recognised text and its translation.
enum class ScreenshotTextLanguage { automatic, chinese, english };

QList<ScreenshotTextLanguage> allScreenshotTextLanguages();
QString rawValue(ScreenshotTextLanguage language);
std::optional<ScreenshotTextLanguage> screenshotTextLanguage(const QString& rawValue);
// The name shown in the window's choices.
QString label(ScreenshotTextLanguage language);
// "zh-Hans" or "en"; none for automatic, whose language is detected.
std::optional<QString> localeLanguage(ScreenshotTextLanguage language);

} // namespace tessarin
