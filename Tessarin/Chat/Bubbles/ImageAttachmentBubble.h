#pragma once

#include "Tessarin/Attachments/AttachmentDragOut.h"
#include "Tessarin/Chat/Bubbles/BubblePart.h"
#include "Tessarin/Media/LocalImageThumbnailLayout.h"
#include "Tessarin/Media/LocalImageThumbnailLoader.h"
#include "TessarinKit/Payload/MessagePayload.h"
#include "TessarinStorage/ChatStore/Records/AttachmentRecord.h"

#include <QCoro/QCoroTask>
#include <QUrl>

#include <functional>
#include <optional>
#include <stop_token>

class QLabel;
class QPainter;
class QPushButton;

namespace tessarin {

class AttachmentBubble;
class Spinner;

// An image attachment in the timeline: the picture itself, downscaled from the local file (or
// the local preview while the full image is not on disk) and sized to its aspect ratio with
// the longest side at the maximum dimension. A placeholder with a spinner holds its place
// while it loads; without a file to show, or when no thumbnail can be made, the file card
// stands in, with a line that retries the preview or downloads the image again.
class ImageAttachmentBubble : public BubblePart {
    Q_OBJECT
public:
    struct Inputs {
        MessagePayload::Attachment attachment;
        std::optional<AttachmentRecord> record;
        QString name; // shown on the file card and given to a drag
        std::optional<QUrl> localURL;
        std::optional<QUrl> previewURL;
        bool outgoing = false;
        std::function<void()> onOpen;
        std::function<void()> onReveal;
        std::function<void()> onRetry;
        int maximumDimension = 240;
        bool stackedPreview = false;
        // Makes the picture; none: the placeholder stays. Outlives the bubble.
        LocalImageThumbnailLoader* thumbnails = nullptr;
    };
    enum class Content { picture, placeholder, unavailable };
    enum class UnavailableLine { none, previewFailed, downloadAgain };

    static constexpr qreal stackedAspect = 0.72;

    explicit ImageAttachmentBubble(Inputs inputs, QWidget* parent = nullptr);
    ~ImageAttachmentBubble() override;

    const Inputs& inputs() const { return m_inputs; }
    void setPreviewURL(std::optional<QUrl> previewURL);
    void setMaximumDimension(int maximumDimension);
    void setStackedPreview(bool stacked);

    Content content() const;
    UnavailableLine unavailableLine() const;
    // The picture shown, null unless the content is the picture.
    QImage picture() const;
    // The size of the picture or of its placeholder.
    QSize displaySize() const;
    QSize sizeForWidth(int limit) const override;
    // What a drag out of the view carries; none while the file is not on disk.
    std::unique_ptr<QMimeData> dragData() const;
    AttachmentBubble* fileCard() const { return m_fileCard; }
    QPushButton* retryPreviewButton() const { return m_retryPreview; }
    QPushButton* downloadAgainButton() const { return m_downloadAgain; }
    int loadsInFlight() const { return m_loadsInFlight; }

    // The thumbnail to ask for; none without a file on disk.
    static std::optional<LocalImageThumbnailLoader::Request> thumbnailRequest(const Inputs& inputs, qreal displayScale);
    // The longest side becomes `maximumDimension`; an unknown or degenerate size gives a square.
    static QSize fittedSize(QSizeF source, qreal maximumDimension);

    // The picture scaled to fill the frame, centred, cropped and rounded.
    static void paintPicture(QPainter& painter, const QRectF& frame, const QImage& image);
    // The stand-in card of a collapsed image group's layer while it shows no picture.
    // The two halves of the tile: the same card for every name, and the name on it.
    static void paintTileCard(QPainter& painter, const QRect& rect, const QWidget* widget);
    static void paintTileName(QPainter& painter, const QRect& rect, const QString& name, const QWidget* widget);

signals:
    // The bubble's size changed after it was first measured: its row must be measured again.
    void displaySizeChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    struct LoadID {
        std::optional<LocalImageThumbnailLoader::Request> request;
        int retry = 0;
        friend bool operator==(const LoadID&, const LoadID&) = default;
    };
    struct LoadedThumbnail {
        LocalImageThumbnailLoader::Request request;
        LocalImageThumbnail thumbnail;
    };

    qreal displayScale() const;
    std::optional<LocalImageThumbnailLoader::Request> currentRequest() const;
    LoadID currentLoadID() const;
    QString identityKey() const;
    QSize naturalSize() const;
    void startLoadIfShown();
    QCoro::Task<void> runLoad(LoadID id, quint64 run, std::stop_token stop);
    bool isCurrentRun(const LoadID& id, quint64 run) const;
    void rememberSourceSize(QSizeF size);
    void refresh();
    void buildUnavailableView();
    void placeChildren();

    Inputs m_inputs;
    AttachmentDragSource m_drag;
    std::optional<LoadedThumbnail> m_loaded;
    std::optional<LoadID> m_activeLoad;
    std::optional<LoadID> m_failedLoad;
    int m_previewRetry = 0;
    LocalImageThumbnailLayout m_imageLayout;
    // Raised whenever a running load stops being wanted (a new one starts, the view hides);
    // the stop lets the loader drop a decode nobody waits for any more.
    quint64 m_run = 0;
    std::stop_source m_loadStop;
    int m_loadsInFlight = 0;
    QSize m_reportedSize;
    Spinner* m_spinner = nullptr;
    AttachmentBubble* m_fileCard = nullptr;
    QLabel* m_previewFailed = nullptr;
    QPushButton* m_retryPreview = nullptr;
    QPushButton* m_downloadAgain = nullptr;
};

} // namespace tessarin
