/*
 * Holds the current settings in memory and mirrors them into QSettings. The constructor fills
 * m_values and saves once without notifying anyone; from then on changes go through setValues,
 * which compares, stores, saves and then notifies. update hands a copy to a callback and passes it
 * on to setValues, so it follows the same path.
 */
#include "Tessarin/Preferences/AppPreferences.h"

#include "Tessarin/Preferences/InstanceLocation.h"
#include "TessarinCore/Connection/TessarinEndpointRouter.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QUrl>

namespace tessarin {

AppPreferences::AppPreferences(QSettings* settings, std::optional<QString> instance, QObject* parent)
    : QObject(parent), m_settings(settings)
{
    m_key = InstanceLocation::defaultsKey(QStringLiteral("tessarin.preferences.v1"), instance);
    m_localizationKey = InterfaceLanguage::defaultsKey(instance);

    std::optional<QByteArray> data;
    QJsonObject stored;
    const QVariant raw = m_settings->value(m_key);
    if (raw.isValid()) {
        data = raw.toByteArray();
        stored = QJsonDocument::fromJson(*data).object();
    }
    AppPreferenceValues values = AppPreferenceValues::decodeTolerantly(data);

    // Asks the stored record, not the decoded values, because those hold a default for an absent
    // key. The save below writes the key, so a later start finds it and leaves the older setting
    // alone.
    if (!stored.contains(QStringLiteral("serverURL"))) {
        const QVariant older = m_settings->value(QStringLiteral("serverURL"));
        values.serverURL = older.typeId() == QMetaType::QString ? older.toString() : QString();
    }
    if (!stored.contains(QStringLiteral("hideScreenshotWindow")))
        values.hideScreenshotWindow = m_settings->value(QStringLiteral("tessarin.screenshot.hideWindowByDefault")).toBool();

    // A built-in endpoint as override would pin one server and lose the failover of the list.
    const QUrl url(values.serverURL, QUrl::StrictMode);
    if (!values.serverURL.isEmpty() && url.isValid() && TessarinEndpointRouter::candidates(url).size() >= 2)
        values.serverURL.clear();

    m_values = values;
    save();
}

void AppPreferences::setValues(const AppPreferenceValues& values)
{
    // Equal values cause no write and no notification.
    if (values == m_values)
        return;
    const AppPreferenceValues previous = m_values;
    m_values = values;
    save();
    emit valuesChanged(previous);
    if (m_onChange)
        m_onChange(previous, m_values);
}

void AppPreferences::update(const std::function<void(AppPreferenceValues&)>& change)
{
    AppPreferenceValues values = m_values;
    change(values);
    setValues(values);
}

void AppPreferences::save()
{
    m_settings->setValue(m_key, m_values.encodedData());
    // The language also gets a key of its own, where InterfaceLanguage::currentLocale reads it
    // without decoding the record.
    m_settings->setValue(m_localizationKey, rawValue(m_values.interfaceLanguage));
}

} // namespace tessarin
