/*
 * Builds and drives the inline comment input: an error line above a bordered box that holds the
 * editor, the emoji button and the send button. Each setter stores its value and calls refresh(),
 * which derives what the widgets show from those members. Edits run the other way, from the editor
 * through editorEdited() to the host's handler. Return and the send button meet in submit(), which
 * asks the host to send and changes nothing itself.
 */
#include "Tessarin/Moments/MomentCommentBar.h"

#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/Emoji/EmojiPicker.h"
#include "Tessarin/Design/MomentPopupPlacement.h"
#include "Tessarin/Design/TextHead.h"
#include "Tessarin/Design/TokenIcon.h"
#include "Tessarin/Editor/MessageEditor.h"
#include "Tessarin/Moments/MomentCellText.h"
#include "TessarinCore/Text/IsolatedText.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QUuid>
#include <QVBoxLayout>

#include <algorithm>

namespace tessarin {
namespace {

// Where the editor's text starts inside the box.
constexpr int textInset = 17;

// Whitespace at both ends is stripped first, so a draft of only spaces, tabs or newlines counts as
// blank.
bool isBlank(const QString& text)
{
    return text.trimmed().isEmpty();
}

} // namespace

// Must agree with the constructor's column: the same caption font, word wrap and errorSpacing.
// Without an error the height is boxHeight, 100; an error that wraps to 30 pixels gives 30 + 6 +
// 100 = 136. The width is raised to at least 1, and the tall rectangle leaves room for the wrapped
// lines.
int MomentCommentBar::heightFor(int width, const std::optional<QString>& errorMessage)
{
    if (!errorMessage)
        return boxHeight;
    const int error = QFontMetrics(MomentCellText::captionFont())
                          .boundingRect(QRect(0, 0, std::max(width, 1), 1 << 20), Qt::TextWordWrap, *errorMessage)
                          .height();
    return error + errorSpacing + boxHeight;
}

QString MomentCommentBar::placeholderFor(const std::optional<QString>& replyToName)
{
    if (!replyToName)
        return tr("评论");
    // The name goes in as it is, in one pass, in its own direction.
    QString format = tr("回复 %1:");
    return format.replace(QStringLiteral("%1"), isolated(shownText(*replyToName)));
}

MomentCommentBar::MomentCommentBar(EmojiListStore& emojiLists, QWidget* parent)
    : QWidget(parent), m_emojiLists(emojiLists)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(errorSpacing);

    // While hidden, the label takes neither height nor spacing in the column, which is why
    // heightFor() adds errorSpacing only when there is an error.
    m_error = new QLabel(this);
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    m_error->setFont(MomentCellText::captionFont());
    m_error->hide();
    column->addWidget(m_error);

    m_box = new QWidget(this);
    m_box->setFixedHeight(boxHeight);
    // The box is a plain widget; eventFilter() paints its border and background.
    m_box->installEventFilter(this);
    column->addWidget(m_box);
    auto* box = new QVBoxLayout(m_box);
    // These paddings are part of boxHeight: 6 above, the editor's 54, 4 between, the 28 high
    // buttons and 8 under them make 100. Change one only together with the constant.
    box->setContentsMargins(0, 6, 0, 0);
    box->setSpacing(4);

    m_editor = new MessageEditor(m_box);
    m_editor->setFixedHeight(editorHeight);
    m_editor->setFrameShape(QFrame::NoFrame);
    m_editor->viewport()->setAutoFillBackground(false);
    m_editor->setAutoFillBackground(false);
    m_editor->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
    m_editor->setSendKey(MessageSendKey::returnKey);
    connect(m_editor, &MessageEditor::textEdited, this, &MomentCommentBar::editorEdited);
    connect(m_editor, &MessageEditor::sendRequested, this, &MomentCommentBar::submit);
    auto* editorRow = new QHBoxLayout;
    // The editor keeps an inset of its own before the text.
    const int inset = std::max(textInset - m_editor->viewport()->pos().x(), 0);
    // The margin makes up what the viewport's own offset lacks to textInset: an offset of 4 leaves
    // 17 - 4 = 13, and an offset beyond 17 leaves 0.
    editorRow->setContentsMargins(inset, 0, inset, 0);
    editorRow->addWidget(m_editor);
    box->addLayout(editorRow);

    // A child of the editor, so refresh() can place it at the viewport's position without mapping
    // coordinates. It lies over the text area and has to let clicks through to the editor.
    m_placeholder = new QLabel(m_editor);
    m_placeholder->setFont(MomentCellText::bodyFont());
    m_placeholder->setTextFormat(Qt::PlainText);
    m_placeholder->setAttribute(Qt::WA_TransparentForMouseEvents);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(10, 0, 10, 8);
    buttons->setSpacing(12);
    buttons->addStretch(1);
    m_emoji = new QToolButton(m_box);
    m_emoji->setAutoRaise(true);
    m_emoji->setFixedSize(28, 28);
    m_emoji->setIconSize(QSize(18, 18));
    setTokenIcon(m_emoji, AppIcon::emoji, AppIconVariant::outline, 18, DesignTokens::secondaryLabel());
    m_emoji->setCursor(Qt::PointingHandCursor);
    m_emoji->setAccessibleName(tr("插入表情"));
    m_emoji->setToolTip(tr("插入表情"));
    m_emoji->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    connect(m_emoji, &QToolButton::clicked, this, [this] { setShowingEmoji(true); });
    buttons->addWidget(m_emoji);
    m_send = new QPushButton(m_box);
    m_send->setMinimumSize(64, 28);
    m_send->setCursor(Qt::PointingHandCursor);
    connect(m_send, &QPushButton::clicked, this, &MomentCommentBar::submit);
    buttons->addWidget(m_send);
    box->addLayout(buttons);

    // refresh() comes last because it touches all the widgets made above; the send button has no
    // label until it runs.
    m_editor->setFocused(true);
    refresh();
}

// The pointer clears itself when the panel is destroyed, so only a panel that still exists is
// scheduled for deletion.
MomentCommentBar::~MomentCommentBar()
{
    if (m_emojiPanel)
        m_emojiPanel->deleteLater();
}

// The first check also ends the round trip of an edit: when the host answers the handler by
// setting the same draft, m_text already holds it and the editor is left alone.
void MomentCommentBar::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    if (m_editor->text() != text)
        m_editor->setText(text);
    refresh();
}

// The draft is stored and the widgets are updated before the handler runs, so a host that reads
// text() or blocked() from inside it sees the new state.
void MomentCommentBar::editorEdited(const QString& text)
{
    m_text = text;
    refresh();
    if (m_onTextChanged)
        m_onTextChanged(text);
}

// Only a changed target moves the focus to the editor; setting the same name again does nothing.
void MomentCommentBar::setReplyToName(const std::optional<QString>& name)
{
    if (name == m_replyToName)
        return;
    m_replyToName = name;
    refresh();
    m_editor->setFocused(true);
}

void MomentCommentBar::setSending(bool sending)
{
    if (sending == m_sending)
        return;
    m_sending = sending;
    refresh();
}

void MomentCommentBar::setErrorMessage(const std::optional<QString>& message)
{
    if (message == m_errorMessage)
        return;
    m_errorMessage = message;
    refresh();
}

bool MomentCommentBar::blocked() const
{
    return m_sending || isBlank(m_text);
}

// Checked here as well as on the button, because Return comes straight from the editor and
// bypasses the button's enabled state. The draft and the sending flag stay as they are, so
// repeated calls are held back only once the host calls setSending(true).
void MomentCommentBar::submit()
{
    if (blocked())
        return;
    if (m_onSend)
        m_onSend();
}

void MomentCommentBar::insertEmoji(const QString& emoji)
{
    // Each call makes a new id, so the same emoji picked twice gives two distinct insertions.
    m_editor->setInsertion(EditorInsertion{QUuid::createUuid(), emoji});
    setShowingEmoji(false);
    m_editor->setFocused(true);
}

bool MomentCommentBar::showingEmoji() const
{
    // A closed panel waits for its deletion hidden.
    return m_emojiPanel && m_emojiPanel->isVisible();
}

void MomentCommentBar::setShowingEmoji(bool showing)
{
    if (showing == showingEmoji())
        return;
    // The check above leaves this branch only when a panel is visible, so the pointer is not null
    // here.
    if (!showing) {
        m_emojiPanel->close();
        return;
    }
    auto* picker = EmojiPicker::inPopup(m_emojiLists, this);
    // The popup window around the picker is what gets tracked, moved and shown, not the picker
    // itself.
    QWidget* panel = picker->window();
    connect(picker, &EmojiPicker::selected, this, &MomentCommentBar::insertEmoji);
    m_emojiPanel = panel;
    panel->move(momentPopupPosition(panel->size(), QRect(m_emoji->mapToGlobal(QPoint(0, 0)), m_emoji->size()),
                                    m_emoji->screen(), 6));
    panel->show();
}

// Safe to repeat: it reads the members and overwrites what the widgets had. A new piece of state
// needs a setter that stores it and calls this.
void MomentCommentBar::refresh()
{
    const Appearance appearance = DesignTokens::appearanceOf(this);
    const QColor secondary = DesignTokens::secondaryLabel().resolve(appearance);

    // Presence decides, not content: an empty message still shows the line, just as heightFor()
    // counts it.
    m_error->setVisible(bool(m_errorMessage));
    m_error->setText(m_errorMessage.value_or(QString()));
    QPalette errorPalette = m_error->palette();
    errorPalette.setColor(QPalette::WindowText, DesignTokens::danger().resolve(appearance));
    m_error->setPalette(errorPalette);

    // The untrimmed draft: a single space already hides the placeholder.
    m_placeholder->setText(placeholder());
    m_placeholder->adjustSize();
    m_placeholder->setVisible(m_text.isEmpty());
    // Where the first character goes.
    m_placeholder->move(m_editor->viewport()->pos());
    QColor tertiary = secondary;
    tertiary.setAlphaF(0.55f);
    QPalette placeholderPalette = m_placeholder->palette();
    placeholderPalette.setColor(QPalette::WindowText, tertiary);
    m_placeholder->setPalette(placeholderPalette);
    // The placeholder label disappears with the first character, while this name keeps telling
    // assistive tools what the field is for.
    m_editor->setAccessibleName(placeholder());

    m_editor->setEnabled(!m_sending);
    m_emoji->setEnabled(!m_sending);

    const bool isBlocked = blocked();
    m_send->setText(m_sending ? tr("发送中…") : tr("发送"));
    m_send->setEnabled(!isBlocked);
    // The colours are written with their alpha, so a translucent one stays translucent in the
    // style sheet.
    const QColor fill = (isBlocked ? DesignTokens::mediaPlaceholder() : DesignTokens::brandGreen()).resolve(appearance);
    const QColor label = isBlocked ? secondary : QColor(Qt::white);
    m_send->setStyleSheet(QStringLiteral("QPushButton { border: none; border-radius: 5px; padding: 0 12px;"
                                         " background: %1; color: %2; }")
                              .arg(fill.name(QColor::HexArgb), label.name(QColor::HexArgb)));
    // The error line may have come or gone, so the parent layout has to ask for the size again.
    updateGeometry();
}

// refresh() sets palettes on child widgets only, so it does not trigger this handler again.
void MomentCommentBar::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        refresh();
}

bool MomentCommentBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_box && event->type() == QEvent::Paint) {
        QPainter painter(m_box);
        painter.setRenderHint(QPainter::Antialiasing);
        const Appearance appearance = DesignTokens::appearanceOf(this);
        // Half a pixel inwards, the 1 pixel pen covers whole pixels: in a box 100 high the edge
        // runs from 0.5 to 99.5 and the stroke from 0 to 100.
        const QRectF edge = QRectF(m_box->rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(DesignTokens::brandGreen().resolve(appearance), 1));
        painter.setBrush(DesignTokens::paneBackground().resolve(appearance));
        painter.drawRoundedRect(edge, 6, 6);
        // Ends the box's own painting; its children receive their own paint events and still draw
        // on top.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace tessarin
