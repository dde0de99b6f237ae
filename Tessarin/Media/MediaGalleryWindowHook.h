#pragma once

#include "Tessarin/Media/MediaGalleryWindow.h"

#include <QObject>
#include <QPointer>

namespace tessarin {

class AppModel;

// The shell's side of the gallery: a gallery the model publishes opens in the gallery window,
// and the published selection is cleared, so the same gallery opened again shows again.
class MediaGalleryWindowHook : public QObject {
    Q_OBJECT
public:
    // `forward` is what the gallery's 转发 does with an item's message.
    MediaGalleryWindowHook(AppModel* model, std::function<void(const MessageRecord&)> forward,
                           QObject* parent = nullptr);

    MediaGalleryWindow& window() { return m_window; }

private:
    void follow();

    QPointer<AppModel> m_model;
    MediaGalleryWindow m_window;
};

} // namespace tessarin
