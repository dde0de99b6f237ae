#pragma once

#include "Tessarin/Calls/CallCoordinator.h"
#include "Tessarin/Model/DeviceAuthenticator.h"
#include "Tessarin/Model/FileOpener.h"
#include "Tessarin/Model/ModelPreferences.h"
#include "Tessarin/Model/NetworkPathMonitor.h"
#include "Tessarin/Model/NotificationCenter.h"
#include "Tessarin/Model/ProfileAvatarCache.h"
#include "Tessarin/Model/SessionEngine.h"
#include "TessarinKit/Session/SessionClock.h"

#include <QString>

class QSettings;

#include <functional>
#include <memory>

namespace tessarin {

class KeychainBackend;

// What the model is built over. Every member left empty gets its production value: the data
// root is the user's data folder, the keychain the desktop keyring, the engine ChatSession.
struct AppModelEnvironment {
    QString dataRoot;                           // the folder that holds "Tessarin" + instance suffix
    QString favoritesArchiveRoot;               // moments saved as favorites; else <data root>/Tessarin/Favorites
    std::shared_ptr<KeychainBackend> keychain;
    std::shared_ptr<SessionClock> clock;        // wall time and monotonic waits (banners, back-off)
    // Waits that run on through suspend (moments poll); empty: `clock` when given, else the boot-time clock.
    std::shared_ptr<SessionClock> momentsClock;
    QSettings* settings = nullptr; // the instance's settings store, not owned; empty: one in the data folder
    SessionFactory sessionFactory;
    std::shared_ptr<PreferencesAccess> preferences;
    std::shared_ptr<DeviceAuthenticator> authenticator;
    NetworkPathMonitor* networkMonitor = nullptr; // the model takes ownership
    std::shared_ptr<NotificationCenter> notifications;
    // The call coordinator's media engines, clock and sounds around the session's signal channel;
    // empty: real engines, the system clock and GStreamer sounds.
    std::function<CallCoordinator::Dependencies(std::shared_ptr<CallSignalChannel>)> callDependencies;
    std::shared_ptr<FileOpener> fileOpener;
    std::shared_ptr<ProfileAvatarCache> avatarCache; // the screens' profile-picture cache
    std::function<void()> showMainWindow; // brings the main window forward (lock)
    std::function<void()> registerHotKey; // registers the global window shortcut again
};

} // namespace tessarin
