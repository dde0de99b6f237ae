/*
 * Builds a fixed-size, light form for writing a post and turns what the user does into callbacks.
 * setInputs is the way in: it copies the host's values to m_inputs and pushes them into the
 * widgets, rebuilding the tiles only when the media changed. Typing and emoji choices update
 * m_inputs first and are then reported through setText, so a host that hands the same text back
 * does not disturb the caret. The emoji panel and the link editor are made on demand and held by
 * QPointers, and a non-null pointer is what counts as showing.
 */
#include "Tessarin/Moments/Composer/MomentComposer.h"

#include "Tessarin/Design/AppIconView.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/Emoji/EmojiPicker.h"
#include "Tessarin/Design/PlainLabel.h"
#include "Tessarin/Design/Typography.h"
#include "Tessarin/Moments/Composer/MomentComposerLinkEditor.h"
#include "Tessarin/Moments/Composer/MomentComposerMediaTile.h"
#include "Tessarin/Moments/Composer/MomentDialogButton.h"
#include "TessarinKit/Moments/MomentLinkPayload.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace tessarin {

namespace {

// The 60 is the left and right margin of 30 each that the constructor gives the outer layout: 360
// - 60 = 300.
constexpr int contentWidth = MomentComposer::sheetWidth - 60;
// Used between the tiles and in the side below: (300 - 12 - 2 * 4) / 3 is 93 after integer
// division, so three tiles and two gaps take 287 of the 288 pixels.
constexpr int gridSpacing = 4;
// Three columns across the content, leaving room for the scroll bar.
constexpr int tileSide = (contentWidth - 12 - 2 * gridSpacing) / 3;

QColor secondaryColor()
{
    return DesignTokens::secondaryLabel().light;
}

// A flat button whose look is its child widgets; they let clicks through to it.
class RowButton : public QAbstractButton {
public:
    explicit RowButton(QWidget* parent = nullptr) : QAbstractButton(parent) { setCursor(Qt::PointingHandCursor); }
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(); }

protected:
    // Draws nothing but the keyboard focus frame; the child widgets paint themselves on top.
    void paintEvent(QPaintEvent*) override
    {
        if (!hasFocus())
            return;
        QPainter painter(this);
        painter.setPen(QPen(DesignTokens::brandGreen().light, 1));
        // The half-pixel inset keeps the 1-pixel pen inside the widget: a 28-pixel button gets a
        // frame from 0.5 to 27.5.
        painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
};

// Mouse events over the widget and its children go to the button beneath, so a row also reacts
// over its icon and labels.
void letClicksThrough(QWidget* widget)
{
    widget->setAttribute(Qt::WA_TransparentForMouseEvents);
}

QWidget* divider()
{
    auto* line = new QWidget;
    line->setFixedHeight(1);
    // A plain child QWidget does not paint its palette's Window colour unless this is set; without
    // it the line would be invisible.
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, DesignTokens::separator().light);
    line->setPalette(palette);
    return line;
}

class AddTile : public QAbstractButton {
public:
    explicit AddTile(QWidget* parent = nullptr) : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        // rebuildGrid sizes only the media tiles, so this one fixes the same side itself.
        setFixedSize(tileSide, tileSide);
        // This class has no Q_OBJECT, so its tr() would look the string up under QAbstractButton;
        // the context is therefore named explicitly.
        setAccessibleName(QCoreApplication::translate("MomentComposer", "添加图片"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor::fromRgbF(0.94f, 0.94f, 0.94f));
        const QRectF glyph(QPointF((width() - 26) / 2.0, (height() - 26) / 2.0), QSizeF(26, 26));
        AppIconView::paint(painter, glyph, AppIcon::plus, AppIconVariant::outline, secondaryColor());
        if (hasFocus()) {
            painter.setPen(QPen(DesignTokens::brandGreen().light, 1));
            painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        }
    }
};

} // namespace

// Widgets made here without a parent are adopted by the layouts and the scroll area. The emoji
// button and the two rows are assigned only in the body, so nothing may touch them before that.
MomentComposer::MomentComposer(Callbacks callbacks, EmojiListStore& emojiLists, LocalImageThumbnailLoader* thumbnails,
                               QWidget* parent)
    : QWidget(parent), m_callbacks(std::move(callbacks)), m_emojiLists(emojiLists), m_thumbnails(thumbnails), m_scroll(new QScrollArea),
      m_editor(new QPlainTextEdit), m_grid(new QWidget), m_gridLayout(new QGridLayout(m_grid)), m_error(new QLabel),
      m_progress(new QProgressBar), m_buttonRow(new QWidget),
      m_cancel(new MomentDialogButton(tr("取消"), false)), m_publish(new MomentDialogButton(tr("发表"), true))
{
    setFixedSize(sheetWidth, sheetHeight);
    // The sheet is light whatever the system appearance.
    QPalette palette = DesignTokens::palette(Appearance::light);
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::Base, Qt::white);
    setPalette(palette);
    // Needed for the white Window colour to be painted when the composer is a child of another
    // widget.
    setAutoFillBackground(true);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(30, 30, 30, 30);
    outer->setSpacing(0);

    auto* form = new QWidget;
    auto* formLayout = new QVBoxLayout(form);
    // The right margin of 12 is the scroll bar room that tileSide subtracts.
    formLayout->setContentsMargins(0, 0, 12, 0);
    formLayout->setSpacing(16);

    m_editor->setPlaceholderText(tr("这一刻的想法..."));
    m_editor->setAccessibleName(tr("动态正文"));
    m_editor->setFont(Typography::font(Typography::Style::body));
    m_editor->setFixedHeight(86);
    m_editor->setFrameShape(QFrame::NoFrame);
    m_editor->viewport()->setAutoFillBackground(false);
    // Tab moves on to the emoji button and the rows instead of being typed into the text.
    m_editor->setTabChangesFocus(true);
    // setInputs and chooseEmoji block this signal, so it reports the user's own edits. The
    // comparison drops signals that left the plain text unchanged, and m_inputs is updated before
    // the callback so that a setInputs call made from within it finds matching text.
    connect(m_editor, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = m_editor->toPlainText();
        if (text == m_inputs.text)
            return;
        m_inputs.text = text;
        if (m_callbacks.setText)
            m_callbacks.setText(text);
    });
    formLayout->addWidget(m_editor);

    auto* emoji = new RowButton;
    emoji->setFixedSize(28, 28);
    emoji->setAccessibleName(tr("表情"));
    emoji->setToolTip(tr("表情"));
    auto* emojiLayout = new QHBoxLayout(emoji);
    emojiLayout->setContentsMargins(4, 4, 4, 4);
    auto* emojiIcon = new AppIconView(AppIcon::emoji, AppIconVariant::outline, 20);
    emojiIcon->setColor(secondaryColor());
    letClicksThrough(emojiIcon);
    emojiLayout->addWidget(emojiIcon);
    connect(emoji, &QAbstractButton::clicked, this, [this] { setShowingEmoji(!showingEmoji()); });
    m_emojiButton = emoji;
    formLayout->addWidget(emoji, 0, Qt::AlignLeft);

    m_gridLayout->setContentsMargins(0, 0, 0, 0);
    m_gridLayout->setHorizontalSpacing(gridSpacing);
    m_gridLayout->setVerticalSpacing(gridSpacing);
    m_gridLayout->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    formLayout->addWidget(m_grid);

    auto* rows = new QVBoxLayout;
    rows->setSpacing(0);
    rows->addWidget(divider());
    m_audienceRow = makeRow(tr("谁可以看"), int(AppIcon::contacts), m_audienceValue);
    connect(m_audienceRow, &QAbstractButton::clicked, this, [this] {
        if (m_callbacks.onChooseAudience)
            m_callbacks.onChooseAudience();
    });
    rows->addWidget(m_audienceRow);
    rows->addWidget(divider());
    m_linkRow = makeRow(tr("链接"), int(AppIcon::link), m_linkValue);
    // The composer opens the link editor itself, whereas the audience row leaves its choice to the
    // host.
    connect(m_linkRow, &QAbstractButton::clicked, this, [this] { setShowingLink(true); });
    rows->addWidget(m_linkRow);
    rows->addWidget(divider());
    formLayout->addLayout(rows);

    m_error->setFont(Typography::font(Typography::Style::callout));
    m_error->setWordWrap(true);
    // Keeps a message that happens to contain markup from being rendered as rich text.
    m_error->setTextFormat(Qt::PlainText);
    QPalette errorPalette = m_error->palette();
    errorPalette.setColor(QPalette::WindowText, DesignTokens::danger().light);
    m_error->setPalette(errorPalette);
    m_error->hide();
    formLayout->addWidget(m_error);
    formLayout->addStretch(1);

    m_scroll->setWidget(form);
    // The form follows the viewport's width, which the wrapping error line and the rows' stretch
    // depend on.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    outer->addWidget(m_scroll, 1);

    // Progress is kept in thousandths; setInputs converts the host's fraction to this range.
    m_progress->setRange(0, 1000);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(6);
    m_progress->setAccessibleName(tr("正在发表朋友圈"));
    // The holder carries the 12-pixel gap, so gap and bar vanish together. setInputs shows and
    // hides the bar's parent widget, so the bar has to stay a direct child of this holder.
    auto* progressHolder = new QWidget;
    auto* progressLayout = new QVBoxLayout(progressHolder);
    progressLayout->setContentsMargins(0, 12, 0, 0);
    progressLayout->addWidget(m_progress);
    outer->addWidget(progressHolder);
    progressHolder->hide();

    auto* buttons = new QHBoxLayout(m_buttonRow);
    buttons->setContentsMargins(30, 28, 30, 0);
    buttons->setSpacing(10);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_publish);
    outer->addWidget(m_buttonRow);
    connect(m_cancel, &QAbstractButton::clicked, this, [this] {
        if (m_callbacks.onCancel)
            m_callbacks.onCancel();
    });
    connect(m_publish, &QAbstractButton::clicked, this, [this] {
        if (m_callbacks.onPublish)
            m_callbacks.onPublish();
    });

    // Must stay last, as it writes to the value labels that makeRow creates. With empty inputs it
    // builds a grid holding just the add tile and disables Publish.
    setInputs(Inputs{});
}

MomentComposer::~MomentComposer()
{
    // The QPointer is null once the panel has been destroyed, so it cannot be deleted twice.
    if (m_emojiPopover)
        delete m_emojiPopover.data();
}

// Hands the value label back through `value` so that setInputs can fill it later. `icon` is an
// AppIcon passed as an int, which keeps that type out of the header.
QAbstractButton* MomentComposer::makeRow(const QString& title, int icon, QLabel*& value)
{
    auto* row = new RowButton;
    row->setFixedHeight(48);
    row->setAccessibleName(title);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    auto* glyph = new AppIconView(AppIcon(icon), AppIconVariant::outline, 20);
    glyph->setColor(DesignTokens::primaryLabel().light);
    auto* label = new QLabel(title);
    label->setFont(Typography::font(Typography::Style::body));
    value = plainLabel(QString(), Typography::font(Typography::Style::body), secondaryColor());
    auto* chevron = new AppIconView(AppIcon::chevronRight, AppIconVariant::outline, 12);
    chevron->setColor(secondaryColor());
    for (QWidget* part : {static_cast<QWidget*>(glyph), static_cast<QWidget*>(label), static_cast<QWidget*>(value),
                          static_cast<QWidget*>(chevron)})
        letClicksThrough(part);
    layout->addWidget(glyph);
    layout->addWidget(label);
    layout->addStretch(1);
    layout->addWidget(value);
    layout->addWidget(chevron);
    return row;
}

// A link that is not blank must validate, whatever else the post holds: the text "hi" with an
// invalid link gives false, with a blank link true. A valid link alone is enough, but a link title
// without an address counts for nothing.
bool MomentComposer::canPublish(const Inputs& inputs)
{
    const QString link = inputs.linkURL.trimmed();
    if (!link.isEmpty()) {
        try {
            (void)MomentLinkPayload{inputs.linkURL, inputs.linkTitle, std::nullopt, std::nullopt}.validated();
        } catch (const MomentLinkPayload::ValidationError&) {
            return false;
        }
    }
    return !inputs.text.trimmed().isEmpty() || !inputs.selectedImages.isEmpty() || inputs.selectedVideo.has_value()
        || !link.isEmpty();
}

// setInputs passes in whatever the link field holds, so a rejected address becomes an empty label
// instead of an escaping exception.
QString MomentComposer::linkSummary(const QString& linkURL)
{
    try {
        return MomentLinkPayload::normalizedURL(linkURL).host();
    } catch (const MomentLinkPayload::ValidationError&) {
        return {};
    }
}

void MomentComposer::setInputs(const Inputs& inputs)
{
    // Has to be worked out before m_inputs is overwritten. The order of the tests also guards the
    // last one: it is reached only when both sides have a video or neither has, so the old poster
    // is never read from an empty optional.
    const bool mediaChanged = !m_hasInputs || inputs.selectedImages != m_inputs.selectedImages
        || inputs.selectedVideo.has_value() != m_inputs.selectedVideo.has_value()
        || (inputs.selectedVideo && inputs.selectedVideo->posterURL != m_inputs.selectedVideo->posterURL);
    m_inputs = inputs;
    m_hasInputs = true;
    // setPlainText resets the caret and the undo history, so it runs only when the text really
    // differs. The blocker keeps the host from getting its own value back as an edit.
    if (m_editor->toPlainText() != inputs.text) {
        const QSignalBlocker blocker(m_editor);
        m_editor->setPlainText(inputs.text);
        m_editor->moveCursor(QTextCursor::End);
    }
    // rebuildGrid reads m_inputs, so it can run only after the assignment above.
    if (mediaChanged)
        rebuildGrid();
    m_audienceValue->setText(inputs.audienceTitle);
    m_linkValue->setText(linkSummary(inputs.linkURL));
    // Compared with the label before its text is replaced. The same message repeated with later
    // inputs does not scroll the form again, but once it has been cleared it counts as new.
    const bool newError = inputs.errorMessage && inputs.errorMessage != m_error->text();
    m_error->setText(inputs.errorMessage.value_or(QString()));
    m_error->setVisible(inputs.errorMessage.has_value());
    if (newError) {
        // The line sits under the rows, often below the fold: bring it into view once laid out.
        QTimer::singleShot(0, this, [this] {
            // The message may have been cleared between the request and this call.
            if (m_error->isVisible())
                m_scroll->ensureWidgetVisible(m_error);
        });
    }
    // Disabling the scroll area disables everything in the form: text, emoji button, tiles and
    // rows.
    m_scroll->setEnabled(!inputs.isPublishing);
    m_progress->parentWidget()->setVisible(inputs.isPublishing);
    // A missing, infinite or NaN progress becomes 0, since clamp would let NaN through. Then
    // 0.4567 gives 457 and 1.3 gives 1000.
    const double fraction = std::isfinite(inputs.progress.value_or(0)) ? inputs.progress.value_or(0) : 0;
    m_progress->setValue(int(std::lround(std::clamp(fraction, 0.0, 1.0) * 1000)));
    m_buttonRow->setEnabled(!inputs.isPublishing);
    m_publish->setText(inputs.isPublishing ? tr("正在发表…") : tr("发表"));
    // Publishing is left out of this test because the disabled row already blocks the button; the
    // state set here shows once the row is enabled again.
    m_publish->setEnabled(canPublish(inputs));
    // An open link editor gets the same values, so it follows the title fetch and its status.
    if (MomentComposerLinkEditor* editor = linkEditor())
        editor->setInputs(inputs);
}

void MomentComposer::rebuildGrid()
{
    // Deleted later: a tile's own remove click may have led here.
    for (MomentComposerMediaTile* tile : std::as_const(m_tiles)) {
        // Deletion waits for the event loop, so the old tile is hidden at once to keep it from
        // showing among the new ones.
        tile->hide();
        tile->deleteLater();
    }
    m_tiles.clear();
    if (m_addTile) {
        m_addTile->hide();
        m_addTile->deleteLater();
        m_addTile = nullptr;
    }
    // Deletes the layout items only, not their widgets. Without this the outgoing tiles would
    // still occupy their cells.
    while (m_gridLayout->count() > 0)
        delete m_gridLayout->takeAt(0);
    QList<QWidget*> cells;
    // A video stands alone: no images and no add tile are shown beside it.
    if (m_inputs.selectedVideo) {
        auto* tile = new MomentComposerMediaTile(QUrl::fromLocalFile(m_inputs.selectedVideo->posterURL), true, m_thumbnails, [this] {
            if (m_callbacks.onRemoveVideo)
                m_callbacks.onRemoveVideo();
        });
        m_tiles.append(tile);
        cells.append(tile);
    } else {
        for (const QUrl& url : std::as_const(m_inputs.selectedImages)) {
            // The address is captured by value, because the list it comes from is replaced by the
            // next setInputs.
            auto* tile = new MomentComposerMediaTile(url, false, m_thumbnails, [this, url] {
                if (m_callbacks.onRemoveImage)
                    m_callbacks.onRemoveImage(url);
            });
            m_tiles.append(tile);
            cells.append(tile);
        }
        // At nine images, or with a video, m_addTile stays null, so callers of addTile() must
        // allow for that.
        if (m_inputs.selectedImages.size() < maximumImages) {
            m_addTile = new AddTile;
            connect(m_addTile, &QAbstractButton::clicked, this, [this] {
                if (m_callbacks.onPickMedia)
                    m_callbacks.onPickMedia();
            });
            cells.append(m_addTile);
        }
    }
    for (MomentComposerMediaTile* tile : std::as_const(m_tiles))
        tile->setFixedSize(tileSide, tileSide);
    // Fills row by row, three to a row: cell 4 lands in row 1, column 1.
    for (int i = 0; i < cells.size(); ++i)
        m_gridLayout->addWidget(cells[i], i / 3, i % 3);
}

void MomentComposer::setShowingEmoji(bool showing)
{
    // Besides skipping needless work, this guarantees that m_emojiPopover is non-null where it is
    // closed below.
    if (showing == showingEmoji())
        return;
    if (!showing) {
        m_emojiPopover->close();
        return;
    }
    auto* picker = EmojiPicker::inPopup(m_emojiLists, this);
    // The picker sits inside a popup; that top-level window is the one to move, show, close and
    // track.
    QWidget* popover = picker->window();
    connect(picker, &EmojiPicker::selected, this, &MomentComposer::chooseEmoji);
    m_emojiPopover = popover;
    // Below the emoji button, centred on it.
    const QPoint anchor = m_emojiButton->mapToGlobal(QPoint(m_emojiButton->width() / 2, m_emojiButton->height()));
    popover->move(anchor.x() - EmojiPicker::panelWidth / 2, anchor.y() + 6);
    popover->show();
}

void MomentComposer::chooseEmoji(const QString& emoji)
{
    // Always at the end, whatever the caret: the panel stands apart from the text.
    const QString text = m_inputs.text + emoji;
    // Stored before the callback, so a host that answers with setInputs finds the editor already
    // matching.
    m_inputs.text = text;
    {
        // The host hears of the change once, from the explicit call below.
        const QSignalBlocker blocker(m_editor);
        m_editor->setPlainText(text);
    }
    if (m_callbacks.setText)
        m_callbacks.setText(text);
    setShowingEmoji(false);
    m_editor->setFocus(Qt::OtherFocusReason);
    // setPlainText left the caret at the start, so it is moved to the end for further typing.
    m_editor->moveCursor(QTextCursor::End);
}

bool MomentComposer::showingLink() const
{
    return m_linkEditor != nullptr;
}

MomentComposerLinkEditor* MomentComposer::linkEditor() const
{
    // The cast is sound because setShowingLink stores nothing but a MomentComposerLinkEditor in
    // this pointer.
    return static_cast<MomentComposerLinkEditor*>(m_linkEditor.data());
}

void MomentComposer::setShowingLink(bool showing)
{
    if (showing == showingLink())
        return;
    if (!showing) {
        m_linkEditor->close();
        return;
    }
    // The editor gets copies of the host's callbacks, so link edits go straight to the host.
    // m_inputs learns of them only through the next setInputs.
    MomentComposerLinkEditor::Callbacks callbacks;
    callbacks.setLinkURL = m_callbacks.setLinkURL;
    callbacks.setLinkTitle = m_callbacks.setLinkTitle;
    callbacks.onFetchLinkTitle = m_callbacks.onFetchLinkTitle;
    auto* editor = new MomentComposerLinkEditor(std::move(callbacks), this);
    editor->setInputs(m_inputs);
    m_linkEditor = editor;
    editor->open();
}

// Runs on each showing, so a reopened composer is ready for typing after the existing text.
void MomentComposer::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_editor->setFocus(Qt::OtherFocusReason);
    m_editor->moveCursor(QTextCursor::End);
}

void MomentComposer::keyPressEvent(QKeyEvent* event)
{
    // Keys the text editor did not take: Escape cancels, Return publishes, each only while
    // its button is enabled.
    if (event->key() == Qt::Key_Escape) {
        if (m_cancel->isEnabled() && m_buttonRow->isEnabled())
            m_cancel->click();
        // Accepted even when the click was withheld, so that the key does not travel on to a
        // parent widget while a post is being published.
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (m_publish->isEnabled() && m_buttonRow->isEnabled())
            m_publish->click();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace tessarin
