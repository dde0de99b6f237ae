#pragma once

#include <QByteArray>
#include <QPointF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QSettings;

namespace tessarin {

class ScreenCaptureSource;
class ScreenshotPinnedImageWindow;
class ScrollingCaptureSessions;

// What a screenshot session uses outside itself. The session keeps the desktop for as long as it
// runs; the settings (which hold the emoji lists) and the pinned screenshots must outlive it.
// Empty hooks take their desktop defaults (the pointer's position, a save dialog, the
// clipboard), which tests replace.
struct ScreenshotEditorEnvironment {
    std::shared_ptr<ScreenCaptureSource> desktop;
    QSettings* settings = nullptr;
    // None: a picture cannot be pinned.
    ScreenshotPinnedImageWindow* pinnedScreenshots = nullptr;
    // Keeps running long screenshots; none: there are none.
    ScrollingCaptureSessions* scrollingCaptures = nullptr;
    // Where finished pictures are written; the default root of temporary screenshot folders
    // when empty.
    QString temporaryRoot;
    // The pointer in the toolkit's space.
    std::function<QPointF()> pointer;
    // Asks where to save a picture and answers with the chosen path, or none when dismissed.
    std::function<void(std::function<void(std::optional<QString>)> chosen)> chooseSaveFile;
    // Puts PNG data on the clipboard; true when the clipboard holds it.
    std::function<bool(const QByteArray& png)> copyPNG;
};

} // namespace tessarin
