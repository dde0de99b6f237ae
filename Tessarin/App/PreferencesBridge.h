/*
 * Presents an AppPreferences object through the PreferencesAccess interface, so the model reads,
 * writes and observes the application's own values.
 */
#pragma once

#include "Tessarin/Model/ModelPreferences.h"

namespace tessarin {

class AppPreferences;
struct AppPreferenceValues;

// The application's preferences object as the model sees it.
class PreferencesBridge final : public PreferencesAccess {
public:
    explicit PreferencesBridge(AppPreferences* preferences);
    ~PreferencesBridge() override;

    static ModelPreferences project(const AppPreferenceValues& values);

    ModelPreferences values() const override;
    void setSignedOut(bool signedOut) override;
    void setLocked(bool locked) override;
    void setUnlockChecked(bool checked) override;
    void setSyncedValues(const ModelPreferences& values) override;
    void setOnChange(ChangeHandler handler) override;
    bool hasOnChange() const override { return bool(m_handler); }

private:
    // Not owned: the destructor still calls into it, so it must outlive the bridge.
    AppPreferences* m_preferences;
    // Empty while nobody listens, which is what hasOnChange() reports.
    ChangeHandler m_handler;
};

} // namespace tessarin
