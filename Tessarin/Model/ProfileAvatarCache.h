#pragma once

#include "TessarinCore/Identifiers/TypedID.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

namespace tessarin {

// The application's cache of decoded profile pictures, as the model keeps it fresh: the
// folder it reads from, and the users whose pictures changed on disk.
class ProfileAvatarCache {
public:
    virtual ~ProfileAvatarCache() = default;
    // A different folder empties the cache.
    virtual QCoro::Task<void> setDirectory(QString directory) = 0;
    // Drops those users' pictures and tells the views that showed them; an empty list does nothing.
    virtual QCoro::Task<void> invalidate(QList<UserID> users) = 0;
};

// Without screens there is no cache to keep.
class NoProfileAvatarCache final : public ProfileAvatarCache {
public:
    QCoro::Task<void> setDirectory(QString) override { co_return; }
    QCoro::Task<void> invalidate(QList<UserID>) override { co_return; }
};

} // namespace tessarin
