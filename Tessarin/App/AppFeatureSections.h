#pragma once

#include "Tessarin/Shell/FeatureSections.h"

namespace tessarin {

class AppModel;
class AppPreferences;
class LocalImageThumbnailLoader;
class MessageReadAloud;
class ProfileAvatarStore;
class ScreenshotPinnedImageWindow;
class ScrollingCaptureSessions;
class UIPerformanceMonitor;

// What the sections are made with; everything but the model may be null. `preferences` and
// the screenshot windows serve the conversation pages, `monitor` times discover's loads and
// `thumbnails` decodes the pictures of the chats, discover and favorites; `avatarStore` holds
// the users' avatars.
struct AppSectionServices {
    AppModel* model = nullptr;
    AppPreferences* preferences = nullptr;
    UIPerformanceMonitor* monitor = nullptr;
    LocalImageThumbnailLoader* thumbnails = nullptr;
    ProfileAvatarStore* avatarStore = nullptr;
    MessageReadAloud* readAloud = nullptr;
    ScreenshotPinnedImageWindow* pinnedScreenshots = nullptr;
    ScrollingCaptureSessions* scrollingCaptures = nullptr;
};

// The chats, contacts, discover and favorites sections over the model, the screens of its
// sign-in, unlock and revoked phases and the hooks that open its galleries, web pages, media and
// device-link sheets.
FeatureSections appFeatureSections(const AppSectionServices& services);

} // namespace tessarin
