#pragma once

#include <QHash>
#include <QImage>
#include <QObject>
#include <QUuid>

#include <optional>

namespace tessarin {

class PinnedImageController;

// The open pinned screenshots. Each stays until its panel is closed; the registry is what keeps
// it, so whoever owns the registry (the application, for the life of the process) decides how
// long panels can outlive the screen that pinned them. Destroying it closes every panel.
// Main thread.
class ScreenshotPinnedImageWindow : public QObject {
    Q_OBJECT
public:
    explicit ScreenshotPinnedImageWindow(QObject* parent = nullptr);

    // Shows the picture in a new panel in front of every window; `displaySize` is its size in
    // points on the screen it was taken from. Nothing for an empty picture.
    PinnedImageController* show(const QImage& image, std::optional<QSizeF> displaySize = std::nullopt);

    const QHash<QUuid, PinnedImageController*>& openControllers() const { return m_open; }

private:
    QHash<QUuid, PinnedImageController*> m_open; // children of this object
};

} // namespace tessarin
