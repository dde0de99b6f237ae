#pragma once

#include "Tessarin/Model/ProfileAvatarCache.h"

#include <QPointer>

namespace tessarin {

class ProfileAvatarStore;

// The application's one avatar store as the model keeps it fresh. A store that ended is left alone.
class ProfileAvatarBridge final : public ProfileAvatarCache {
public:
    explicit ProfileAvatarBridge(ProfileAvatarStore& store);
    QCoro::Task<void> setDirectory(QString directory) override;
    QCoro::Task<void> invalidate(QList<UserID> users) override;

private:
    QPointer<ProfileAvatarStore> m_store;
};

} // namespace tessarin
