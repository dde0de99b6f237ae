#pragma once

#include <QString>

#include <functional>

namespace tessarin {

// The preference fields the model reads. The application's preferences record holds more;
// its store hands the model these through PreferencesAccess.
struct ModelPreferences {
    bool signedOut = false;
    bool locked = false;
    bool requireLocalAuthentication = false;
    // The login password unlocked here once: only then does a lock carry over to the next start.
    bool unlockChecked = false;
    bool automaticFileDownloads = true;
    int downloadLimitMB = 1;
    bool downloadViewedElsewhere = true;
    bool sendOriginalImages = false;
    bool notificationsEnabled = true;
    QString notificationPreview = QStringLiteral("full");
    bool notificationBadge = true;
    bool preserveHistoryOnLogout = true;
    bool momentsReminders = true;
    bool momentsOnlyDirectInteractions = false;
    bool translateReceivedMessages = false;
    QString translationLanguage = QStringLiteral("zh-Hans");
    bool transcribeVoiceMessages = false;
    QString voiceRecognitionLanguage = QStringLiteral("zh-CN");
    QString toggleWindowShortcut; // key code, modifiers and label in one comparable text
    friend bool operator==(const ModelPreferences&, const ModelPreferences&) = default;
};

// The shared preferences object as the model uses it: read the record, write the two flags the
// model owns and the values synced from the account's other devices, and install the change
// observer (old and new record, after the change was saved, in the same call).
class PreferencesAccess {
public:
    using ChangeHandler = std::function<void(const ModelPreferences& old, const ModelPreferences& current)>;
    virtual ~PreferencesAccess() = default;
    virtual ModelPreferences values() const = 0;
    virtual void setSignedOut(bool signedOut) = 0;
    virtual void setLocked(bool locked) = 0;
    virtual void setUnlockChecked(bool checked) = 0;
    // Writes the account-synced fields of `values` (moments reminders and filter, translation
    // and transcription choices); the rest of the record stays.
    virtual void setSyncedValues(const ModelPreferences& values) = 0;
    virtual void setOnChange(ChangeHandler handler) = 0;
    virtual bool hasOnChange() const = 0;
};

inline void copySyncedValues(const ModelPreferences& from, ModelPreferences& to)
{
    to.momentsReminders = from.momentsReminders;
    to.momentsOnlyDirectInteractions = from.momentsOnlyDirectInteractions;
    to.translateReceivedMessages = from.translateReceivedMessages;
    to.translationLanguage = from.translationLanguage;
    to.transcribeVoiceMessages = from.transcribeVoiceMessages;
    to.voiceRecognitionLanguage = from.voiceRecognitionLanguage;
}

// Preferences held in memory: the model's default until the application hands it its store,
// and the tests' preferences.
class MemoryPreferences final : public PreferencesAccess {
public:
    ModelPreferences values() const override { return m_values; }
    void setSignedOut(bool signedOut) override { change([&](ModelPreferences& v) { v.signedOut = signedOut; }); }
    void setLocked(bool locked) override { change([&](ModelPreferences& v) { v.locked = locked; }); }
    void setUnlockChecked(bool checked) override { change([&](ModelPreferences& v) { v.unlockChecked = checked; }); }
    void setSyncedValues(const ModelPreferences& values) override
    {
        change([&](ModelPreferences& v) { copySyncedValues(values, v); });
    }
    void setOnChange(ChangeHandler handler) override { m_onChange = std::move(handler); }
    bool hasOnChange() const override { return bool(m_onChange); }

    // Replaces the record; the observer hears of a real change only.
    void setValues(const ModelPreferences& values)
    {
        change([&](ModelPreferences& v) { v = values; });
    }

private:
    template <typename Edit>
    void change(Edit edit)
    {
        const ModelPreferences old = m_values;
        edit(m_values);
        if (old != m_values && m_onChange)
            m_onChange(old, m_values);
    }

    ModelPreferences m_values;
    ChangeHandler m_onChange;
};

} // namespace tessarin
