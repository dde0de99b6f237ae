#pragma once

#include "Tessarin/Attachments/AttachmentDragOut.h"
#include "Tessarin/Chat/Bubbles/BubblePart.h"
#include "Tessarin/Chat/Bubbles/ImageAttachmentBubble.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QList>

class QPainter;

namespace tessarin {

// The collapsed image group: up to three portrait cards of its first images fanned out, the
// first on top. Layer k is turned 3·k degrees and moved 7·k points right and down; only the
// top layer takes clicks (it opens that image) and, once its file is on disk, drags. A layer
// shows its picture once it is loaded, and its name on a grey card before or without one.
class StackedImagePreview : public BubblePart {
    Q_OBJECT
public:
    static constexpr int trailingPadding = 18;

    // The layers' inputs, the top image first; only the first three are shown.
    explicit StackedImagePreview(QList<ImageAttachmentBubble::Inputs> layers, QWidget* parent = nullptr);
    ~StackedImagePreview() override;

    int layerCount() const { return int(m_layers.size()); }
    // The picture shown on layer k, null until it is loaded and its card drawn.
    QImage layerPicture(int k) const { return m_pictures.value(k); }
    // Pictures asked for that do not show yet.
    int loadsInFlight() const { return m_loadsInFlight; }
    // The placement of layer k: its turn in degrees and its offset.
    static double layerRotation(int k) { return 3.0 * k; }
    static QPoint layerOffset(int k) { return {7 * k, 7 * k}; }
    QSize sizeForWidth(int limit) const override;
    // What a drag of the top image carries; none while it is not on disk.
    std::unique_ptr<QMimeData> dragData() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QSize layerSize() const;
    QRect topLayer() const;
    // What every card of this size and appearance shares, and what each layer's card draws.
    QString sharedKey() const;
    QString cardKey(int k, const QString& shared, bool showsPicture) const;
    QStringList cardKeys(const QString& shared) const;
    QPixmap turnedCard(int k, const QString& shared) const;
    void paintCard(QPainter& painter, int k, const QString& shared) const;
    // Whether the top card covers all of its inside: a name card, or a picture without transparency.
    bool topCardIsOpaque() const;
    // Where layer k's picture card goes; plain values, so it can be drawn on another thread.
    struct CardPlace {
        int k = 0;
        QSize layer;
        QSize group;
        qreal ratio = 1;
        // Beneath an opaque top card: drawn only where the top card leaves it to be seen.
        bool underOpaqueTop = false;
    };
    CardPlace placeOf(int k) const;
    // A transparent picture of the whole group at the screen's pixel ratio.
    QPixmap blankPicture() const;
    static QImage blankCard(const CardPlace& place);
    static QImage pictureCard(const QImage& picture, const CardPlace& place);
    static void clipToWhatShows(QPainter& painter, const CardPlace& place);
    static void turnTo(QPainter& painter, const CardPlace& place);
    const QImage& drawnCard(int k, const QString& key, const QString& shared);
    QCoro::Task<void> loadLayer(int k, LocalImageThumbnailLoader::Request request, quint64 run, std::stop_token stop);

    QList<ImageAttachmentBubble::Inputs> m_layers;
    QList<QImage> m_pictures;
    // Each layer's turned card as last drawn, while the view is shown and a picture is on its way:
    // a picture that arrives draws its own card again, not the ones it lies on or under.
    struct DrawnCard {
        QString key;
        QImage image;
    };
    QList<DrawnCard> m_cards;
    // Raised when the view hides, so loads still running are not shown; the stop lets the loader
    // drop the decodes of a row scrolled past.
    quint64 m_run = 0;
    std::stop_source m_loadStop;
    int m_loadsInFlight = 0;
    // While showEvent asks for the pictures: one the loader has at hand shows in the first paint.
    bool m_showing = false;
    AttachmentDragSource m_drag;
};

} // namespace tessarin
