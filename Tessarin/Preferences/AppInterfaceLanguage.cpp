/*
 * Turns the stored language choice into a language code, from that into a locale, and on apply
 * into the process's default locale and translators. resolvedLanguageCode is where `system` is
 * settled, so locale and apply agree on the outcome. The installed translators sit in
 * function-level statics shared across calls to apply, which takes the old ones out before it puts
 * a new one in.
 */
#include "Tessarin/Preferences/AppInterfaceLanguage.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QSettings>
#include <QTranslator>

namespace tessarin {

QString rawValue(AppInterfaceLanguage language)
{
    switch (language) {
    case AppInterfaceLanguage::system: return QStringLiteral("system");
    case AppInterfaceLanguage::simplifiedChinese: return QStringLiteral("zh-Hans");
    case AppInterfaceLanguage::english: return QStringLiteral("en");
    }
    // Reached only by a value outside the enumeration, which then reads as `system`.
    return QStringLiteral("system");
}

// Compares with rawValue's own strings, so both directions agree; the match is exact, and a new
// enumerator has to be added to this list to be readable.
std::optional<AppInterfaceLanguage> interfaceLanguageFromRaw(const QString& raw)
{
    for (auto language : {AppInterfaceLanguage::system, AppInterfaceLanguage::simplifiedChinese,
                          AppInterfaceLanguage::english}) {
        if (rawValue(language) == raw)
            return language;
    }
    return std::nullopt;
}

namespace InterfaceLanguage {

QString defaultsKey(const std::optional<QString>& instance)
{
    return InstanceLocation::defaultsKey(QStringLiteral("tessarin.interfaceLanguage"), instance);
}

QString resolvedLanguageCode(AppInterfaceLanguage language, const QStringList& systemLanguages)
{
    switch (language) {
    case AppInterfaceLanguage::english: return QStringLiteral("en");
    case AppInterfaceLanguage::simplifiedChinese: return QStringLiteral("zh-Hans");
    case AppInterfaceLanguage::system: break;
    }
    const QString first = systemLanguages.isEmpty() ? QLocale::system().name() : systemLanguages.first();
    // Any Chinese variant counts, so "zh-Hant-TW" and "zh_CN" both give "zh-Hans"; every other
    // language gets "en".
    return first.startsWith(QLatin1String("zh")) ? QStringLiteral("zh-Hans") : QStringLiteral("en");
}

QLocale locale(AppInterfaceLanguage language, const QStringList& systemLanguages)
{
    return QLocale(resolvedLanguageCode(language, systemLanguages) == QLatin1String("en") ? QStringLiteral("en_US")
                                                                                          : QStringLiteral("zh_CN"));
}

QLocale currentLocale(const QSettings& settings)
{
    const QString stored = settings.value(defaultsKey(instanceName())).toString();
    return locale(interfaceLanguageFromRaw(stored).value_or(AppInterfaceLanguage::system));
}

namespace {
// The English translation this layer installs; replaced when the language changes.
QPointer<QTranslator>& installedTranslator()
{
    // The application owns the translator as its parent; the QPointer turns null when it is
    // deleted that way, so remove never touches a dead one.
    static QPointer<QTranslator> translator;
    return translator;
}

// Qt's own texts (file dialogs, standard buttons, a text field's menu) in Chinese, when the
// system has them: their source texts are English.
QPointer<QTranslator>& installedQtTranslator()
{
    static QPointer<QTranslator> translator;
    return translator;
}

void remove(QPointer<QTranslator>& translator)
{
    if (translator) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }
}
} // namespace

bool apply(AppInterfaceLanguage language)
{
    // Numbers and dates formatted from now on follow the language, also after a switch at run time.
    QLocale::setDefault(locale(language));
    QPointer<QTranslator>& current = installedTranslator();
    remove(current);
    remove(installedQtTranslator());
    if (resolvedLanguageCode(language) != QLatin1String("en")) {
        auto* qt = new QTranslator(QCoreApplication::instance());
        if (qt->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
            QCoreApplication::installTranslator(qt);
            installedQtTranslator() = qt;
        } else {
            // Without Qt's Chinese texts its own dialogs stay English, which is not counted as a
            // failure.
            delete qt;
        }
        return true;
    }
    auto* translator = new QTranslator(QCoreApplication::instance());
    // Both old translators are already out here, so a failed load shows the Chinese source texts
    // while the default locale is already English.
    if (!translator->load(QStringLiteral(":/i18n/tessarin_en.qm"))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    current = translator;
    return true;
}

} // namespace InterfaceLanguage
} // namespace tessarin
