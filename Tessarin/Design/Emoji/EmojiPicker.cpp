/*
 * Builds the emoji panel and keeps what it shows in step with its state. The category, the search
 * flag, the query and the hovered cell live in the panel, while the recent and favourite lists
 * come from the shared store. Changes of category, search, query or lists end in `refresh`, which
 * lays the content out again and then places the preview. A hover change takes a shorter path that
 * only repaints the content and moves the preview. Picks and favourite toggles are written to the
 * store first, and its `changed` signal leads back to `refresh`.
 */
#include "Tessarin/Design/Emoji/EmojiPicker.h"

#include "Tessarin/Design/AppIconView.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/Emoji/EmojiListStore.h"
#include "Tessarin/Design/Emoji/EmojiPickerGrid.h"
#include "Tessarin/Design/Emoji/EmojiPickerGridAccessible.h"
#include "Tessarin/Design/HoverScrollView.h"
#include "Tessarin/Design/Typography.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace tessarin {

namespace {

// `previewFrame` writes sums of these sizes out as numbers: 56 is half the preview width for x,
// but the bar height plus 8 for y, and 120 is the preview width plus 8. Change them together.
constexpr double bottomBarHeight = 48;
constexpr double previewWidth = 112;
constexpr double previewHeight = 146;

QColor panelColor(const QWidget* widget)
{
    const double grey = DesignTokens::appearanceOf(widget) == Appearance::dark ? 0.173 : 0.976;
    return QColor::fromRgbF(grey, grey, grey);
}

// The opacity replaces the label colour's own alpha; it is not multiplied with it.
QColor primary(const QWidget* widget, double opacity)
{
    QColor colour = DesignTokens::primaryLabel().in(widget);
    colour.setAlphaF(opacity);
    return colour;
}

// Takes everything after the first colon, so "recent:🙂" and "main:🙂" both give "🙂". An id without
// a colon gives an empty string.
QString symbolOf(const QString& cellID)
{
    return cellID.section(QLatin1Char(':'), 1);
}

// A glyph button of the panel: the search bar's clear button and the bottom bar's tabs.
class GlyphButton : public QAbstractButton {
public:
    GlyphButton(AppIcon icon, double glyphSize, double frameSize, const QString& label, QWidget* parent)
        : QAbstractButton(parent)
        , m_icon(icon)
        , m_glyphSize(glyphSize)
    {
        setFixedSize(int(frameSize), int(frameSize));
        setAccessibleName(label);
        setCursor(Qt::ArrowCursor);
        // Clicking a button leaves the keyboard focus where it is, so typing in the search field
        // can go on.
        setFocusPolicy(Qt::NoFocus);
    }
    // Plain fields that do not repaint by themselves; `refresh` sets `selected` and then calls
    // `update` on each tab.
    bool selected = false;
    bool tab = false;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (tab && selected) {
            QPainterPath shape;
            shape.addRoundedRect(QRectF(rect()), 6, 6);
            painter.fillPath(shape, primary(this, 0.07));
        }
        const QColor colour = tab ? primary(this, 0.7) : DesignTokens::secondaryLabel().in(this);
        const QRectF glyph(QPointF(width() - m_glyphSize, height() - m_glyphSize) / 2, QSizeF(m_glyphSize, m_glyphSize));
        // Only an unselected tab is drawn as an outline; the clear button, which is not a tab, is
        // filled.
        AppIconView::paint(painter, glyph, m_icon, tab && !selected ? AppIconVariant::outline : AppIconVariant::filled,
                           colour);
    }

private:
    AppIcon m_icon;
    double m_glyphSize;
};

} // namespace

// The enlarged emoji and its name over the hovered cell; clicks pass through it.
class EmojiPicker::Preview : public QWidget {
public:
    explicit Preview(QWidget* parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // The widget is 128 by 162, larger than the visible frame, to leave room for the shadow: 8
        // on each side, 6 above and 10 below. `placePreview` subtracts the same 8 and 6 when it
        // moves the widget.
        resize(int(previewWidth) + 16, int(previewHeight) + 16);
        hide();
    }
    EmojiPickerItem item;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF frame(8, 6, previewWidth, previewHeight);
        QPainterPath shape;
        shape.addRoundedRect(frame, 12, 12);
        // Four faint layers, each one pixel larger all round and shifted down by 2, overlap near
        // the frame and thin out away from it. The largest reaches 4 to the sides, 2 above and 6
        // below, within the widget's margins.
        for (int i = 1; i <= 4; ++i) {
            QPainterPath shadow;
            shadow.addRoundedRect(frame.adjusted(-i, -i + 2, i, i + 2), 12 + i, 12 + i);
            painter.fillPath(shadow, QColor(0, 0, 0, 5));
        }
        painter.fillPath(shape, panelColor(this));
        painter.setPen(QPen(primary(this, 0.12), 1));
        painter.drawPath(shape);
        const QFont symbolFont = Typography::systemFont(58);
        const QFont nameFont = Typography::systemFont(13, QFont::Medium);
        const QString name = EmojiCatalogue::displayName(item);
        const double symbolHeight = QFontMetricsF(symbolFont).height();
        const QRectF nameBox = QFontMetricsF(nameFont).boundingRect(QRectF(0, 0, previewWidth - 8, 100),
                                                                    Qt::AlignHCenter | Qt::TextWordWrap, name);
        // A long name wraps but gets at most two lines of height, so it cannot push the symbol out
        // of the frame.
        const double nameHeight = std::min(nameBox.height(), 2 * QFontMetricsF(nameFont).lineSpacing());
        // Centres the symbol, a gap of 14 and the name as one block. With a symbol height of 70
        // and a name height of 16, the space above is (146 - 70 - 14 - 16) / 2 = 23.
        const double top = frame.top() + (previewHeight - symbolHeight - 14 - nameHeight) / 2;
        painter.setPen(DesignTokens::primaryLabel().in(this));
        painter.setFont(symbolFont);
        painter.drawText(QRectF(frame.left(), top, previewWidth, symbolHeight), Qt::AlignCenter, item.symbol);
        painter.setFont(nameFont);
        painter.setPen(DesignTokens::secondaryLabel().in(this));
        painter.drawText(QRectF(frame.left() + 4, top + symbolHeight + 14, previewWidth - 8, nameHeight),
                         Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, name);
    }
};

// The popup owns the returned panel, so the pointer is dead once the popup has closed and been
// deleted. The size is settled here so that the caller can work out a position before showing it.
EmojiPicker* EmojiPicker::inPopup(EmojiListStore& lists, QWidget* owner)
{
    auto* popup = new QWidget(owner, Qt::Popup);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(popup);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* picker = new EmojiPicker(lists, popup);
    layout->addWidget(picker);
    popup->adjustSize();
    return picker;
}

// The first `refresh` comes last because it uses the search bar, the tabs, the content and the
// preview, which must all exist by then.
EmojiPicker::EmojiPicker(EmojiListStore& lists, QWidget* parent)
    : QWidget(parent)
    , m_lists(lists)
{
    setFixedSize(panelWidth, panelHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Search bar.
    m_searchBar = new QWidget(this);
    auto* barOuter = new QHBoxLayout(m_searchBar);
    barOuter->setContentsMargins(18, 12, 18, 0);
    auto* field = new QFrame(m_searchBar);
    field->setObjectName(QStringLiteral("emojiSearchField"));
    field->setStyleSheet(QStringLiteral("#emojiSearchField { background: palette(base); border-radius: 6px; }"));
    auto* bar = new QHBoxLayout(field);
    bar->setContentsMargins(10, 10, 10, 10);
    bar->setSpacing(8);
    auto* glass = new AppIconView(AppIcon::search, AppIconVariant::outline, 15, field);
    glass->setColor(DesignTokens::secondaryLabel());
    m_searchField = new QLineEdit(field);
    m_searchField->setFrame(false);
    m_searchField->setPlaceholderText(tr("搜索表情，如：开心、谢谢"));
    m_searchField->setAccessibleName(tr("搜索表情"));
    m_searchField->setFont(Typography::systemFont(12));
    m_searchField->setStyleSheet(QStringLiteral("background: transparent;"));
    auto* clear = new GlyphButton(AppIcon::closeCircle, 15, 15, tr("清除表情搜索"), field);
    m_clearButton = clear;
    auto* cancel = new QPushButton(tr("取消"), field);
    cancel->setFlat(true);
    cancel->setFont(Typography::systemFont(12));
    cancel->setFocusPolicy(Qt::NoFocus);
    m_cancelButton = cancel;
    bar->addWidget(glass);
    bar->addWidget(m_searchField, 1);
    bar->addWidget(clear);
    bar->addWidget(cancel);
    barOuter->addWidget(field);
    layout->addWidget(m_searchBar);

    // Emoji area.
    m_area = new HoverScrollView(this, tr("聊天记录滚动条"));
    m_area->setFrameShape(QFrame::NoFrame);
    // The area leaves its widget's size alone; `refresh` passes the viewport width to `relayout`
    // instead.
    m_area->setWidgetResizable(false);
    m_area->viewport()->setAutoFillBackground(false);
    // A function-level static runs its initialiser once, so the accessibility factory is installed
    // with the first panel and not again for later ones.
    static const bool accessibleGrids = [] {
        QAccessible::installFactory(&emojiPickerGridAccessible);
        return true;
    }();
    Q_UNUSED(accessibleGrids);
    m_content = new EmojiPickerGrid(this, m_lists);
    // `setWidget` turns the widget's background fill on, so the call that turns it off has to come
    // after it.
    m_area->setWidget(m_content);
    // The scroll area fills its widget with the window colour, darker than the panel's grey in
    // the dark appearance: the emoji area stood out as a darker block.
    m_content->setAutoFillBackground(false);
    layout->addWidget(m_area, 1);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("color: rgba(128,128,128,60);"));
    layout->addWidget(divider);

    // Bottom bar.
    auto* bottom = new QWidget(this);
    bottom->setFixedHeight(int(bottomBarHeight));
    auto* tabs = new QHBoxLayout(bottom);
    tabs->setContentsMargins(18, 0, 18, 0);
    tabs->setSpacing(16);
    const struct {
        AppIcon icon;
        QString label;
    } tabRows[] = {{AppIcon::search, tr("搜索表情")}, {AppIcon::emoji, tr("所有表情")}, {AppIcon::heart, tr("收藏的表情")}};
    // The order of the rows fixes the indices: 0 is search, 1 all emoji and 2 favourites. The
    // connections below and `refresh` rely on it.
    for (const auto& row : tabRows) {
        auto* button = new GlyphButton(row.icon, 20, 34, row.label, bottom);
        button->tab = true;
        tabs->addWidget(button);
        m_tabs.append(button);
    }
    tabs->addStretch(1);
    layout->addWidget(bottom);

    m_preview = new Preview(this);

    connect(m_tabs[0], &QAbstractButton::clicked, this, &EmojiPicker::toggleSearch);
    connect(m_tabs[1], &QAbstractButton::clicked, this, [this] { setCategory(Category::all); });
    connect(m_tabs[2], &QAbstractButton::clicked, this, [this] { setCategory(Category::favorites); });
    connect(clear, &QAbstractButton::clicked, this, [this] {
        m_searchField->clear();
        m_searchField->setFocus(Qt::OtherFocusReason);
    });
    // Clearing a non-empty field already refreshes through `textChanged`, but with the search flag
    // still set. The explicit `refresh` hides the bar, and it also covers an empty field, which
    // sends no signal.
    connect(cancel, &QAbstractButton::clicked, this, [this] {
        m_searchField->clear();
        m_searching = false;
        refresh();
    });
    // The hovered cell may be gone from the new results. The field is reset directly because
    // `refresh` places the preview anyway.
    connect(m_searchField, &QLineEdit::textChanged, this, [this] {
        m_hoveredID.reset();
        refresh();
    });
    // Scrolling moves the cells under a still pointer, so the old hover no longer holds.
    connect(m_area->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { setHoveredID(std::nullopt); });
    connect(&m_lists, &EmojiListStore::changed, this, &EmojiPicker::refresh);
    m_area->viewport()->installEventFilter(this);
    refresh();
}

// Changes of height alone, such as the search bar opening, are skipped while the content already
// has the viewport's width. The event is only observed and still reaches the viewport.
bool EmojiPicker::eventFilter(QObject* watched, QEvent* event)
{
    // The grids take the width of the area, known once the panel is laid out.
    if (watched == m_area->viewport() && event->type() == QEvent::Resize &&
        m_content->width() != m_area->viewport()->width())
        refresh();
    return QWidget::eventFilter(watched, event);
}

// The query is kept, so switching to favourites during a search runs the same search on the
// favourites.
void EmojiPicker::setCategory(Category category)
{
    m_category = category;
    m_hoveredID.reset();
    refresh();
}

void EmojiPicker::toggleSearch()
{
    m_searching = !m_searching;
    m_hoveredID.reset();
    // The flag is already off here, so the refresh caused by clearing the text hides the bar too.
    if (!m_searching)
        m_searchField->clear();
    refresh();
    // Focus comes after `refresh`, which makes the bar visible: a hidden widget does not accept
    // focus until it is shown.
    if (m_searching)
        m_searchField->setFocus(Qt::OtherFocusReason);
}

QString EmojiPicker::query() const
{
    return m_searchField->text();
}

// Goes through the field's `textChanged`, so setting the same text again does nothing. The search
// bar is not opened, yet the query filters even while the bar is hidden.
void EmojiPicker::setQuery(const QString& query)
{
    m_searchField->setText(query);
}

void EmojiPicker::setHoveredID(const std::optional<QString>& id)
{
    // Repeated reports of the same cell stop here, without a repaint or a new preview placement.
    if (id == m_hoveredID)
        return;
    m_hoveredID = id;
    m_content->update();
    placePreview();
}

QList<EmojiPickerItem> EmojiPicker::filteredItems() const
{
    return EmojiCatalogue::search(m_category == Category::favorites ? m_lists.favorites() : EmojiCatalogue::catalog(),
                                  query());
}

// A query of spaces counts as none, so the recent section stays. Any other query hides it, as do
// the favourites category and an empty recent list.
bool EmojiPicker::showsRecentSection() const
{
    return m_category == Category::all && query().trimmed().isEmpty() && !m_lists.recent().isEmpty();
}

QString EmojiPicker::mainSectionTitle() const
{
    if (!query().trimmed().isEmpty())
        return tr("搜索结果");
    return m_category == Category::favorites ? tr("收藏的表情") : tr("所有表情");
}

// Favourites without a query get the hint on how to add one. Favourites searched without a match
// get the same "not found" text as the full catalogue.
std::optional<QString> EmojiPicker::emptyStateText() const
{
    if (!filteredItems().isEmpty())
        return std::nullopt;
    if (m_category == Category::favorites && query().trimmed().isEmpty())
        return tr("右键表情，添加到收藏");
    return tr("没有找到相关表情");
}

QWidget* EmojiPicker::grids() const
{
    return m_content;
}

// Cell frames are in content coordinates, and mapping the content's origin brings in the scroll
// offset. With the search bar hidden and the content scrolled by 100, a cell at 120 is reported at
// 20; one scrolled away can have a negative top.
std::optional<QRectF> EmojiPicker::cellFrame(const QString& id) const
{
    for (const EmojiPickerGrid::Cell& cell : m_content->cells())
        if (cell.id == id)
            return cell.frame.translated(m_content->mapTo(this, QPoint()));
    return std::nullopt;
}

std::optional<QRectF> EmojiPicker::previewFrame() const
{
    if (!m_hoveredID)
        return std::nullopt;
    const auto frame = cellFrame(*m_hoveredID);
    if (!frame || !EmojiCatalogue::find(symbolOf(*m_hoveredID)))
        return std::nullopt;
    // The cell must be wholly visible: below the search bar when it is open, and not past 460 - 48
    // = 412, where the bottom bar begins.
    if (frame->top() < (m_searching ? 58 : 0) || frame->bottom() > panelHeight - bottomBarHeight)
        return std::nullopt;
    // Centred on the cell, then held 8 from both panel edges. A cell centre of 30 gives -26,
    // raised to 8; a centre of 440 gives 384, lowered to 340.
    const double x = std::min(std::max(frame->center().x() - 56, 8.0), panelWidth - 120.0);
    // Above the cell when it fits: a top of 200 gives 200 - 146 - 6 = 48. A top of 100 gives -52,
    // so the preview goes 6 below the cell, no lower than 258, which ends it 8 above the bottom
    // bar.
    double y = frame->top() - previewHeight - 6;
    if (y < 8)
        y = std::min(frame->bottom() + 6, panelHeight - 56 - previewHeight);
    return QRectF(x, y, previewWidth, previewHeight);
}

void EmojiPicker::placePreview()
{
    const auto frame = previewFrame();
    if (!frame) {
        m_preview->hide();
        return;
    }
    // `previewFrame` returns a frame only when `find` knows the symbol, so the pointer is not null
    // here.
    m_preview->item = *EmojiCatalogue::find(symbolOf(*m_hoveredID));
    m_preview->move(int(frame->left()) - 8, int(frame->top()) - 6);
    m_preview->raise();
    m_preview->show();
    m_preview->update();
}

// The store's `changed` signal runs `refresh` before the next line, and `item` is read again after
// that, so it must not refer into a list which that refresh replaces. `selected` goes out last,
// when the list is stored and the preview hidden.
void EmojiPicker::recordRecent(const EmojiPickerItem& item)
{
    m_lists.recordRecent(item.symbol);
    setHoveredID(std::nullopt);
    emit selected(item.symbol);
}

void EmojiPicker::toggleFavorite(const EmojiPickerItem& item)
{
    m_lists.toggleFavorite(item.symbol);
    setHoveredID(std::nullopt);
}

// The wording and the heart are fixed when the menu is built, so build a new one for each opening.
// The menu is returned without being shown and belongs to `parent`.
QMenu* EmojiPicker::contextMenu(const EmojiPickerItem& item, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    const bool favourite = m_lists.isFavorite(item.symbol);
    // At a pixel ratio of 2, these 30 pixels are drawn on as 15 by 15 units, which keeps the heart
    // sharp on dense screens.
    QPixmap glyph(30, 30);
    glyph.setDevicePixelRatio(2);
    glyph.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap goes into the icon.
        QPainter painter(&glyph);
        painter.setRenderHint(QPainter::Antialiasing);
        AppIconView::paint(painter, QRectF(0, 0, 15, 15), AppIcon::heart,
                           favourite ? AppIconVariant::filled : AppIconVariant::outline, DesignTokens::primaryLabel().in(this));
    }
    // The action holds its own copy of the item, as it can fire long after the caller's reference
    // is gone.
    menu->addAction(QIcon(glyph), favourite ? tr("取消收藏") : tr("添加到收藏"), this, [this, item] { toggleFavorite(item); });
    return menu;
}

void EmojiPicker::refresh()
{
    m_searchBar->setVisible(m_searching);
    m_clearButton->setVisible(!query().isEmpty());
    auto* search = static_cast<GlyphButton*>(m_tabs[0]);
    auto* all = static_cast<GlyphButton*>(m_tabs[1]);
    auto* favourites = static_cast<GlyphButton*>(m_tabs[2]);
    search->selected = m_searching;
    all->selected = m_category == Category::all;
    favourites->selected = m_category == Category::favorites;
    for (QAbstractButton* tab : m_tabs)
        tab->update();
    // Applies the changed visibility at once instead of at the next event loop pass. Without it,
    // `relayout` could get an old viewport width and `placePreview` would work from old positions.
    layout()->activate();
    m_content->relayout(m_area->viewport()->width());
    placePreview();
}

void EmojiPicker::paintEvent(QPaintEvent*)
{
    // The viewport and the content do not fill their own backgrounds, so this grey shows behind
    // the emoji.
    QPainter(this).fillRect(rect(), panelColor(this));
}

} // namespace tessarin
