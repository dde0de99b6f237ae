#pragma once

#include <QString>

namespace tessarin {

struct PushCacheAccount;
struct PushCacheSender;
struct VerifiedPushPreview;

// What a message notification shows, by the user's preview policy. An empty subtitle means none.
struct PushNotificationText {
    QString title;
    QString subtitle;
    QString body;

    friend bool operator==(const PushNotificationText&, const PushNotificationText&) = default;

    static PushNotificationText make(const VerifiedPushPreview& preview, const PushCacheAccount& account,
                                     const PushCacheSender& sender);
};

} // namespace tessarin
