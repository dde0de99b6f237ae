/*
 * Shows a modal sheet for drawing on a picture and saves the result as a temporary PNG. The
 * annotation document holds the tool, colour, line width and history: controls write to it, and
 * its change signals refresh the controls. Saving renders the document, locks the controls and
 * writes the file in a coroutine, which then hands the URL to the save callback and accepts the
 * dialog. A failed write shows an error and unlocks the sheet for another try.
 */
#include "Tessarin/Media/MediaViewerEditor.h"

#include "Tessarin/Design/AppIconView.h"
#include "Tessarin/Design/ColorWell.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/Emoji/EmojiListStore.h"
#include "Tessarin/Design/Emoji/EmojiPicker.h"
#include "Tessarin/Design/SeparatorLine.h"
#include "Tessarin/Design/Typography.h"
#include "Tessarin/Media/MediaViewerFailure.h"
#include "Tessarin/Media/MediaViewerImageLoader.h"
// First: the canvas header hands out its text box through a guarded pointer it only declares.
#include "Tessarin/Screenshots/Annotation/ScreenshotAnnotationCanvas.h"
#include "Tessarin/Screenshots/Annotation/ScreenshotAnnotationDocument.h"
#include "Tessarin/Screenshots/Annotation/ScreenshotInlineTextView.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tessarin {

namespace {

// A 30-point square with one glyph. A checked button is the active tool: filled glyph on a soft
// grey plate. The check follows the document, never the click.
class EditorIconButton : public QAbstractButton {
public:
    EditorIconButton(AppIcon icon, double iconSize, const QString& title, QWidget* parent)
        : QAbstractButton(parent), m_icon(icon), m_iconSize(iconSize)
    {
        setFixedSize(30, 30);
        setToolTip(title);
        setAccessibleName(title);
        setCursor(Qt::PointingHandCursor);
        // The canvas keeps the keyboard, so Return still means "完成".
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    // Left empty so that a click does not toggle the check. The click handler changes the
    // document's tool, and refreshTools then sets the check on the buttons.
    void nextCheckState() override {}
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (isChecked()) {
            QPainterPath plate;
            plate.addRoundedRect(QRectF(rect()), 4, 4);
            // Alpha 51 of 255 is one fifth opacity, which lets the background show through the
            // plate.
            painter.fillPath(plate, QColor(128, 128, 128, 51));
        }
        QColor colour = DesignTokens::primaryLabel().in(this);
        if (!isEnabled())
            colour.setAlphaF(0.3f);
        const QPointF centre = QRectF(rect()).center();
        const QRectF glyph(centre - QPointF(m_iconSize / 2, m_iconSize / 2), QSizeF(m_iconSize, m_iconSize));
        AppIconView::paint(painter, glyph, m_icon, isChecked() ? AppIconVariant::filled : AppIconVariant::outline, colour);
    }

private:
    AppIcon m_icon;
    double m_iconSize;
};

// Keeps the canvas at the size that fits the document's crop, centred.
class CanvasArea : public QWidget {
public:
    CanvasArea(ScreenshotAnnotationDocument* document, QWidget* parent) : QWidget(parent), m_document(document) {}
    void setCanvas(QWidget* canvas)
    {
        m_canvas = canvas;
        place();
    }
    void place()
    {
        // A resize can arrive before setCanvas has been called, and without a document there is no
        // canvas at all.
        if (!m_canvas || !m_document)
            return;
        const QRectF frame = MediaViewerEditor::canvasFrame(size(), m_document->cropRect(), m_document->sourceImage().size());
        m_canvas->setGeometry(frame.toRect());
    }

protected:
    void resizeEvent(QResizeEvent*) override { place(); }

private:
    QPointer<ScreenshotAnnotationDocument> m_document;
    QPointer<QWidget> m_canvas;
};

void setTextColour(QWidget* widget, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    widget->setPalette(palette);
}

} // namespace

// The order is that of the buttons in the row. refreshTools and toolButton pair this list with
// m_toolButtons by index, so both must keep the same order and length.
QList<MediaViewerEditor::Tool> MediaViewerEditor::tools()
{
    using T = ScreenshotAnnotationTool;
    return {
        {T::rectangle, AppIcon::rectangle, tr("矩形")},
        {T::ellipse, AppIcon::ellipse, tr("椭圆")},
        {T::arrow, AppIcon::arrowUpRight, tr("箭头")},
        {T::pen, AppIcon::pencil, tr("画笔")},
        {T::mosaic, AppIcon::mosaic, tr("马赛克")},
        {T::text, AppIcon::textbox, tr("文本")},
        {T::emoji, AppIcon::emoji, tr("表情")},
    };
}

// The numbers become the item data of the width box. refreshDocumentControls looks for an exact
// match, so a document width of 3 would select none of these entries.
QList<MediaViewerEditor::LineWidth> MediaViewerEditor::lineWidths()
{
    return {{2, tr("细")}, {4, tr("中")}, {8, tr("粗")}};
}

// Scales the crop to fit the area inside its margins and centres it. If 800 by 600 remain inside
// the margins, a crop of 400 by 200 has the scales 2 and 3; the smaller one wins and the canvas
// becomes 800 by 400. Small crops are enlarged by the same rule.
QRectF MediaViewerEditor::canvasFrame(QSizeF area, QRectF cropRect, QSize sourceSize)
{
    const QRectF bounds(QPointF(0, 0), QSizeF(sourceSize));
    QRectF crop = cropRect.normalized().intersected(bounds);
    // Grows the crop outward to whole pixels: one reaching from x 10.4 to 20.2 then covers 10 to
    // 21.
    crop = QRectF(crop.toAlignedRect()).intersected(bounds);
    // The lower bound of 1 avoids a division by zero when the crop is empty or lies outside the
    // picture.
    const double sx = (area.width() - 2 * canvasMargin) / std::max(crop.width(), 1.0);
    const double sy = (area.height() - 2 * canvasMargin) / std::max(crop.height(), 1.0);
    const double scale = std::min(sx, sy);
    // An area smaller than its margins gives a negative scale; the bound still keeps each side at
    // least 1 long.
    const QSizeF size(std::max(scale * crop.width(), 1.0), std::max(scale * crop.height(), 1.0));
    return {QPointF((area.width() - size.width()) / 2, (area.height() - size.height()) / 2), size};
}

// The crop starts as the whole picture and the pen as the active tool. The parent owns the
// document, so it can outlive the sheet that edits it.
ScreenshotAnnotationDocument* MediaViewerEditor::newDocument(const QImage& picture, QObject* parent)
{
    auto* document = new ScreenshotAnnotationDocument(picture, QRectF(QPointF(0, 0), QSizeF(picture.size())), parent);
    if (document->activeTool() != ScreenshotAnnotationTool::pen)
        document->setActiveTool(ScreenshotAnnotationTool::pen);
    return document;
}

// Returns as soon as the sheet is open; the results arrive through the two callbacks. The sheet
// deletes itself on closing, so a caller that keeps the returned pointer must guard it.
MediaViewerEditor* MediaViewerEditor::present(ScreenshotAnnotationDocument* document, std::function<void(QUrl)> onSave,
                                              MediaViewerImageLoader* loader, QWidget* host,
                                              std::function<void()> onDismissed)
{
    auto* sheet = new MediaViewerEditor(document, std::move(onSave), loader, host);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // The finished signal comes after accept and reject alike. With the host as context, the
    // connection ends when the host is destroyed.
    if (onDismissed)
        connect(sheet, &QDialog::finished, host, [onDismissed = std::move(onDismissed)] { onDismissed(); });
    sheet->open();
    return sheet;
}

// A null loader falls back to the shared one. A null document is allowed too: the sheet then has
// no canvas, and its tools and save do nothing.
MediaViewerEditor::MediaViewerEditor(ScreenshotAnnotationDocument* document, std::function<void(QUrl)> onSave,
                                     MediaViewerImageLoader* loader, QWidget* parent)
    : QDialog(parent), m_document(document), m_onSave(std::move(onSave)),
      m_loader(loader ? loader : &MediaViewerImageLoader::shared()),
      m_emojiLists(new EmojiListStore(new QSettings(this), this))
{
    setWindowTitle(tr("编辑图片"));
    setWindowModality(Qt::WindowModal);
    setFixedSize(sheetSize);
    setAutoFillBackground(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeHeader());
    column->addWidget(makeToolRow());
    column->addWidget(separatorLine(Qt::Horizontal));
    column->addWidget(makeCanvasArea(), 1);
    m_errorLabel = new QLabel(this);
    // Plain text keeps characters such as angle brackets in an error message from being read as
    // markup.
    m_errorLabel->setTextFormat(Qt::PlainText);
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setFont(Typography::font(Typography::Style::caption));
    m_errorLabel->setContentsMargins(12, 12, 12, 12);
    m_errorLabel->setAlignment(Qt::AlignCenter);
    m_errorLabel->hide();
    column->addWidget(m_errorLabel);

    if (m_document) {
        connect(m_document, &ScreenshotAnnotationDocument::activeToolChanged, this, &MediaViewerEditor::refreshTools);
        connect(m_document, &ScreenshotAnnotationDocument::historyChanged, this, &MediaViewerEditor::refreshUndo);
        connect(m_document, &ScreenshotAnnotationDocument::colorChanged, this, &MediaViewerEditor::refreshDocumentControls);
        connect(m_document, &ScreenshotAnnotationDocument::strokeWidthChanged, this,
                &MediaViewerEditor::refreshDocumentControls);
        // A new crop changes the canvas's proportions without resizing the area, so the canvas has
        // to be placed again here.
        connect(m_document, &ScreenshotAnnotationDocument::cropRectChanged, this,
                [this] { static_cast<CanvasArea*>(m_canvasArea)->place(); });
    }
    // These refreshes touch the labels, buttons and boxes made above, so they must come after all
    // of them. They also set the first state, for which the document sends no signal.
    refreshColours();
    refreshTools();
    refreshUndo();
    refreshDocumentControls();
    if (m_canvas)
        m_canvas->setFocus(Qt::OtherFocusReason);
}

MediaViewerEditor::~MediaViewerEditor()
{
    // The picker sits in a popup window of its own, which is closed along with the sheet.
    if (m_emojiPicker)
        m_emojiPicker->window()->close();
}

QWidget* MediaViewerEditor::makeHeader()
{
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(14, 14, 14, 14);
    auto* title = new QLabel(tr("编辑图片"), header);
    title->setFont(Typography::font(Typography::Style::headline));
    row->addWidget(title);
    row->addStretch(1);
    m_copyNote = new QLabel(tr("保存为副本"), header);
    m_copyNote->setFont(Typography::font(Typography::Style::caption));
    row->addWidget(m_copyNote);
    m_cancel = new QPushButton(tr("取消"), header);
    // Return belongs to "完成" whichever button has the focus.
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, &MediaViewerEditor::reject);
    row->addWidget(m_cancel);
    m_done = new QPushButton(tr("完成"), header);
    m_done->setDefault(true);
    connect(m_done, &QPushButton::clicked, this, &MediaViewerEditor::save);
    row->addWidget(m_done);
    return header;
}

QWidget* MediaViewerEditor::makeToolRow()
{
    m_toolRow = new QWidget(this);
    auto* row = new QHBoxLayout(m_toolRow);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(8);
    row->addStretch(1);
    for (const Tool& entry : tools()) {
        auto* button = new EditorIconButton(entry.icon, 20, entry.title, m_toolRow);
        button->setCheckable(true);
        // Copied for the handler, because the entry belongs to a temporary list that is gone after
        // the loop.
        const ScreenshotAnnotationTool tool = entry.tool;
        connect(button, &QAbstractButton::clicked, this, [this, tool] { select(tool); });
        m_toolButtons.append(button);
        row->addWidget(button);
    }
    QFrame* divider = separatorLine(Qt::Vertical);
    divider->setFixedHeight(22);
    row->addWidget(divider);

    m_colorWell = new ColorWell(m_toolRow);
    m_colorWell->setToolTip(tr("颜色"));
    m_colorWell->setAccessibleName(tr("颜色"));
    connect(m_colorWell, &ColorWell::colorChosen, this, [this](const QColor& color) {
        if (m_document)
            m_document->setColor(color);
    });
    row->addWidget(m_colorWell);

    auto* widthBox = new QWidget(m_toolRow);
    widthBox->setFixedWidth(95);
    auto* widthRow = new QHBoxLayout(widthBox);
    widthRow->setContentsMargins(0, 0, 0, 0);
    widthRow->setSpacing(4);
    auto* widthLabel = new QLabel(tr("线条"), widthBox);
    widthRow->addWidget(widthLabel);
    m_lineWidth = new QComboBox(widthBox);
    m_lineWidth->setAccessibleName(tr("线条"));
    // Tab can still reach the box, but a mouse click does not take the keyboard from the canvas.
    m_lineWidth->setFocusPolicy(Qt::TabFocus);
    widthLabel->setBuddy(m_lineWidth);
    for (const LineWidth& option : lineWidths())
        m_lineWidth->addItem(option.name, option.width);
    // This signal comes only from a choice by the user, so the index set in
    // refreshDocumentControls does not write back to the document.
    connect(m_lineWidth, &QComboBox::activated, this, [this](int index) {
        const double width = m_lineWidth->itemData(index).toDouble();
        if (m_document && m_document->strokeWidth() != width)
            m_document->setStrokeWidth(width);
    });
    widthRow->addWidget(m_lineWidth, 1);
    row->addWidget(widthBox);

    auto* undo = new EditorIconButton(AppIcon::undo, 15, tr("撤销"), m_toolRow);
    // The shortcut follows the button's enabled state: it does nothing with an empty history, nor
    // during a save, when the whole row is disabled.
    undo->setShortcut(QKeySequence::Undo);
    connect(undo, &QAbstractButton::clicked, this, [this] {
        if (m_document)
            m_document->undo();
    });
    m_undo = undo;
    row->addWidget(undo);
    row->addStretch(1);
    return m_toolRow;
}

QWidget* MediaViewerEditor::makeCanvasArea()
{
    auto* area = new CanvasArea(m_document, this);
    m_canvasArea = area;
    if (m_document) {
        m_canvas = new ScreenshotAnnotationCanvas(m_document, area);
        area->setCanvas(m_canvas);
    }
    return area;
}

ScreenshotAnnotationDocument* MediaViewerEditor::document() const
{
    return m_document;
}

EmojiPicker* MediaViewerEditor::emojiPicker() const
{
    return m_emojiPicker;
}

bool MediaViewerEditor::showingEmoji() const
{
    // Read from the popup itself instead of a flag, so a popup that closed by other means also
    // counts as hidden.
    return m_emojiPicker && m_emojiPicker->window()->isVisible();
}

void MediaViewerEditor::setShowingEmoji(bool showing)
{
    // Besides skipping repeated requests, this guarantees that the branch for hiding has a picker
    // to close.
    if (showing == showingEmoji())
        return;
    if (!showing) {
        m_emojiPicker->window()->close();
        return;
    }
    EmojiPicker* picker = EmojiPicker::inPopup(*m_emojiLists, this);
    QWidget* popup = picker->window();
    connect(picker, &EmojiPicker::selected, this, &MediaViewerEditor::chooseEmoji);
    m_emojiPicker = picker;
    // Over the middle of the sheet, which it belongs to as a whole.
    const QPoint centre = mapToGlobal(rect().center());
    // With the centre at 800, 500, a popup of 360 by 400 is moved to 620, 300.
    popup->move(centre - QPoint(popup->width() / 2, popup->height() / 2));
    popup->show();
}

// The buttons are not touched here; the document's activeToolChanged signal updates their checks.
void MediaViewerEditor::select(ScreenshotAnnotationTool tool)
{
    if (!m_document)
        return;
    // Text still being typed belongs to the picture before the tool changes.
    m_document->finishTextEditing();
    m_document->setActiveTool(tool);
    // A second click on the active emoji tool reopens the panel.
    if (tool == ScreenshotAnnotationTool::emoji)
        setShowingEmoji(true);
}

// Stores the emoji before making its tool active, so the tool starts with the new choice. The
// panel closes after one choice.
void MediaViewerEditor::chooseEmoji(const QString& emoji)
{
    if (m_document) {
        m_document->setSelectedEmoji(emoji);
        m_document->setActiveTool(ScreenshotAnnotationTool::emoji);
    }
    setShowingEmoji(false);
}

void MediaViewerEditor::save()
{
    // Refuses a second save while one is being written, and after a successful one, so the save
    // callback runs at most once for a sheet.
    if (m_saving || m_saved || !m_document)
        return;
    // Text still being typed is completed first, so that the rendered picture contains it.
    m_document->finishTextEditing();
    const QImage image = m_document->render();
    if (image.isNull()) {
        setErrorMessage(tr("图片生成失败，请重试"));
        return;
    }
    // The controls are locked before the write starts. The task is not awaited: it begins at once
    // and carries on by itself, which is why write handles its own failures.
    setSaving(true);
    write(image);
}

QCoro::Task<void> MediaViewerEditor::write(QImage image)
{
    // The sheet may be destroyed while the file is written. Both pointers are locals in the
    // coroutine, so after the wait they can be tested without touching a member.
    QPointer<MediaViewerEditor> self(this);
    QPointer<MediaViewerImageLoader> loader = m_loader;
    std::optional<QUrl> written;
    QString failure;
    if (loader) {
        try {
            QCoro::Task<QUrl> writing = loader->writeTemporaryPNG(image);
            written = co_await std::move(writing);
        } catch (...) {
            // Nobody awaits this task, so an exception is turned into text for the error label
            // here.
            failure = mediaViewerFailureText(std::current_exception());
        }
    } else {
        failure = MediaViewerFailure(MediaViewerFailure::Kind::unavailable).description();
    }
    // This test must stay ahead of the code below, which uses members of the sheet.
    if (!self) {
        // Nobody is left to take the copy over.
        if (written && loader)
            loader->removeTemporary(*written);
        co_return;
    }
    if (!written) {
        // m_saved stays false on this path, so once the controls are unlocked the user can press
        // the button again.
        setErrorMessage(failure);
        setSaving(false);
        co_return;
    }
    // The copy is handed over before accept, because the finished signal that follows lets the
    // opener drop its document and id. Ownership of the temporary file passes to the callback.
    m_saved = true;
    if (m_onSave)
        m_onSave(*written);
    setSaving(false);
    accept();
}

// Escape arrives here as well as the cancel button, so this one test keeps both from dismissing
// the sheet during a write.
void MediaViewerEditor::reject()
{
    if (m_saving)
        return;
    QDialog::reject();
}

void MediaViewerEditor::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    // The colours were resolved for this widget and stored in the labels' own palettes, so they
    // have to be computed again when the palette changes.
    if (event->type() == QEvent::PaletteChange)
        refreshColours();
}

void MediaViewerEditor::refreshColours()
{
    setTextColour(m_copyNote, DesignTokens::secondaryLabel().in(this));
    setTextColour(m_errorLabel, DesignTokens::systemRed().in(this));
}

void MediaViewerEditor::closeEvent(QCloseEvent* event)
{
    // The window's close button is a dismissal too, refused while the copy is written.
    if (m_saving) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void MediaViewerEditor::setSaving(bool saving)
{
    // Returning early keeps savingChanged to real changes of the state.
    if (saving == m_saving)
        return;
    m_saving = saving;
    m_cancel->setEnabled(!saving);
    m_done->setEnabled(!saving);
    m_done->setText(saving ? tr("正在保存…") : tr("完成"));
    m_toolRow->setEnabled(!saving);
    // What is drawn now would not be in the file.
    m_canvasArea->setEnabled(!saving);
    emit savingChanged();
}

void MediaViewerEditor::setErrorMessage(const QString& message)
{
    m_errorMessage = message;
    m_errorLabel->setText(message);
    // The label is hidden from the start and takes no room in the column until the first message.
    m_errorLabel->show();
    emit errorMessageChanged();
}

void MediaViewerEditor::refreshTools()
{
    // Without a document this is empty and equals none of the tools, so every button ends up
    // unchecked.
    const std::optional<ScreenshotAnnotationTool> active =
        m_document ? std::optional(m_document->activeTool()) : std::nullopt;
    const QList<Tool> entries = tools();
    for (qsizetype i = 0; i < entries.size(); ++i)
        m_toolButtons[i]->setChecked(active == entries[i].tool);
}

void MediaViewerEditor::refreshUndo()
{
    // A pending snapshot enables the button even while the undo stack is still empty.
    m_undo->setEnabled(m_document && (!m_document->undoStack().isEmpty() || m_document->pendingSnapshot()));
}

void MediaViewerEditor::refreshDocumentControls()
{
    if (!m_document)
        return;
    m_colorWell->setColor(m_document->color());
    // If no entry matches the document's width, -1 stays and the box shows no selection instead of
    // a wrong width.
    int chosen = -1;
    for (int i = 0; i < m_lineWidth->count(); ++i) {
        if (m_lineWidth->itemData(i).toDouble() == m_document->strokeWidth())
            chosen = i;
    }
    m_lineWidth->setCurrentIndex(chosen);
}

QAbstractButton* MediaViewerEditor::toolButton(ScreenshotAnnotationTool tool) const
{
    const QList<Tool> entries = tools();
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (entries[i].tool == tool)
            return m_toolButtons[i];
    }
    // Reached for a tool that has no button in the row, so callers must expect null.
    return nullptr;
}

} // namespace tessarin
