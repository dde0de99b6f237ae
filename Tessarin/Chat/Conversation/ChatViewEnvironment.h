#pragma once

#include <QList>
#include <QUrl>

#include <functional>

class QObject;
class QWidget;

namespace tessarin {

class AppPreferences;
class LocalImageThumbnailLoader;
class ProfileAvatarStore;
class ScreenshotCaptureController;
class ScreenshotPinnedImageWindow;
class ScrollingCaptureSessions;
class VoiceRecorder;
struct SectionActivity;

// What a conversation page is given by whoever opens it.
struct ChatViewEnvironment {
    AppPreferences* preferences = nullptr;
    // Makes the pictures of image messages; none: they keep their placeholder.
    LocalImageThumbnailLoader* thumbnails = nullptr;
    // Holds the users' avatars; none: the defaults of the names show.
    ProfileAvatarStore* avatarStore = nullptr;
    const SectionActivity* activity = nullptr; // none: always active
    bool compactWindow = false;
    double textScale = 1.0;
    bool reduceMotion = false;
    std::function<void()> onBack; // the compact layout's back button
    // Runs an action after a delay (the located row's hold); a timer unless a test sets it.
    std::function<void(int milliseconds, QObject* context, std::function<void()> action)> schedule;
    // Asks for files to send and hands over the chosen ones (none when cancelled); a file
    // dialog unless a test sets it.
    std::function<void(QWidget* parent, std::function<void(QList<QUrl>)> done)> pickFiles;
    // Makes the page's voice recorder; the microphone through GStreamer unless a test sets it.
    std::function<VoiceRecorder*(QObject* parent)> makeRecorder;
    // Where pinned screenshots live; none: they cannot be pinned.
    ScreenshotPinnedImageWindow* pinnedScreenshots = nullptr;
    // What keeps long screenshots running; none: they cannot be taken.
    ScrollingCaptureSessions* scrollingCaptures = nullptr;
    // Makes the page's screenshot capture; the X11 desktop unless a test sets it.
    std::function<ScreenshotCaptureController*(QObject* parent)> makeScreenshotCapture;
};

} // namespace tessarin
