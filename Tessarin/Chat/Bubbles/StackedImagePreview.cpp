#include "Tessarin/Chat/Bubbles/StackedImagePreview.h"

#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/Typography.h"

#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QRegion>
#include <QPointer>
#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

namespace tessarin {

StackedImagePreview::StackedImagePreview(QList<ImageAttachmentBubble::Inputs> layers, QWidget* parent)
    : BubblePart(parent), m_layers(layers.mid(0, 3))
{
    m_pictures.resize(m_layers.size());
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(tr("图片"));
}

StackedImagePreview::~StackedImagePreview()
{
    m_loadStop.request_stop();
}

QSize StackedImagePreview::layerSize() const
{
    const qreal side = m_layers.isEmpty() ? 240 : m_layers.first().maximumDimension;
    return {int(std::round(ImageAttachmentBubble::stackedAspect * side)), int(std::round(side))};
}

QSize StackedImagePreview::sizeForWidth(int) const
{
    // The layers beneath overhang the top card; the group keeps 18 points on its trailing and bottom edges.
    const QSize layer = layerSize();
    return {layer.width() + trailingPadding, layer.height() + trailingPadding};
}

void StackedImagePreview::showEvent(QShowEvent* event)
{
    BubblePart::showEvent(event);
    const quint64 run = ++m_run;
    m_loadStop.request_stop();
    m_loadStop = std::stop_source();
    m_showing = true;
    for (int k = 0; k < m_layers.size(); ++k) {
        if (!m_pictures.at(k).isNull())
            continue;
        if (const auto request = ImageAttachmentBubble::thumbnailRequest(m_layers.at(k), devicePixelRatioF()))
            loadLayer(k, *request, run, m_loadStop.get_token());
    }
    m_showing = false;
}

void StackedImagePreview::hideEvent(QHideEvent* event)
{
    BubblePart::hideEvent(event);
    // A hidden row gives its pictures back; the loader's cache has them when it shows again.
    ++m_run;
    m_loadStop.request_stop();
    m_pictures.fill(QImage());
    m_cards.clear();
}

QCoro::Task<void> StackedImagePreview::loadLayer(int k, LocalImageThumbnailLoader::Request request, quint64 run,
                                                 std::stop_token stop)
{
    LocalImageThumbnailLoader* loader = m_layers.at(k).thumbnails;
    if (!loader)
        co_return;
    QPointer<StackedImagePreview> self(this);
    ++m_loadsInFlight;
    std::optional<LocalImageThumbnail> thumbnail;
    try {
        const LocalImageThumbnail loaded = co_await loader->thumbnail(request, stop);
        thumbnail = loaded;
    } catch (...) {
        // Not a picture after all: the layer keeps its name card.
    }
    if (!self)
        co_return;
    if (!thumbnail || run != m_run || m_showing) {
        --m_loadsInFlight;
        // At hand while showing: drawn with the first paint.
        if (thumbnail && run == m_run)
            m_pictures[k] = thumbnail->image;
        co_return;
    }
    // A picture that arrives later is turned into its card off the window's thread: the raster
    // engine hands a turned picture's lines to Qt's pool and waits for them, and on a pool thread
    // it draws them itself. The card shows from the paint after it is ready.
    const CardPlace place = placeOf(k);
    const QString key = cardKey(k, sharedKey(), true);
    const QImage card = co_await QtConcurrent::run(&StackedImagePreview::pictureCard, thumbnail->image, place);
    if (!self)
        co_return;
    --m_loadsInFlight;
    if (run != m_run)
        co_return;
    m_pictures[k] = thumbnail->image;
    if (m_cards.size() != m_layers.size())
        m_cards.resize(m_layers.size());
    m_cards[k] = DrawnCard{key, card};
    update();
}

QString StackedImagePreview::sharedKey() const
{
    return QStringList{QString::number(sizeForWidth(0).width()), QString::number(devicePixelRatioF()),
                       QString::number(DesignTokens::incomingBubble().in(this).rgba()),
                       QString::number(DesignTokens::separator().in(this).rgba()),
                       QString::number(DesignTokens::secondaryLabel().in(this).rgba()),
                       Typography::font(Typography::Style::caption).key(), ImageAttachmentBubble::tr("[图片]\n%1")}
        .join(QLatin1Char('\n'));
}

QString StackedImagePreview::cardKey(int k, const QString& shared, bool showsPicture) const
{
    // The name after its length, so no two lists share a key; a picture by the file it shows.
    const ImageAttachmentBubble::Inputs& layer = m_layers.at(k);
    const auto request = ImageAttachmentBubble::thumbnailRequest(layer, devicePixelRatioF());
    return QStringLiteral("stacked-image-layer\n") + shared + QLatin1Char('\n') + QString::number(k) +
           (k > 0 && topCardIsOpaque() ? QStringLiteral(" under") : QString()) + QLatin1Char('\n') +
           QString::number(layer.name.size()) + QLatin1Char(':') + layer.name + QLatin1Char('\n') +
           (!showsPicture || !request ? QString() : request->url.toString() + QLatin1Char('|') + request->version);
}

QStringList StackedImagePreview::cardKeys(const QString& shared) const
{
    QStringList keys;
    for (int k = 0; k < m_layers.size(); ++k)
        keys << cardKey(k, shared, !m_pictures.at(k).isNull());
    return keys;
}

// The fanned cards (turned, antialiased paths, text and pictures) are drawn once into a picture
// kept in the shared pixmap cache: a scrolling timeline repaints every visible row on every step.
void StackedImagePreview::paintEvent(QPaintEvent*)
{
    const QString shared = sharedKey();
    const QStringList keys = cardKeys(shared);
    const QString joined = keys.join(QLatin1Char('\n'));
    QPixmap picture;
    if (!QPixmapCache::find(joined, &picture)) {
        picture = blankPicture();
        QPainter layers(&picture);
        for (int k = int(keys.size()) - 1; k >= 0; --k)
            layers.drawImage(0, 0, drawnCard(k, keys.at(k), shared));
        layers.end();
        QPixmapCache::insert(joined, picture);
        // With no picture on its way, the cards are not needed for another arrival.
        if (m_loadsInFlight == 0)
            m_cards.clear();
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, picture);
}

QPixmap StackedImagePreview::blankPicture() const
{
    const qreal ratio = devicePixelRatioF();
    QPixmap picture(sizeForWidth(0) * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    return picture;
}

StackedImagePreview::CardPlace StackedImagePreview::placeOf(int k) const
{
    return {k, layerSize(), sizeForWidth(0), devicePixelRatioF(), k > 0 && topCardIsOpaque()};
}

QImage StackedImagePreview::blankCard(const CardPlace& place)
{
    QImage card(place.group * place.ratio, QImage::Format_ARGB32_Premultiplied);
    card.setDevicePixelRatio(place.ratio);
    card.fill(Qt::transparent);
    return card;
}

QImage StackedImagePreview::pictureCard(const QImage& picture, const CardPlace& place)
{
    QImage card = blankCard(place);
    QPainter painter(&card);
    clipToWhatShows(painter, place);
    turnTo(painter, place);
    ImageAttachmentBubble::paintPicture(painter, QRect(QPoint(0, 0), place.layer), picture);
    painter.end();
    return card;
}

const QImage& StackedImagePreview::drawnCard(int k, const QString& key, const QString& shared)
{
    if (m_cards.size() != m_layers.size())
        m_cards.resize(m_layers.size());
    DrawnCard& card = m_cards[k];
    if (card.key != key) {
        if (m_pictures.at(k).isNull()) {
            card.image = blankCard(placeOf(k));
            QPainter painter(&card.image);
            paintCard(painter, k, shared);
        } else {
            card.image = pictureCard(m_pictures.at(k), placeOf(k));
        }
        card.key = key;
    }
    return card.image;
}

// Layer k's grey card without a name, the same for every group of this size and appearance.
QPixmap StackedImagePreview::turnedCard(int k, const QString& shared) const
{
    const QString key = QStringLiteral("stacked-image-tile\n") + shared + QLatin1Char('\n') + QString::number(k);
    QPixmap card;
    if (QPixmapCache::find(key, &card))
        return card;
    card = blankPicture();
    QPainter painter(&card);
    turnTo(painter, placeOf(k));
    ImageAttachmentBubble::paintTileCard(painter, QRect(QPoint(0, 0), layerSize()), this);
    painter.end();
    QPixmapCache::insert(key, card);
    return card;
}

void StackedImagePreview::turnTo(QPainter& painter, const CardPlace& place)
{
    painter.setRenderHint(QPainter::Antialiasing);
    const QPoint offset = layerOffset(place.k);
    painter.translate(offset.x() + place.layer.width() / 2.0, offset.y() + place.layer.height() / 2.0);
    painter.rotate(layerRotation(place.k));
    painter.translate(-place.layer.width() / 2.0, -place.layer.height() / 2.0);
}

bool StackedImagePreview::topCardIsOpaque() const
{
    if (m_pictures.isEmpty())
        return false;
    return m_pictures.first().isNull() ? DesignTokens::incomingBubble().in(this).alpha() == 255
                                       : !m_pictures.first().hasAlphaChannel();
}

// What the opaque top card hides of a card beneath is not drawn (turned pictures are costly):
// its inside less the rounded corners and the antialiased edge.
void StackedImagePreview::clipToWhatShows(QPainter& painter, const CardPlace& place)
{
    if (!place.underOpaqueTop)
        return;
    const QRect top(QPoint(0, 0), place.layer);
    constexpr int corner = 7;
    QRegion hidden = QRegion(top.adjusted(1, corner, -1, -corner)) + QRegion(top.adjusted(corner, 1, -corner, -1));
    painter.setClipRegion(QRegion(QRect(QPoint(0, 0), place.group)) - hidden);
}

// A name card: the shared grey card and the name on it.
void StackedImagePreview::paintCard(QPainter& painter, int k, const QString& shared) const
{
    const CardPlace place = placeOf(k);
    clipToWhatShows(painter, place);
    painter.drawPixmap(0, 0, turnedCard(k, shared));
    turnTo(painter, place);
    ImageAttachmentBubble::paintTileName(painter, QRect(QPoint(0, 0), layerSize()), m_layers.at(k).name, this);
}

QRect StackedImagePreview::topLayer() const
{
    return {QPoint(0, 0), layerSize()};
}

std::unique_ptr<QMimeData> StackedImagePreview::dragData() const
{
    if (m_layers.isEmpty() || !m_layers.first().localURL)
        return nullptr;
    return AttachmentDragOut::itemProvider(*m_layers.first().localURL, m_layers.first().name);
}

void StackedImagePreview::mousePressEvent(QMouseEvent* event)
{
    if (topLayer().contains(event->position().toPoint()))
        m_drag.press(event);
}

void StackedImagePreview::mouseMoveEvent(QMouseEvent* event)
{
    m_drag.move(this, event, [this] { return dragData(); });
}

void StackedImagePreview::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_drag.release())
        return;
    if (event->button() == Qt::LeftButton && topLayer().contains(event->position().toPoint()) && !m_layers.isEmpty()
        && m_layers.first().onOpen)
        m_layers.first().onOpen();
}

} // namespace tessarin
