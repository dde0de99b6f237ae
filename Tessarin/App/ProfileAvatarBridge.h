#pragma once

#include "Tessarin/Model/ProfileAvatarCache.h"

namespace tessarin {

// The application's one avatar cache as the model keeps it fresh.
class ProfileAvatarBridge final : public ProfileAvatarCache {
public:
    QCoro::Task<void> setDirectory(QString directory) override;
    QCoro::Task<void> invalidate(QList<UserID> users) override;
};

} // namespace tessarin
