/*
 * Builds the strip of controls above the gallery, wires their clicks to one callback and keeps
 * their look in step with a set of inputs. The constructor creates the controls, files them by
 * action in two maps, one for buttons and one for menu entries, and ends with a first refresh().
 * From then on setInputs() is the way in: it stores changed inputs, and refresh() finds the
 * controls through the maps to enable, check and rename them. A click on an action changes nothing
 * here; it goes out through m_perform, and the owner answers with new inputs. The private widgets
 * at the top paint the buttons and separators and scroll the row.
 */
#include "Tessarin/Media/MacMediaGalleryToolbar.h"

#include "Tessarin/Design/AppIconView.h"
#include "Tessarin/Design/DesignTokens.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

namespace tessarin {

namespace {

// Shared by the separators and the strip's bottom edge, so both lines keep the same grey in either
// appearance.
QColor lineGrey(const QWidget* widget)
{
    const int level = DesignTokens::appearanceOf(widget) == Appearance::dark ? 74 : 221;
    return QColor(level, level, level);
}

// A 36-point square showing an icon or a short text; "selected" is a soft accent plate, never
// another glyph. The selection follows the toolbar's inputs, not the clicks.
class ToolbarButton : public QAbstractButton {
public:
    ToolbarButton(const QString& text, QWidget* parent) : QAbstractButton(parent)
    {
        setFixedSize(36, 36);
        setToolTip(text);
        setAccessibleName(text);
        setCursor(Qt::PointingHandCursor);
        // Clicking a button leaves the keyboard focus with the widget that had it.
        setFocusPolicy(Qt::NoFocus);
        // QAbstractButton ignores setChecked(true) on a button that is not checkable, so refresh()
        // needs this to show a selection.
        setCheckable(true);
    }
    void setGlyph(AppIcon icon) { m_icon = icon; }
    void setLabel(const QString& label) { m_label = label; }

protected:
    // QAbstractButton calls this on a click to toggle itself. Left empty, a click still emits
    // clicked(), but the checked state waits for setChecked() in refresh().
    void nextCheckState() override {}
    // Paints the plate first, then the icon or the label. An icon ends the painting, so a label
    // shows only on a button without one.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (isChecked()) {
            QColor plate = DesignTokens::accent().in(this);
            plate.setAlphaF(0.18f);
            QPainterPath path;
            path.addRoundedRect(QRectF(rect()), 6, 6);
            painter.fillPath(path, plate);
        }
        QColor colour = DesignTokens::primaryLabel().in(this);
        if (!isEnabled())
            colour.setAlphaF(0.3f);
        if (m_icon) {
            // Centred: (36 - 22) / 2 leaves 7 points on each side.
            const QRectF glyph(QPointF(7, 7), QSizeF(22, 22));
            AppIconView::paint(painter, glyph, *m_icon, AppIconVariant::outline, colour);
            return;
        }
        QFont font = painter.font();
        font.setPixelSize(13);
        painter.setFont(font);
        painter.setPen(colour);
        painter.drawText(rect(), Qt::AlignCenter, m_label);
    }

private:
    std::optional<AppIcon> m_icon;
    QString m_label;
};

// One device pixel wide and 20 points high, with 7 points on each side.
class VerticalSeparator : public QWidget {
public:
    explicit VerticalSeparator(QWidget* parent) : QWidget(parent) { setFixedSize(15, 20); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // At a pixel ratio of 2 the line is 1 / 2 = 0.5 points wide. The lower bound of 1 keeps it
        // from growing past one point when the ratio is smaller.
        painter.fillRect(QRectF(7, 0, 1.0 / std::max(devicePixelRatioF(), 1.0), height()), lineGrey(this));
    }
};

// The button row scrolls sideways when the window is too narrow, without a scroll bar; a
// vertical wheel moves it too.
class ButtonRowScroller : public QScrollArea {
public:
    explicit ButtonRowScroller(QWidget* parent) : QScrollArea(parent)
    {
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        setAutoFillBackground(false);
        viewport()->setAutoFillBackground(false);
    }

protected:
    void wheelEvent(QWheelEvent* event) override
    {
        const QPoint delta = event->angleDelta();
        // The axis with the larger movement decides, the vertical one on a tie. A usual wheel
        // notch of 120 moves the row by 120 / 4 = 30; turning up gives a positive step, which is
        // subtracted and so scrolls left. The scroll bar clamps the value at both ends.
        const int step = std::abs(delta.x()) > std::abs(delta.y()) ? delta.x() : delta.y();
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() - step / 4);
        // Accepted even at an end of the row, so the event does not travel on to the parent
        // widgets.
        event->accept();
    }
};

} // namespace

// `perform` is called without a check, so it must not be empty. Buttons made with the toolbar as
// parent move to `rowWidget` when its layout takes them in.
MacMediaGalleryToolbar::MacMediaGalleryToolbar(std::function<void(MacMediaGalleryAction)> perform, QWidget* parent)
    : QWidget(parent), m_perform(std::move(perform))
{
    setFixedHeight(barHeight);
    auto* outer = new QHBoxLayout(this);
    // The window manager draws the title bar above the strip, so nothing needs room at the left.
    outer->setContentsMargins(12, 0, 12, 0);
    outer->setSpacing(2);

    auto* scroller = new ButtonRowScroller(this);
    // The strip's own background shows through the row.
    auto* rowWidget = new QWidget;
    auto* row = new QHBoxLayout(rowWidget);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    row->addWidget(iconButton(MacMediaGalleryAction::previous, AppIcon::chevronLeft, tr("上一张")));
    row->addWidget(iconButton(MacMediaGalleryAction::next, AppIcon::chevronRight, tr("下一张")));
    row->addWidget(iconButton(MacMediaGalleryAction::grid, AppIcon::grid, tr("缩略图")));
    row->addWidget(verticalSeparator());
    row->addWidget(iconButton(MacMediaGalleryAction::zoomOut, AppIcon::zoomOut, tr("缩小")));
    row->addWidget(iconButton(MacMediaGalleryAction::zoomIn, AppIcon::zoomIn, tr("放大")));
    // Built by hand because iconButton() sets an icon, which would hide the text. It needs the
    // same connection and map entry as the others.
    auto* actual = new ToolbarButton(tr("原始大小"), rowWidget);
    actual->setLabel(tr("1:1"));
    connect(actual, &QAbstractButton::clicked, this, [this] { m_perform(MacMediaGalleryAction::actualSize); });
    m_buttons.insert(MacMediaGalleryAction::actualSize, actual);
    row->addWidget(actual);
    row->addWidget(verticalSeparator());
    row->addWidget(iconButton(MacMediaGalleryAction::rotate, AppIcon::rotateRight, tr("旋转")));
    row->addWidget(iconButton(MacMediaGalleryAction::edit, AppIcon::pencil, tr("编辑")));
    row->addWidget(verticalSeparator());
    row->addWidget(iconButton(MacMediaGalleryAction::translate, AppIcon::translate, tr("翻译")));
    row->addWidget(iconButton(MacMediaGalleryAction::textScan, AppIcon::textScan, tr("识别文字")));
    row->addWidget(iconButton(MacMediaGalleryAction::download, AppIcon::download, tr("下载")));
    row->addWidget(verticalSeparator());

    auto* more = new ToolbarButton(tr("更多"), rowWidget);
    more->setGlyph(AppIcon::ellipsis);
    // It opens a menu and has no selected state. It is also left out of m_buttons, so refresh()
    // does not disable it.
    more->setCheckable(false);
    m_more = more;
    m_menu = new QMenu(this);
    // Menu entries get a map of their own under the same kind of key, which lets refresh() treat
    // them like buttons.
    const auto menuEntry = [this](MacMediaGalleryAction action, const QString& title) {
        QAction* entry = m_menu->addAction(title);
        connect(entry, &QAction::triggered, this, [this, action] { m_perform(action); });
        m_menuActions.insert(action, entry);
    };
    menuEntry(MacMediaGalleryAction::copy, tr("复制"));
    menuEntry(MacMediaGalleryAction::forward, tr("转发"));
    menuEntry(MacMediaGalleryAction::favorite, tr("收藏"));
    m_menu->addSeparator();
    menuEntry(MacMediaGalleryAction::reveal, tr("在文件管理器中显示"));
    menuEntry(MacMediaGalleryAction::openExternal, tr("用其他应用打开"));
    // popup() returns at once, unlike exec(). The menu opens at the button's bottom left corner.
    connect(more, &QAbstractButton::clicked, this, [this] { m_menu->popup(m_more->mapToGlobal(QPoint(0, m_more->height()))); });
    row->addWidget(more);

    // The size hint is complete only after the last control is added. The fixed size makes a
    // narrow window scroll the row rather than squeeze it.
    rowWidget->setFixedSize(rowWidget->sizeHint());
    scroller->setWidget(rowWidget);
    rowWidget->setAutoFillBackground(false); // the scroll area turned it on
    scroller->setFixedHeight(barHeight);
    // The stretch gives the row the spare width. What follows lies outside the scroller, so the
    // pin button stays at the right however far the row is scrolled.
    outer->addWidget(scroller, 1);
    outer->addWidget(verticalSeparator());
    outer->addWidget(iconButton(MacMediaGalleryAction::pin, AppIcon::pin, tr("置顶")));
    // Needed here because setInputs() returns early for inputs equal to the defaults. Until others
    // arrive, the controls that depend on them are disabled.
    refresh();
}

// The map holds one button per action; a second one for the same action would replace the first,
// which refresh() would then no longer reach.
QAbstractButton* MacMediaGalleryToolbar::iconButton(MacMediaGalleryAction action, AppIcon icon, const QString& text)
{
    auto* button = new ToolbarButton(text, this);
    button->setGlyph(icon);
    connect(button, &QAbstractButton::clicked, this, [this, action] { m_perform(action); });
    m_buttons.insert(action, button);
    return button;
}

QWidget* MacMediaGalleryToolbar::verticalSeparator()
{
    auto* separator = new VerticalSeparator(this);
    separator->setAccessibleName({});
    return separator;
}

void MacMediaGalleryToolbar::setInputs(const Inputs& inputs)
{
    if (m_inputs == inputs)
        return;
    m_inputs = inputs;
    refresh();
}

void MacMediaGalleryToolbar::refresh()
{
    const Inputs& in = m_inputs;
    // Zooming, rotating, editing and reading text need a picture, while the file operations need
    // only the file: a loaded video gets download and copy but no zoom.
    const bool loadedImage = in.isImage && in.isLoaded;
    // Looks in both maps, since an action's control is in one of them; value() gives null for a
    // missing key, which skips that half.
    const auto enable = [this](MacMediaGalleryAction action, bool enabled) {
        if (QAbstractButton* control = m_buttons.value(action))
            control->setEnabled(enabled);
        if (QAction* entry = m_menuActions.value(action))
            entry->setEnabled(enabled);
    };
    enable(MacMediaGalleryAction::previous, in.hasPrevious);
    enable(MacMediaGalleryAction::next, in.hasNext);
    enable(MacMediaGalleryAction::zoomOut, loadedImage);
    enable(MacMediaGalleryAction::zoomIn, loadedImage);
    enable(MacMediaGalleryAction::actualSize, loadedImage);
    enable(MacMediaGalleryAction::rotate, loadedImage);
    enable(MacMediaGalleryAction::edit, loadedImage);
    enable(MacMediaGalleryAction::translate, loadedImage);
    enable(MacMediaGalleryAction::textScan, loadedImage);
    enable(MacMediaGalleryAction::download, in.isLoaded);
    enable(MacMediaGalleryAction::copy, in.isLoaded);
    enable(MacMediaGalleryAction::forward, in.isLoaded && in.hasMessage && in.canForward);
    enable(MacMediaGalleryAction::favorite, in.isLoaded && in.hasMessage);
    enable(MacMediaGalleryAction::reveal, in.isLoaded);
    enable(MacMediaGalleryAction::openExternal, in.isLoaded);
    // Grid and pin are used without a null check, so the constructor must add both before its
    // first refresh().
    m_buttons.value(MacMediaGalleryAction::grid)->setChecked(in.isGrid);
    QAbstractButton* pin = m_buttons.value(MacMediaGalleryAction::pin);
    pin->setChecked(in.isPinned);
    // The text names what the next click does, so it follows the state, in the tooltip as well as
    // for screen readers.
    const QString pinText = in.isPinned ? tr("取消置顶") : tr("置顶");
    pin->setToolTip(pinText);
    pin->setAccessibleName(pinText);
    update();
}

void MacMediaGalleryToolbar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const bool dark = DesignTokens::appearanceOf(this) == Appearance::dark;
    painter.fillRect(rect(), dark ? QColor(43, 43, 43) : QColor(Qt::white));
    const double line = 1.0 / std::max(devicePixelRatioF(), 1.0);
    // The line lies inside the strip at its bottom edge: with a height of 52 and a pixel ratio of
    // 2 it covers 51.5 to 52.
    painter.fillRect(QRectF(0, height() - line, width(), line), lineGrey(this));
}

} // namespace tessarin
