/*
 * A plain text editor that reports edits, keys, drops and focus to its owner and takes text, focus
 * and insertions from it. User edits pass through commitEdit, which compares them with the last
 * known text; text set from outside goes through applyText, which mutes that report so the two
 * sides do not echo each other. While an input method is composing, reports and outside text both
 * wait until the composition ends. Pasted files and pictures are offered to a callback first, and
 * text is the fallback. Work that changes focus or inserts requested text is put off to the next
 * turn of the event loop.
 */
#include "Tessarin/Chat/Composer/MessageEditor.h"

#include "Tessarin/Chat/Composer/ComposerPasteboardIntake.h"
#include "Tessarin/Chat/Composer/PastedImageWriter.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/Typography.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QMimeData>
#include <QPainter>
#include <QStyleHints>
#include <QTextBlock>
#include <QTimer>
#include <QTimerEvent>

namespace tessarin {

namespace {

Q_LOGGING_CATEGORY(dictationLog, "com.vemlo.tessarin.dictation")

const char* word(bool value) { return value ? "true" : "false"; }

bool isPasteableImage(const QMimeData* source)
{
    return source->hasFormat(QStringLiteral("image/png")) || source->hasFormat(QStringLiteral("image/tiff")) ||
           source->hasImage();
}

// What the page's drop takes: local files or PNG/TIFF pictures.
bool carriesAttachments(const QMimeData* source)
{
    // Qt's own image form is not counted here, although isPasteableImage accepts it for a paste.
    if (source->hasFormat(QStringLiteral("image/png")) || source->hasFormat(QStringLiteral("image/tiff")))
        return true;
    const QList<QUrl> urls = source->urls();
    return std::any_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); });
}

} // namespace

MessageEditor::MessageEditor(QWidget* parent)
    : QPlainTextEdit(parent)
    , m_pasteRoot(ComposerPaste::defaultRoot())
    , m_pastedImages(new PastedImageWriter(this))
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setUndoRedoEnabled(true);
    setTabChangesFocus(false);
    document()->setDocumentMargin(0);
    setViewportMargins(12, 4, 12, 4);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    QPalette colours = palette();
    // The base colour is made transparent along with the unfilled backgrounds, so whatever lies
    // behind the editor shows through.
    colours.setColor(QPalette::Base, Qt::transparent);
    setPalette(colours);
    setFont(Typography::systemFont(15));
    setAccessibleName(tr("消息输入框"));
    // Qt draws its caret inverted over the text; ours is drawn in the accent colour instead.
    setCursorWidth(0);
    connect(this, &QPlainTextEdit::textChanged, this, &MessageEditor::commitEdit);
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, &MessageEditor::restartCaret);
}

// Moving the caret or changing focus starts again with the caret on, so it stays visible while the
// user types. The flash time covers a full cycle: 1000 ms gives 500 on and 500 off. Zero or less
// means a steady caret without a timer.
void MessageEditor::restartCaret()
{
    m_caretOn = true;
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    if (hasFocus() && flash > 0)
        m_caretBlink.start(flash / 2, this);
    else
        m_caretBlink.stop();
    viewport()->update();
}

void MessageEditor::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_caretBlink.timerId())
        return QPlainTextEdit::timerEvent(event);
    m_caretOn = !m_caretOn;
    // The cursor width is zero, so the rectangle is widened by a pixel on each side to cover the
    // column that paintEvent fills.
    viewport()->update(cursorRect().adjusted(-1, 0, 1, 0));
}

void MessageEditor::paintEvent(QPaintEvent* event)
{
    QPlainTextEdit::paintEvent(event);
    if (!hasFocus() || !m_caretOn || isReadOnly() || !isEnabled())
        return;
    const QRect caret = cursorRect();
    QPainter painter(viewport());
    painter.fillRect(QRect(caret.left(), caret.top(), 1, caret.height()), DesignTokens::brandGreen().in(this));
}

// Text equal to what is shown also drops a waiting text, because the newer call has settled the
// matter. During a composition the text is kept for inputMethodEvent, and a later call replaces
// it.
void MessageEditor::setText(const QString& text)
{
    if (toPlainText() == text) {
        m_pendingText.reset();
        return;
    }
    if (m_hasPreedit) {
        m_pendingText = text;
        return;
    }
    applyText(text);
}

// Replacing the text through a cursor keeps the undo history, which setPlainText would clear. The
// caret returns to its old position, cut to the new length: from 8 in a text of 5 characters it
// goes to 5.
void MessageEditor::applyText(const QString& text)
{
    m_pendingText.reset();
    const int location = textCursor().position();
    m_applying = true;
    QTextCursor cursor(document());
    cursor.select(QTextCursor::Document);
    cursor.insertText(text);
    m_applying = false;
    // Recorded as already known, so the next commitEdit compares against it and does not report it
    // as the user's edit.
    m_committed = text;
    QTextCursor caret(document());
    caret.setPosition(std::min(location, int(text.size())));
    setTextCursor(caret);
}

// textChanged can fire without a change in the plain text, so the comparison with m_committed
// decides whether there is something to report.
void MessageEditor::commitEdit()
{
    if (m_applying || m_hasPreedit)
        return;
    const QString text = toPlainText();
    if (text == m_committed)
        return;
    m_committed = text;
    emit textEdited(text);
    emit inputActivity(!text.isEmpty());
}

// False withdraws a request that is still waiting, but does not take the focus away from the
// editor. The wish is read again when the timer fires, so the last call wins.
void MessageEditor::setFocused(bool focused)
{
    m_wantsFocus = focused;
    if (!focused || isReadOnly() || hasFocus())
        return;
    QTimer::singleShot(0, this, [this] {
        if (m_wantsFocus && window())
            setFocus(Qt::OtherFocusReason);
    });
}

void MessageEditor::setEditable(bool editable)
{
    setReadOnly(!editable);
}

void MessageEditor::setTextScale(double scale)
{
    if (scale == m_textScale)
        return;
    m_textScale = scale;
    setFont(Typography::systemFont(15 * scale));
}

// The id makes an insertion happen once, however often the same value is passed in. The text is
// copied into the timer's closure, and it replaces the selection present when the timer fires.
void MessageEditor::setInsertion(const std::optional<EditorInsertion>& insertion)
{
    if (!insertion || insertion->id == m_lastInsertionID)
        return;
    m_lastInsertionID = insertion->id;
    QTimer::singleShot(0, this, [this, text = insertion->text] { textCursor().insertText(text); });
}

// As with insertions, a request id counts once; each new id toggles dictation on or off.
void MessageEditor::setDictationRequest(const std::optional<QUuid>& request)
{
    if (!request || request == m_lastDictationRequest)
        return;
    m_lastDictationRequest = request;
    QTimer::singleShot(0, this, &MessageEditor::toggleDictation);
}

void MessageEditor::toggleDictation()
{
    if (!window() || !isVisible())
        return;
    qCInfo(dictationLog, "点麦克风 dictating=%s firstResponderIsEditor=%s", word(m_dictating), word(hasFocus()));
    if (m_dictating) {
        // Cleared before the focus is given up, so focusChanged does not treat that loss as the
        // end of a running dictation.
        m_dictating = false;
        if (!m_dictation.stop()) {
            // Giving the focus up and taking it back ends a dictation the desktop still runs.
            clearFocus();
            QTimer::singleShot(0, this, [this] { setFocus(Qt::OtherFocusReason); });
        }
        return;
    }
    setFocus(Qt::OtherFocusReason);
    if (m_dictation.start())
        m_dictating = true;
    else
        emit dictationUnavailable();
}

void MessageEditor::insertLineBreak()
{
    textCursor().insertText(QStringLiteral("\n"));
}

// While composing, keys go to the base class, so Return or the arrows do not send the message or
// move the mention highlight.
void MessageEditor::keyPressEvent(QKeyEvent* event)
{
    if (m_hasPreedit) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // An open picker takes Return whatever the modifiers. After that Shift breaks the line,
        // and with commandReturn as the send key a Return without Control does too; what remains
        // sends.
        if (m_mentionPickerVisible)
            emit mentionSelect();
        else if (modifiers & Qt::ShiftModifier)
            insertLineBreak();
        else if (m_sendKey == MessageSendKey::commandReturn && !(modifiers & Qt::ControlModifier))
            insertLineBreak();
        else {
            emit inputActivity(false);
            emit sendRequested();
        }
        return;
    case Qt::Key_Backspace:
        // The callback is asked only when the editor is empty, and true means it used the key.
        // Otherwise Backspace goes on to the base class.
        if (document()->isEmpty() && textCursor().selectionStart() == 0 && m_onBackspaceAtStart())
            return;
        break;
    case Qt::Key_Escape:
        if (m_mentionPickerVisible) {
            emit mentionDismiss();
            return;
        }
        break;
    case Qt::Key_Down:
    case Qt::Key_Up:
        if (m_mentionPickerVisible) {
            emit mentionMove(event->key() == Qt::Key_Down ? 1 : -1);
            return;
        }
        break;
    default:
        break;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void MessageEditor::inputMethodEvent(QInputMethodEvent* event)
{
    // Set before the base class handles the event, because the textChanged it causes runs
    // commitEdit, which reads this flag.
    m_hasPreedit = !event->preeditString().isEmpty();
    QPlainTextEdit::inputMethodEvent(event);
    if (m_hasPreedit)
        return;
    // The composed text is reported first, then a text that waited during the composition replaces
    // it.
    commitEdit();
    if (m_pendingText)
        applyText(*m_pendingText);
}

// Attachments dragged from the composer itself are refused, so they are not inserted as files or
// text.
bool MessageEditor::canInsertFromMimeData(const QMimeData* source) const
{
    if (source->hasFormat(QLatin1String(ComposerPasteboardIntake::attachmentDragType)))
        return false;
    return source->hasUrls() || isPasteableImage(source) || QPlainTextEdit::canInsertFromMimeData(source);
}

void MessageEditor::insertFromMimeData(const QMimeData* source)
{
    if (m_onReceiveFiles) {
        const QList<QUrl> files = ComposerPasteboardIntake::fileURLs(source);
        // Files the callback refuses fall through to the base class, which inserts the text form
        // if there is one.
        if (!files.isEmpty() && m_onReceiveFiles(files))
            return;
        if (files.isEmpty()) {
            if (auto image = ComposerPaste::takeImageData(source)) {
                // Converting a large picture takes a second: the window goes on meanwhile. The
                // text it may carry goes where the caret was if the picture is not taken.
                const QString text = source->hasText() ? source->text() : QString();
                m_pastedImages->write(std::move(*image), m_pasteRoot,
                                      [this, at = textCursor(), text](const std::optional<QUrl>& file) {
                                          receivePastedImage(file, at, text);
                                      });
                return;
            }
        }
    }
    QPlainTextEdit::insertFromMimeData(source);
}

// An accepted file now belongs to the receiver. An empty file means the conversion failed and
// leads to the text as well, unless the editor became read-only meanwhile.
void MessageEditor::receivePastedImage(const std::optional<QUrl>& file, QTextCursor at, const QString& text)
{
    if (file && m_onReceiveFiles && m_onReceiveFiles({*file}))
        return;
    // Refused: a pasted image's scratch file is not kept.
    if (file)
        ComposerPaste::removePastedFile(*file, m_pasteRoot);
    if (!text.isEmpty() && !isReadOnly())
        at.insertText(text);
}

void MessageEditor::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasFormat(QLatin1String(ComposerPasteboardIntake::attachmentDragType))) {
        // An ignored drag is offered to the parent widgets, so one further up can take it.
        event->ignore();
        return;
    }
    if (carriesAttachments(event->mimeData()))
        emit attachmentDragHovering(true);
    QPlainTextEdit::dragEnterEvent(event);
}

void MessageEditor::dragLeaveEvent(QDragLeaveEvent* event)
{
    emit attachmentDragHovering(false);
    QPlainTextEdit::dragLeaveEvent(event);
}

void MessageEditor::dropEvent(QDropEvent* event)
{
    // A drop is not followed by a leave event, so the hovering state has to be ended here too.
    emit attachmentDragHovering(false);
    QPlainTextEdit::dropEvent(event);
}

void MessageEditor::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->mimeData()->hasFormat(QLatin1String(ComposerPasteboardIntake::attachmentDragType))) {
        event->ignore();
        return;
    }
    QPlainTextEdit::dragMoveEvent(event);
}

void MessageEditor::focusInEvent(QFocusEvent* event)
{
    QPlainTextEdit::focusInEvent(event);
    restartCaret();
    focusChanged(true);
}

void MessageEditor::focusOutEvent(QFocusEvent* event)
{
    QPlainTextEdit::focusOutEvent(event);
    restartCaret();
    focusChanged(false);
}

// Losing the focus ends the dictation state, so the next press of the microphone starts anew. The
// signal is put off so that its receivers run after Qt has finished the focus change.
void MessageEditor::focusChanged(bool focused)
{
    if (m_dictating) {
        qCInfo(dictationLog, "编辑器焦点变化 focused=%s dictating=true", word(focused));
        if (!focused)
            m_dictating = false;
    }
    QTimer::singleShot(0, this, [this, focused] { emit focusedChanged(focused); });
}

} // namespace tessarin
