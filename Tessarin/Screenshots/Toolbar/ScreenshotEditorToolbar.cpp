/*
 * Builds the editor's three-row panel and keeps it in step with the annotation document. Clicks on
 * tools, swatches and widths write to the document, whose change signals run the follow methods;
 * those set the check marks, the visible options and the emoji label. Clicks on actions only emit
 * a signal. The rows must exist before a follow method runs, because these methods use the widgets
 * the rows create. The emoji panel is a separate popup, and its pick goes into the document as
 * well.
 */
#include "Tessarin/Screenshots/Toolbar/ScreenshotEditorToolbar.h"

#include "Tessarin/Design/AppIcon.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/Emoji/EmojiPicker.h"
#include "Tessarin/Design/MomentPopupPlacement.h"
#include "Tessarin/Design/SeparatorLine.h"
#include "Tessarin/Design/Typography.h"
#include "Tessarin/Screenshots/Annotation/ScreenshotAnnotationDocument.h"
#include "Tessarin/Screenshots/Toolbar/ScreenshotColorSwatch.h"
#include "Tessarin/Screenshots/Toolbar/ScreenshotToolbarButton.h"
#include "Tessarin/Screenshots/Toolbar/ScreenshotToolbarSymbols.h"
#include "Tessarin/Screenshots/Toolbar/ScreenshotToolbarTool.h"
#include "Tessarin/Screenshots/Toolbar/ScreenshotWidthOption.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace tessarin {

namespace {

// Room around the panel for the shadow. paintEvent also draws one shadow layer per unit of it, so
// a change here alters the shadow as well as the layout.
constexpr int outerPadding = 2;
constexpr double cornerRadius = 7;
constexpr double toolSymbolSize = 20;
constexpr double actionIconSize = 20;
constexpr double hintFontSize = 11;

QFrame* verticalDivider(int height)
{
    QFrame* line = separatorLine(Qt::Vertical);
    line->setFixedHeight(height);
    return line;
}

// The layout is installed on the row, so widgets added to it become the row's children. That is
// how labels and dividers created without a parent get an owner.
QHBoxLayout* rowLayout(QWidget* row, int height, int sidePadding, int spacing)
{
    row->setFixedHeight(height);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(sidePadding, 0, sidePadding, 0);
    layout->setSpacing(spacing);
    return layout;
}

// In the secondary label colour of whichever appearance the toolbar is drawn in.
QLabel* hintLabel(const QString& text)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setFont(Typography::systemFont(hintFontSize));
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

} // namespace

// makeOptionsRow creates one swatch per entry, in this order. NamedSystemColor::nameOf keeps a
// list of its own, so a colour added here must be added there too or it has no name to look up.
QList<NamedSystemColor> ScreenshotEditorToolbar::colors()
{
    return {NamedSystemColor::red(),   NamedSystemColor::yellow(), NamedSystemColor::green(),
            NamedSystemColor::blue(),  NamedSystemColor::white(),  NamedSystemColor::black()};
}

ScreenshotEditorToolbar::ScreenshotEditorToolbar(ScreenshotAnnotationDocument& document, bool permitsScrolling,
                                                 EmojiListStore& emojiLists, QWidget* parent)
    : QWidget(parent), m_document(document), m_permitsScrolling(permitsScrolling), m_emojiLists(emojiLists)
{
    // The shadow and the corners outside the rounded outline are not fully painted, so whatever
    // lies behind has to show through.
    setAttribute(Qt::WA_TranslucentBackground);
    // The height has to agree with the parts: rows of 40, 42 and 34 plus 3 for padding and border
    // at top and bottom make 122 of the 124, which leaves 2 for the two separators. Changing a
    // row's height means changing hostHeight.
    setFixedHeight(hostHeight);
    auto* column = new QVBoxLayout(this);
    // The padding around the panel, then its one-point border.
    column->setContentsMargins(outerPadding + 1, outerPadding + 1, outerPadding + 1, outerPadding + 1);
    column->setSpacing(0);
    column->addWidget(makeToolRow());
    column->addWidget(separatorLine());
    column->addWidget(makeActionRow());
    column->addWidget(separatorLine());
    column->addWidget(makeOptionsRow());

    // The toolbar is the receiver, so these connections end with it and the document can live on.
    connect(&m_document, &ScreenshotAnnotationDocument::activeToolChanged, this, &ScreenshotEditorToolbar::followTool);
    connect(&m_document, &ScreenshotAnnotationDocument::colorChanged, this, &ScreenshotEditorToolbar::followColor);
    connect(&m_document, &ScreenshotAnnotationDocument::strokeWidthChanged, this,
            &ScreenshotEditorToolbar::followStrokeWidth);
    connect(&m_document, &ScreenshotAnnotationDocument::selectedEmojiChanged, this, &ScreenshotEditorToolbar::followEmoji);
    connect(&m_document, &ScreenshotAnnotationDocument::historyChanged, this, &ScreenshotEditorToolbar::followHistory);
    // The signals report only later changes, so the state the document already has is read once
    // here.
    followTool();
    followColor();
    followStrokeWidth();
    followEmoji();
    followHistory();
}

QWidget* ScreenshotEditorToolbar::makeToolRow()
{
    auto* row = new QWidget;
    QHBoxLayout* layout = rowLayout(row, 40, 10, 4);
    for (const ScreenshotToolbarTool& entry : ScreenshotToolbarTool::all()) {
        // The button keeps the glyph and tint pointers instead of copies, so both must outlive it;
        // the glyph lives in a static table.
        auto* button = new ScreenshotToolbarButton(ScreenshotToolbarSymbols::glyph(QString::fromLatin1(entry.symbol)),
                                                   toolSymbolSize, &DesignTokens::primaryLabel(), row);
        button->setToolTip(entry.toolTip());
        button->setAccessibleName(entry.localizedTitle());
        const ScreenshotAnnotationTool tool = entry.tool;
        connect(button, &QAbstractButton::clicked, this, [this, tool] { pressTool(tool); });
        m_toolButtons.insert(tool, button);
        layout->addWidget(button);
    }
    layout->addStretch(1);
    return row;
}

// Shared wiring of the action buttons. The button is registered under its action so that
// followHistory and actionButton can find it; a second button for the same action would replace
// the first in the hash.
ScreenshotToolbarButton* ScreenshotEditorToolbar::addActionButton(ScreenshotEditorAction action,
                                                                  ScreenshotToolbarButton* button, const QString& toolTip,
                                                                  const QString& accessibleName)
{
    // Actions are reported, never shown as a lasting state.
    button->setCheckable(false);
    button->setToolTip(toolTip);
    button->setAccessibleName(accessibleName);
    connect(button, &QAbstractButton::clicked, this, [this, action] { emit actionTriggered(action); });
    m_actionButtons.insert(action, button);
    return button;
}

QWidget* ScreenshotEditorToolbar::makeActionRow()
{
    auto* row = new QWidget;
    QHBoxLayout* layout = rowLayout(row, 42, 10, 4);
    using A = ScreenshotEditorAction;
    // The button stores the tint's address, so callers must pass a long-lived token and not a
    // temporary. One text serves as both tooltip and accessible name.
    const auto icon = [this, row](A action, AppIcon icon, const ColorToken& tint, const QString& text) {
        auto* button = new ScreenshotToolbarButton(&AppIcons::outlineGlyph(icon), actionIconSize, &tint, row);
        return addActionButton(action, button, text, text);
    };
    // Takes the two texts separately, so that the shortcut appears in the tooltip but is not part
    // of the accessible name.
    const auto symbol = [this, row](A action, const char* name, const QString& toolTip, const QString& accessibleName) {
        auto* button = new ScreenshotToolbarButton(ScreenshotToolbarSymbols::glyph(QString::fromLatin1(name)),
                                                   actionIconSize, &DesignTokens::primaryLabel(), row);
        return addActionButton(action, button, toolTip, accessibleName);
    };
    const ColorToken& secondary = DesignTokens::secondaryLabel();
    layout->addWidget(verticalDivider(22));
    layout->addWidget(icon(A::translate, AppIcon::translate, secondary, tr("翻译")));
    layout->addWidget(icon(A::ocr, AppIcon::textScan, secondary, tr("提取文字")));
    layout->addWidget(icon(A::scroll, AppIcon::arrowUpDown, secondary, tr("滚动截图")));
    layout->addWidget(verticalDivider(22));
    layout->addWidget(icon(A::undo, AppIcon::undo, secondary, tr("撤销")));
    layout->addWidget(symbol(A::redo, "arrow.uturn.forward", tr("重做（Ctrl+Shift+Z）"), tr("重做")));
    layout->addWidget(symbol(A::copy, "doc.on.doc", tr("复制（Ctrl+C）"), tr("复制截图")));
    // Takes up the spare width, which keeps the editing actions at the left and pushes the closing
    // group to the right.
    layout->addStretch(1);
    layout->addWidget(icon(A::save, AppIcon::download, secondary, tr("保存图片")));
    layout->addWidget(icon(A::pin, AppIcon::pin, secondary, tr("置顶在桌面")));
    layout->addWidget(icon(A::forward, AppIcon::forward, secondary, tr("转发")));
    layout->addWidget(icon(A::cancel, AppIcon::close, DesignTokens::systemRed(), tr("退出")));
    layout->addWidget(icon(A::done, AppIcon::check, DesignTokens::brandGreen(), tr("完成")));
    // Must follow the creation of the scroll button, since value() returns null for an
    // unregistered action. Without permission the button keeps its place in the row but is
    // disabled.
    m_actionButtons.value(A::scroll)->setEnabled(m_permitsScrolling);
    return row;
}

// Creates the options of all tools at once; followTool then shows those that suit the active one,
// so a tool change needs no new widgets.
QWidget* ScreenshotEditorToolbar::makeOptionsRow()
{
    auto* row = new QWidget;
    QHBoxLayout* layout = rowLayout(row, 34, 12, 9);
    m_selectionHint = hintLabel(tr("拖动调整范围 · 方向键微调 · Enter完成"));
    layout->addWidget(m_selectionHint);
    for (const NamedSystemColor& color : colors()) {
        auto* swatch = new ScreenshotColorSwatch(color, row);
        // Only the document is written here. The swatch does not check itself on a click; the ring
        // moves when followColor answers the document's signal.
        connect(swatch, &QAbstractButton::clicked, this, [this, swatch] { m_document.applyColor(swatch->color()); });
        m_swatches.append(swatch);
        layout->addWidget(swatch);
    }
    m_widthDivider = verticalDivider(16);
    layout->addWidget(m_widthDivider);
    for (const int width : strokeWidths) {
        auto* option = new ScreenshotWidthOption(width, row);
        connect(option, &QAbstractButton::clicked, this, [this, width] { m_document.applyStrokeWidth(width); });
        m_widths.append(option);
        layout->addWidget(option);
    }
    // Starts without text; followEmoji fills it in, and setLabelText refits the width each time.
    m_emojiButton = new ScreenshotToolbarButton(QString(), row);
    m_emojiButton->setAccessibleName(tr("选择表情贴图"));
    connect(m_emojiButton, &QAbstractButton::clicked, this, [this] { setShowingEmoji(true); });
    layout->addWidget(m_emojiButton);
    m_textHint = hintLabel(tr("点击输入 · Shift回车换行"));
    layout->addWidget(m_textHint);
    layout->addStretch(1);
    return row;
}

// Null for a tool without a row in ScreenshotToolbarTool::all().
QAbstractButton* ScreenshotEditorToolbar::toolButton(ScreenshotAnnotationTool tool) const
{
    return m_toolButtons.value(tool);
}

// Null for an action without a button. A new enumerator needs its button in makeActionRow before
// anything dereferences this result.
QAbstractButton* ScreenshotEditorToolbar::actionButton(ScreenshotEditorAction action) const
{
    return m_actionButtons.value(action);
}

QAbstractButton* ScreenshotEditorToolbar::emojiButton() const { return m_emojiButton; }

// The document is updated before toolPicked goes out, so a listener that reads the active tool
// gets the new one.
void ScreenshotEditorToolbar::pressTool(ScreenshotAnnotationTool tool)
{
    m_document.selectTool(tool);
    emit toolPicked();
    // Every press of the emoji tool opens the panel, also when the tool was already chosen.
    if (tool == ScreenshotAnnotationTool::emoji)
        setShowingEmoji(true);
}

void ScreenshotEditorToolbar::pickEmoji(const QString& emoji)
{
    m_document.setSelectedEmoji(emoji);
    // setShowingEmoji is public, so the panel can be open while another tool is active; a pick
    // therefore selects the emoji tool as well.
    m_document.selectTool(ScreenshotAnnotationTool::emoji);
    setShowingEmoji(false);
    emit toolPicked();
}

EmojiPicker* ScreenshotEditorToolbar::emojiPicker() const
{
    // The picker is looked up in the popup on each call and not stored, so there is no second
    // pointer to keep in step with the popup's life.
    return showingEmoji() ? m_emojiPopover->findChild<EmojiPicker*>() : nullptr;
}

void ScreenshotEditorToolbar::setShowingEmoji(bool showing)
{
    // Repeated requests end here. A close that gets past this test has a live, visible popup, so
    // the pointer needs no further check.
    if (showing == showingEmoji())
        return;
    if (!showing) {
        m_emojiPopover->close();
        return;
    }
    auto* picker = EmojiPicker::inPopup(m_emojiLists, this);
    QWidget* popover = picker->window();
    connect(picker, &EmojiPicker::selected, this, &ScreenshotEditorToolbar::pickEmoji);
    // The guarded pointer turns null when the popup is deleted, and showingEmoji also tests
    // visibility. A popup that was dismissed without a pick thus counts as closed, and the next
    // request builds a new one.
    m_emojiPopover = popover;
    // The popup is a window of its own, so the toolbar's rectangle is converted to global
    // coordinates. Moving it before show keeps it from appearing elsewhere first.
    popover->move(momentPopupPosition(popover->size(), QRect(mapToGlobal(QPoint(0, 0)), size()), screen(), 6));
    popover->show();
}

// Checks the active tool's button and picks the visible options. With the text tool, for example,
// the swatches, widths and text hint show, while the selection hint and emoji button are hidden.
void ScreenshotEditorToolbar::followTool()
{
    const ScreenshotAnnotationTool active = m_document.activeTool();
    for (auto it = m_toolButtons.cbegin(); it != m_toolButtons.cend(); ++it)
        it.value()->setChecked(it.key() == active);
    // The selection tool only adjusts the region: no palette, no widths.
    const bool styled = active != ScreenshotAnnotationTool::selection;
    m_selectionHint->setVisible(!styled);
    for (ScreenshotColorSwatch* swatch : std::as_const(m_swatches))
        swatch->setVisible(styled);
    m_widthDivider->setVisible(styled);
    for (ScreenshotWidthOption* option : std::as_const(m_widths))
        option->setVisible(styled);
    m_emojiButton->setVisible(active == ScreenshotAnnotationTool::emoji);
    m_textHint->setVisible(active == ScreenshotAnnotationTool::text);
}

// Every swatch is set, which also clears the previous one. A document colour outside the palette
// leaves them all unchecked.
void ScreenshotEditorToolbar::followColor()
{
    const QColor color = m_document.color();
    for (ScreenshotColorSwatch* swatch : std::as_const(m_swatches))
        swatch->setChecked(swatch->color() == color);
}

void ScreenshotEditorToolbar::followStrokeWidth()
{
    const double width = m_document.strokeWidth();
    // Exact comparison of doubles works because the offered widths are the whole numbers 2, 4 and
    // 8. A document width of 3 would leave all options unchecked.
    for (ScreenshotWidthOption* option : std::as_const(m_widths))
        option->setChecked(double(option->strokeWidth()) == width);
}

void ScreenshotEditorToolbar::followEmoji() { m_emojiButton->setLabelText(m_document.selectedEmoji()); }

void ScreenshotEditorToolbar::followHistory()
{
    // A change in progress can be undone (it is reverted) but blocks redo.
    const bool pending = m_document.pendingSnapshot().has_value();
    // With a change pending and both stacks empty, undo is enabled and redo is not. With nothing
    // pending and one entry on the redo stack alone, it is the other way round.
    m_actionButtons.value(ScreenshotEditorAction::undo)->setEnabled(pending || !m_document.undoStack().isEmpty());
    m_actionButtons.value(ScreenshotEditorAction::redo)->setEnabled(!pending && !m_document.redoStack().isEmpty());
}

void ScreenshotEditorToolbar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The inset of 2.5 puts the centre of the one-point pen mid-point, so the border covers the
    // strip from 2 to 3 that the layout margins leave free.
    const QRectF panel = QRectF(rect()).adjusted(outerPadding + 0.5, outerPadding + 0.5, -outerPadding - 0.5,
                                                 -outerPadding - 0.5);
    // A soft shadow two points down, as far as the padding lets it reach.
    for (int step = 0; step < outerPadding; ++step) {
        QPainterPath shadow;
        const double grow = step + 0.5;
        shadow.addRoundedRect(panel.translated(0, 2).adjusted(-grow, -grow, grow, grow), cornerRadius + grow,
                              cornerRadius + grow);
        // The wider layer is the fainter one: step 0 grows by 0.5 at alpha 0.18 / 2 = 0.09, step 1
        // by 1.5 at 0.18 / 3 = 0.06. They add up where they overlap, so the shadow fades outwards.
        painter.fillPath(shadow, QColor::fromRgbF(0, 0, 0, 0.18f / float(outerPadding + step)));
    }
    QPainterPath outline;
    outline.addRoundedRect(panel, cornerRadius, cornerRadius);
    // Comes after the shadow layers, which also cover the panel's own area and would otherwise
    // darken it.
    painter.fillPath(outline, palette().color(QPalette::Window));
    painter.setPen(QPen(QColor::fromRgbF(0.5f, 0.5f, 0.5f, 0.2f), 1));
    painter.drawPath(outline);
}

} // namespace tessarin
