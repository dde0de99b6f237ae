#pragma once

#include "Tessarin/Media/LocalImageThumbnailLoader.h"

#include <QCoro/QCoroTask>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;

namespace tessarin {

// One removable square of the composer's media grid: the picture (or a video's poster with a
// play badge) cut to a square, and a remove button shown while the pointer is over the tile or
// the button has the keyboard focus.
class MomentComposerMediaTile : public QWidget {
    Q_OBJECT
public:
    static constexpr int previewPixelLimit = 240;
    static constexpr int removeButtonSide = 24;
    static constexpr int removeButtonInset = 3;

    // `thumbnails` decodes the picture; none: the tile shows the failure look.
    MomentComposerMediaTile(QUrl url, bool isVideo, LocalImageThumbnailLoader* thumbnails, std::function<void()> onRemove,
                            QWidget* parent = nullptr);

    const QUrl& url() const { return m_url; }
    bool isVideo() const { return m_isVideo; }
    bool hovering() const { return m_hovering; }
    // Whether the remove button is drawn (it keeps its place either way).
    bool removeButtonVisible() const;
    QAbstractButton* removeButton() const;
    // The picture has been decoded, or could not be.
    bool thumbnailSettled() const { return m_settled; }
    bool thumbnailFailed() const { return m_settled && !m_thumbnail; }

    static QString removeTitle(bool isVideo);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class RemoveButton;
    QCoro::Task<void> load();
    void setHovering(bool hovering);

    QUrl m_url;
    bool m_isVideo;
    LocalImageThumbnailLoader* m_thumbnails;
    std::function<void()> m_onRemove;
    bool m_hovering = false;
    bool m_loadStarted = false;
    bool m_settled = false;
    std::optional<LocalImageThumbnail> m_thumbnail;
    RemoveButton* m_remove;
};

} // namespace tessarin
