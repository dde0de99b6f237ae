/*
 * Passes the model's directory and picture changes on to the avatar store, without suspending in
 * either coroutine.
 */
#include "Tessarin/App/ProfileAvatarBridge.h"

#include "Tessarin/Design/ProfileAvatarStore.h"

namespace tessarin {

ProfileAvatarBridge::ProfileAvatarBridge(ProfileAvatarStore& store) : m_store(&store) {}

QCoro::Task<void> ProfileAvatarBridge::setDirectory(QString directory)
{
    if (m_store && m_store->directory() != directory)
        m_store->setDirectory(directory);
    co_return;
}

QCoro::Task<void> ProfileAvatarBridge::invalidate(QList<UserID> users)
{
    for (const UserID& user : users) {
        // Tested anew for each user, so a store that ends part-way is not touched.
        if (m_store)
            m_store->pictureChanged(user);
    }
    co_return;
}

} // namespace tessarin
