#pragma once

#include "Tessarin/Preferences/InstanceLocation.h"

#include <QLocale>
#include <QString>
#include <QStringList>

#include <optional>

class QSettings;

namespace tessarin {

enum class AppInterfaceLanguage { system, simplifiedChinese, english };

QString rawValue(AppInterfaceLanguage language);
std::optional<AppInterfaceLanguage> interfaceLanguageFromRaw(const QString& raw);

// The chosen interface language becomes a locale and the translator of the process. Chinese
// texts are the sources: an English translation is installed only for "en".
namespace InterfaceLanguage {

// "tessarin.interfaceLanguage", plus "." and the instance name when one is given.
QString defaultsKey(const std::optional<QString>& instance);

// "zh-Hans" or "en"; `system` follows the first of the system's preferred languages.
QString resolvedLanguageCode(AppInterfaceLanguage language,
                             const QStringList& systemLanguages = QLocale::system().uiLanguages());

// The locale of a choice: en_US for English, zh_CN otherwise.
QLocale locale(AppInterfaceLanguage language, const QStringList& systemLanguages = QLocale::system().uiLanguages());

// The locale of the choice stored under the language key of the running instance.
QLocale currentLocale(const QSettings& settings);

// Makes the language's locale the default and installs its translation on the application: the
// English one, or for Chinese the system's Chinese texts of Qt's own dialogs and menus when it has them.
// Returns false when the English translation could not be loaded, which leaves the Chinese texts.
bool apply(AppInterfaceLanguage language);

} // namespace InterfaceLanguage
} // namespace tessarin
