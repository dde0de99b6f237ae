#pragma once

#include "Tessarin/Model/DeviceAuthenticator.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace tessarin {

class AppModel;

// The lock a person asks for (the lock shortcut): it locks only once the check that unlocks has
// passed in this run, asked for when it has not, so that nobody is locked out of their chats by
// a key press on a computer whose login password cannot unlock (none set, locked, no PAM).
class LockArming {
public:
    // `passed` hears of every check that passed, to keep that across starts.
    explicit LockArming(std::shared_ptr<DeviceAuthenticator> check, std::function<void()> passed = {});

    // The check for the model to unlock with: the same one, remembered when it passes.
    std::shared_ptr<DeviceAuthenticator> authenticator() const;
    bool unlockProven() const;
    // None when an unlock can succeed; else why a lock would not open.
    QCoro::Task<std::optional<QString>> confirmUnlockPossible(std::stop_token stop = {});
    // Locks the model where an unlock can succeed; shows why not as its banner otherwise.
    QCoro::Task<void> requestLock(AppModel* model);

private:
    class Remembering;
    std::shared_ptr<Remembering> m_remembering;
};

} // namespace tessarin
