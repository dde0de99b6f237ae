/*
 * Carries preference values between the application's preferences object and the model. Reads go
 * through project(), which copies field by field; writes go through AppPreferences::update with a
 * lambda that changes just the fields concerned. Change notices come back through one callback
 * installed on the preferences object, which projects both the old and the new values before
 * passing them to the handler kept here.
 */
#include "Tessarin/App/PreferencesBridge.h"

#include "Tessarin/Preferences/AppPreferences.h"

namespace tessarin {

PreferencesBridge::PreferencesBridge(AppPreferences* preferences) : m_preferences(preferences) {}

// The installed callback captures this bridge, so it is taken out before the bridge goes. The
// preferences object must therefore still exist at this point.
PreferencesBridge::~PreferencesBridge()
{
    m_preferences->setOnChange({});
}

ModelPreferences PreferencesBridge::project(const AppPreferenceValues& v)
{
    ModelPreferences p;
    p.signedOut = v.signedOut;
    p.locked = v.locked;
    p.requireLocalAuthentication = v.requireLocalAuthentication;
    p.unlockChecked = v.unlockChecked;
    p.automaticFileDownloads = v.automaticFileDownloads;
    p.downloadLimitMB = v.downloadLimitMB;
    p.downloadViewedElsewhere = v.downloadViewedElsewhere;
    p.sendOriginalImages = v.sendOriginalImages;
    p.notificationsEnabled = v.notificationsEnabled;
    p.notificationPreview = rawValue(v.notificationPreview);
    p.notificationBadge = v.notificationBadge;
    p.preserveHistoryOnLogout = v.preserveHistoryOnLogout;
    p.momentsReminders = v.momentsReminders;
    p.momentsOnlyDirectInteractions = v.momentsOnlyDirectInteractions;
    p.translateReceivedMessages = v.translateReceivedMessages;
    p.translationLanguage = v.translationLanguage;
    p.transcribeVoiceMessages = v.transcribeVoiceMessages;
    p.voiceRecognitionLanguage = v.voiceRecognitionLanguage;
    // The shortcut is flattened to one string, so a change in any of its parts shows as a
    // different value: key code 40, modifiers 3 and label K give "40/3/K", and no shortcut gives
    // an empty string. The label is filled in last, so a percent sign in it is not taken for a
    // place marker.
    p.toggleWindowShortcut = v.toggleWindowShortcut
                                 ? QStringLiteral("%1/%2/%3").arg(v.toggleWindowShortcut->keyCode)
                                       .arg(v.toggleWindowShortcut->modifiers)
                                       .arg(v.toggleWindowShortcut->keyLabel)
                                 : QString();
    return p;
}

ModelPreferences PreferencesBridge::values() const { return project(m_preferences->values()); }

void PreferencesBridge::setSignedOut(bool signedOut)
{
    m_preferences->update([signedOut](AppPreferenceValues& v) { v.signedOut = signedOut; });
}

void PreferencesBridge::setLocked(bool locked)
{
    m_preferences->update([locked](AppPreferenceValues& v) { v.locked = locked; });
}

void PreferencesBridge::setUnlockChecked(bool checked)
{
    m_preferences->update([checked](AppPreferenceValues& v) { v.unlockChecked = checked; });
}

// Just these six fields are taken over. Others in the argument, such as locked or signedOut, are
// ignored, so a synced set cannot change the local lock or sign-in state.
void PreferencesBridge::setSyncedValues(const ModelPreferences& synced)
{
    m_preferences->update([&synced](AppPreferenceValues& v) {
        v.momentsReminders = synced.momentsReminders;
        v.momentsOnlyDirectInteractions = synced.momentsOnlyDirectInteractions;
        v.translateReceivedMessages = synced.translateReceivedMessages;
        v.translationLanguage = synced.translationLanguage;
        v.transcribeVoiceMessages = synced.transcribeVoiceMessages;
        v.voiceRecognitionLanguage = synced.voiceRecognitionLanguage;
    });
}

void PreferencesBridge::setOnChange(ChangeHandler handler)
{
    m_handler = std::move(handler);
    // An empty handler also removes the callback from the preferences object, so changes are no
    // longer projected for nobody.
    if (!m_handler) {
        m_preferences->setOnChange({});
        return;
    }
    m_preferences->setOnChange([this](const AppPreferenceValues& previous, const AppPreferenceValues& current) {
        if (m_handler)
            m_handler(project(previous), project(current));
    });
}

} // namespace tessarin
