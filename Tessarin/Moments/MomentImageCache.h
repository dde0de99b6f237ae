#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QUrl>

#include <optional>

class QPainter;

namespace tessarin {

// The small pictures of the posts a page draws, decoded off the main thread by the shared
// thumbnail loader on first use; `changed` asks the page to draw again once one arrives.
class MomentImageCache : public QObject {
    Q_OBJECT
public:
    static constexpr int pixelSize = 480;

    using QObject::QObject;

    // Draws a picture filling `box`, cropped to it around its centre.
    static void drawCover(QPainter& painter, const QRect& box, const QImage& image);

    // The decoded picture, or null while it loads or when the file cannot be read.
    const QImage* image(const QUrl& url);
    bool isLoading(const QUrl& url) const { return m_images.contains(url) && !m_images[url]; }

signals:
    void changed();

private:
    QCoro::Task<void> load(QUrl url);

    QHash<QUrl, std::optional<QImage>> m_images; // present once asked; a value once decoded
};

} // namespace tessarin
