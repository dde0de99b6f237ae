#pragma once

#include "Tessarin/Preferences/AppPreferenceValues.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QSettings;

namespace tessarin {

// The one preferences object of the process, on the main thread. It loads the record once,
// tolerantly, migrates two older settings and writes the record back after every change.
class AppPreferences : public QObject {
    Q_OBJECT
public:
    using ChangeHandler = std::function<void(const AppPreferenceValues& previous, const AppPreferenceValues& current)>;

    // `settings` must outlive the object. `instance` is the TESSARIN_INSTANCE value.
    AppPreferences(QSettings* settings, std::optional<QString> instance, QObject* parent = nullptr);

    const AppPreferenceValues& values() const { return m_values; }
    void setValues(const AppPreferenceValues& values);
    // Changes one field through a copy: prefs.update([](auto& v) { v.locked = true; }).
    void update(const std::function<void(AppPreferenceValues&)>& change);

    // Called after a change has been saved; the model installs it while an account is active.
    void setOnChange(ChangeHandler handler) { m_onChange = std::move(handler); }

    QString key() const { return m_key; }
    QString localizationKey() const { return m_localizationKey; }
    QSettings* settings() const { return m_settings; }

signals:
    void valuesChanged(const tessarin::AppPreferenceValues& previous);

private:
    void save();

    QSettings* m_settings;
    QString m_key;
    QString m_localizationKey;
    AppPreferenceValues m_values;
    ChangeHandler m_onChange;
};

} // namespace tessarin
