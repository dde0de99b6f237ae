/*
 * Shows the draft's files as a scrolling row of chips and turns clicks and menu actions into a
 * changed draft. The strip owns the draft and the caches of thumbnails and icons; the inner Row
 * only lays out, paints and passes mouse events back. Edits made here build a modified copy and go
 * through change(), which emits draftChanged, while setDraft() takes a draft from outside
 * silently. Both end in relayout(), which must follow a new draft because the Row's rectangles are
 * matched to the items by index. Thumbnails are decoded on a worker thread and stored on the
 * strip's own.
 */
#include "Tessarin/Chat/Composer/ComposerAttachmentStrip.h"

#include "Tessarin/Design/AppIconView.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/PlainText.h"
#include "Tessarin/Design/Typography.h"

#include <QApplication>
#include <QClipboard>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHelpEvent>
#include <QImageReader>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QToolTip>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

namespace tessarin {

namespace {

constexpr int imageSide = 60;
constexpr int chipSpacing = 8;
constexpr int rowPaddingX = 12;
constexpr int rowPaddingY = 8;
// An image chip with its padding: 60 + 2 * 8 = 76.
constexpr int stripHeight = 76;
constexpr int fileChipMaximumWidth = 190;
constexpr int iconSide = 26;
constexpr double cornerRadius = 4;

QFont nameFont() { return Typography::systemFont(12); }
QFont sizeFont() { return Typography::systemFont(10); }

// The taller of the two text lines, 2 apart, and the icon, plus 6 above and below.
int fileChipHeight()
{
    const int text = QFontMetrics(nameFont()).height() + 2 + QFontMetrics(sizeFont()).height();
    return std::max(text, iconSide) + 12;
}

QSize chipSize(const ComposerAttachmentDraft::Item& item)
{
    if (item.isImage)
        return {imageSide, imageSide};
    const int text = std::max(QFontMetrics(nameFont()).horizontalAdvance(item.name),
                              QFontMetrics(sizeFont()).horizontalAdvance(ComposerAttachmentStrip::sizeLabel(item.sizeBytes)));
    // The text gets 2 pixels more than it measures, so a name that fits is not elided. A text 100
    // wide gives a chip of 152, of which paintChip() leaves 102 for the text; one 300 wide is
    // capped at 190 and elided to 140.
    const int width = std::min(8 + text + 2 + 8 + iconSide + 8, fileChipMaximumWidth);
    return {width, fileChipHeight()};
}

// Decoded downscaled off the main thread: twice the chip's side at the display's scale.
QImage decodeThumbnail(const QString& path, int maximumPixels)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    // The size is asked for before decoding, so a large picture can be read straight at its
    // reduced size: 4000 by 3000 with a limit of 240 becomes 240 by 180. Smaller pictures are not
    // enlarged. A file that cannot be read yields a null image.
    const QSize size = reader.size();
    if (size.isValid() && std::max(size.width(), size.height()) > maximumPixels)
        reader.setScaledSize(size.scaled(maximumPixels, maximumPixels, Qt::KeepAspectRatio));
    return reader.read();
}

} // namespace

// Keeps rectangles but no copy of the draft, which it reads from the strip when it paints or
// handles a click.
class ComposerAttachmentStrip::Row : public QWidget {
public:
    explicit Row(ComposerAttachmentStrip* strip)
        : QWidget(strip)
        , m_strip(strip)
    {
        setMouseTracking(true);
    }

    QList<QRect> rects;

    void relayout()
    {
        rects.clear();
        int x = rowPaddingX, height = 0;
        for (const auto& item : m_strip->m_draft.items) {
            const QSize size = chipSize(item);
            rects.append(QRect(QPoint(x, rowPaddingY), size));
            x += size.width() + chipSpacing;
            height = std::max(height, size.height());
        }
        // After the loop x includes one spacing too many, which is taken off again. Two image
        // chips leave x at 148, and the row is 148 - 8 + 12 = 152 wide.
        const int width = rects.isEmpty() ? 2 * rowPaddingX : x - chipSpacing + rowPaddingX;
        setFixedSize(width, height + 2 * rowPaddingY);
        update();
    }

    // Gives the index shared by rects and the draft's items, or -1 for the padding and the gaps
    // between chips.
    int chipAt(const QPoint& point) const
    {
        for (int i = 0; i < rects.size(); ++i)
            if (rects[i].contains(point))
                return i;
        return -1;
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const auto& draft = m_strip->m_draft;
        // The row is as wide as all its chips; with a hundred files most are out of view.
        const QRect dirty = event->rect();
        for (int i = 0; i < rects.size() && i < draft.items.size(); ++i)
            if (rects[i].intersects(dirty))
                paintChip(painter, draft.items[i], rects[i], draft.selection.contains(draft.items[i].id));
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        const int index = chipAt(event->position().toPoint());
        if (index < 0)
            return;
        const QUuid id = m_strip->m_draft.items[index].id;
        if (event->button() == Qt::LeftButton) {
            m_strip->select(id, event->modifiers());
        } else if (event->button() == Qt::RightButton) {
            // popup() returns at once, so the menu has to delete itself when it closes.
            QMenu* menu = m_strip->contextMenu(id, this);
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(event->globalPosition().toPoint());
        }
    }

    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::ToolTip) {
            auto* help = static_cast<QHelpEvent*>(event);
            const int index = chipAt(help->pos());
            // The full name is shown here because the chip may have elided it.
            if (index >= 0)
                showPlainToolTip(help->globalPos(), m_strip->m_draft.items[index].name, this, rects[index]);
            else
                QToolTip::hideText();
            return true;
        }
        return QWidget::event(event);
    }

private:
    void paintChip(QPainter& painter, const ComposerAttachmentDraft::Item& item, const QRect& rect, bool selected)
    {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect), cornerRadius, cornerRadius);
        const ColorToken& fill = selected ? DesignTokens::outgoingBubble() : DesignTokens::incomingBubble();
        painter.fillPath(shape, fill.in(this));
        if (item.isImage) {
            painter.save();
            painter.setClipPath(shape);
            painter.fillRect(rect, DesignTokens::incomingBubble().in(this));
            const auto found = m_strip->m_thumbnails.constFind(item.url);
            if (found != m_strip->m_thumbnails.constEnd() && !found->isNull()) {
                // Fill the square, keeping the aspect ratio; the overflow is cut off.
                const QSizeF source = found->size();
                // The larger ratio makes the picture cover the square. One of 240 by 180 in a 60
                // pixel chip is scaled by 1/3 to 80 by 60, and the clip cuts 10 from each side.
                const double scale = std::max(rect.width() / source.width(), rect.height() / source.height());
                const QSizeF drawn = source * scale;
                const QRectF target(rect.center().x() + 0.5 - drawn.width() / 2, rect.center().y() + 0.5 - drawn.height() / 2,
                                    drawn.width(), drawn.height());
                painter.drawImage(target, *found);
            } else {
                AppIconView::paint(painter, QRectF(rect.center() - QPointF(8.5, 8.5), QSizeF(18, 18)), AppIcon::photo,
                                   AppIconVariant::outline, DesignTokens::secondaryLabel().in(this));
            }
            painter.restore();
            return;
        }
        // A selected chip's green is the same in both appearances, and takes the light one's inks.
        const auto ink = [&](const ColorToken& token) { return selected ? token.light : token.in(this); };
        // Takes off the same margins that chipSize() added, apart from its 2 spare pixels; the two
        // must change together.
        const int textWidth = rect.width() - 8 - 8 - iconSide - 8;
        const QFontMetrics nameMetrics(nameFont()), sizeMetrics(sizeFont());
        const int textHeight = nameMetrics.height() + 2 + sizeMetrics.height();
        const int top = rect.top() + (rect.height() - textHeight) / 2;
        painter.setFont(nameFont());
        painter.setPen(ink(DesignTokens::primaryLabel()));
        painter.drawText(QRect(rect.left() + 8, top, textWidth, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         nameMetrics.elidedText(item.name, Qt::ElideMiddle, textWidth));
        painter.setFont(sizeFont());
        painter.setPen(ink(DesignTokens::secondaryLabel()));
        painter.drawText(QRect(rect.left() + 8, top + nameMetrics.height() + 2, textWidth, sizeMetrics.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, ComposerAttachmentStrip::sizeLabel(item.sizeBytes));
        const QIcon icon = m_strip->fileIcon(item.url);
        // QRect::center() rounds down for an even height, hence the added 1. In a chip 38 high the
        // icon then has 6 above and 6 below.
        const QRect iconRect(rect.left() + 8 + textWidth + 8, rect.center().y() - iconSide / 2 + 1, iconSide, iconSide);
        icon.paint(&painter, iconRect);
    }

    ComposerAttachmentStrip* m_strip;
};

ComposerAttachmentStrip::ComposerAttachmentStrip(QWidget* parent)
    : QScrollArea(parent)
    , m_row(new Row(this))
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The row sets its own fixed size in relayout(); resizing it to the viewport would work
    // against that and against scrolling.
    setWidgetResizable(false);
    setWidget(m_row);
    // The composer's panel shows through around the chips (setWidget turned the fill on).
    viewport()->setAutoFillBackground(false);
    m_row->setAutoFillBackground(false);
    m_row->relayout();
}

// Steps of 1024, with one decimal below 10: 500 gives 500B, 1536 gives 1.5K, 15360 gives 15K. G is
// the largest unit, so anything beyond stays in it. Zero or less gives an empty label.
QString ComposerAttachmentStrip::sizeLabel(qint64 bytes)
{
    if (bytes < 1)
        return {};
    if (bytes < 1024)
        return QStringLiteral("%1B").arg(bytes);
    double value = double(bytes) / 1024;
    QString unit = QStringLiteral("K");
    if (value >= 1024) {
        value /= 1024;
        unit = QStringLiteral("M");
        if (value >= 1024) {
            value /= 1024;
            unit = QStringLiteral("G");
        }
    }
    return QString::asprintf(value < 10 ? "%.1f" : "%.0f", value) + unit;
}

// Emits nothing, so an owner can answer draftChanged by passing the same draft back: it equals
// m_draft and the call ends there.
void ComposerAttachmentStrip::setDraft(const ComposerAttachmentDraft& draft)
{
    if (draft == m_draft)
        return;
    m_draft = draft;
    relayout();
}

// The row goes first, because the strip takes its height from it. Thumbnails come last and need
// only the new items.
void ComposerAttachmentStrip::relayout()
{
    m_row->relayout();
    setFixedHeight(std::min(m_row->height(), stripHeight));
    loadThumbnails();
}

// The one way the strip's own edits reach the owner. m_draft is already updated and laid out when
// the signal goes out, and an edit that changes nothing stays silent.
void ComposerAttachmentStrip::change(const ComposerAttachmentDraft& draft)
{
    if (draft == m_draft)
        return;
    m_draft = draft;
    relayout();
    emit draftChanged(m_draft);
}

QIcon ComposerAttachmentStrip::fileIcon(const QUrl& url)
{
    // Looked up once per chip: the file's type is read from its name and often its first bytes.
    auto found = m_icons.find(url);
    if (found == m_icons.end())
        found = m_icons.insert(url, QFileIconProvider().icon(QFileInfo(url.toLocalFile())));
    return *found;
}

void ComposerAttachmentStrip::loadThumbnails()
{
    // Thumbnails and icons of chips that left the draft are dropped; a file deleted from disk
    // keeps its thumbnail while its chip stays.
    QSet<QUrl> present;
    for (const auto& item : m_draft.items)
        present.insert(item.url);
    m_thumbnails.removeIf([&](const auto& entry) { return !present.contains(entry.key()); });
    m_icons.removeIf([&](const auto& entry) { return !present.contains(entry.key()); });
    // Twice the 60 pixel chip, so pictures up to 2:1 still fill the square without being enlarged.
    // A scale of 1.5 gives 180.
    const int maximumPixels = int(std::ceil(std::max(devicePixelRatioF(), 1.0) * 120));
    for (const auto& item : m_draft.items) {
        // A null image from a failed load also counts as present. m_loading covers files still
        // being decoded, since this runs again on each change of the draft, even of the selection
        // alone.
        if (!item.isImage || m_thumbnails.contains(item.url) || m_loading.contains(item.url))
            continue;
        m_loading.insert(item.url);
        // Connected before the future is set, so a quick finish is not missed. The watcher belongs
        // to the strip, so its handler cannot run once the strip is gone.
        auto* watcher = new QFutureWatcher<QImage>(this);
        connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, url = item.url] {
            m_loading.remove(url);
            const QImage image = watcher->result();
            watcher->deleteLater();
            // A failed load keeps the placeholder; a later one for the same file is not retried.
            const bool stillShown = std::any_of(m_draft.items.cbegin(), m_draft.items.cend(),
                                                [&](const ComposerAttachmentDraft::Item& item) { return item.url == url; });
            // A chip removed during decoding leaves no entry behind. If the file was added again
            // meanwhile, this same result serves the new chip.
            if (stillShown)
                m_thumbnails.insert(url, image);
            m_row->update();
            emit thumbnailLoaded(url);
        });
        // The path and the limit are passed as values, so the worker touches nothing of the strip.
        watcher->setFuture(QtConcurrent::run(decodeThumbnail, item.url.toLocalFile(), maximumPixels));
    }
}

// With Control held the chip is toggled and the others keep their state; any other click leaves it
// as the only one selected.
void ComposerAttachmentStrip::select(const QUuid& id, Qt::KeyboardModifiers modifiers)
{
    ComposerAttachmentDraft next = m_draft;
    if (modifiers & Qt::ControlModifier) {
        if (!next.selection.remove(id))
            next.selection.insert(id);
    } else {
        next.selection = {id};
    }
    change(next);
}

// Lets a menu action cover the whole selection when its chip is part of it. With A and B selected,
// deleting from A removes both, while deleting from C selects and removes C alone.
void ComposerAttachmentStrip::ensureSelected(const QUuid& id)
{
    if (m_draft.selection.contains(id))
        return;
    ComposerAttachmentDraft next = m_draft;
    next.selection = {id};
    change(next);
}

void ComposerAttachmentStrip::cut(const QUuid& id)
{
    ensureSelected(id);
    // Copying must come first, as it reads the selected items that deleteSelection() takes out of
    // the draft.
    copySelectionToPasteboard();
    deleteSelection();
}

void ComposerAttachmentStrip::copy(const QUuid& id)
{
    ensureSelected(id);
    copySelectionToPasteboard();
}

void ComposerAttachmentStrip::remove(const QUuid& id)
{
    ensureSelected(id);
    deleteSelection();
}

// The files go out in strip order, not in the order they were selected. The clipboard takes
// ownership of the mime data.
void ComposerAttachmentStrip::copySelectionToPasteboard()
{
    QList<QUrl> urls;
    for (const auto& item : m_draft.selectedItems())
        urls.append(QUrl::fromLocalFile(item.url.toLocalFile()));
    auto* data = new QMimeData;
    data->setUrls(urls);
    QApplication::clipboard()->setMimeData(data);
    emit copiedToPasteboard(urls);
}

// With an empty selection the copy equals the draft, so change() does nothing.
void ComposerAttachmentStrip::deleteSelection()
{
    ComposerAttachmentDraft next = m_draft;
    next.remove(m_draft.selection);
    change(next);
}

// The actions hold the chip's id rather than its index, which could point to another chip if the
// draft changes while the menu is open. Pasting is left to whoever listens to pasteRequested.
QMenu* ComposerAttachmentStrip::contextMenu(const QUuid& id, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    menu->addAction(tr("剪切"), this, [this, id] { cut(id); });
    menu->addAction(tr("复制"), this, [this, id] { copy(id); });
    menu->addAction(tr("粘贴"), this, [this] { emit pasteRequested(); });
    menu->addSeparator();
    menu->addAction(tr("删除"), this, [this, id] { remove(id); });
    return menu;
}

// In the row's coordinates, so they do not move when the strip scrolls.
QList<QRect> ComposerAttachmentStrip::chipRects() const
{
    return m_row->rects;
}

} // namespace tessarin
