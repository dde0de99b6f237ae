#include "Tessarin/App/ProfileAvatarBridge.h"

#include "Tessarin/Design/ProfileAvatarStore.h"

namespace tessarin {

QCoro::Task<void> ProfileAvatarBridge::setDirectory(QString directory)
{
    ProfileAvatarStore& store = ProfileAvatarStore::shared();
    if (store.directory() != directory)
        store.setDirectory(directory);
    co_return;
}

QCoro::Task<void> ProfileAvatarBridge::invalidate(QList<UserID> users)
{
    for (const UserID& user : users)
        ProfileAvatarStore::shared().pictureChanged(user);
    co_return;
}

} // namespace tessarin
