/*
 * Routes what the user does in a plain text edit to a set of optional callbacks. A key press is
 * offered first to the mention picker while it is visible, then to the send-key map, then to the
 * Backspace hook; whatever none of them takes goes on to QPlainTextEdit. Text set from code passes
 * through setDraftText, which silences the edit callbacks. Pasted or dropped data arrives as files
 * for the callback or as plain text.
 */
#include "Tessarin/Chat/Conversation/StandInMessageEditor.h"

#include "Tessarin/Design/Typography.h"

#include <QKeyEvent>
#include <QMimeData>

namespace tessarin {

MessageEditor::MessageEditor(QWidget* parent) : QPlainTextEdit(parent)
{
    setFrameShape(QFrame::NoFrame);
    setFont(Typography::font(Typography::Style::body));
    setTabChangesFocus(true);
    viewport()->setAutoFillBackground(false);
    setAccessibleName(tr("输入消息"));
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (m_settingText)
            return;
        if (m_actions.onTextEdited)
            m_actions.onTextEdited(toPlainText());
        if (m_actions.onInputActivity)
            m_actions.onInputActivity(!toPlainText().isEmpty());
    });
}

// The early return on equal text leaves the cursor and the undo history alone, both of which
// setPlainText would reset. setPlainText emits textChanged before it returns, so the flag has to
// be up around it.
void MessageEditor::setDraftText(const QString& text)
{
    if (text == toPlainText())
        return;
    m_settingText = true;
    setPlainText(text);
    moveCursor(QTextCursor::End);
    m_settingText = false;
}

void MessageEditor::keyPressEvent(QKeyEvent* event)
{
    const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (m_mentionPickerVisible) {
        // Without its callback a picker key is not taken here and goes on as an ordinary key.
        if (isReturn && m_actions.onMentionSelect) {
            m_actions.onMentionSelect();
            return;
        }
        if (event->key() == Qt::Key_Escape && m_actions.onMentionDismiss) {
            m_actions.onMentionDismiss();
            return;
        }
        if ((event->key() == Qt::Key_Down || event->key() == Qt::Key_Up) && m_actions.onMentionMove) {
            m_actions.onMentionMove(event->key() == Qt::Key_Down ? 1 : -1);
            return;
        }
    }
    if (isReturn) {
        // Enter on the number pad carries KeypadModifier; it is masked out so that both keys
        // compare alike below.
        const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
        // With returnKey, Return sends and Shift+Return breaks the line; otherwise Ctrl+Return
        // sends and Return alone breaks the line. Other combinations, such as Ctrl+Shift+Return,
        // reach the base class.
        const bool send = m_sendKey == MessageSendKey::returnKey ? mods == Qt::NoModifier : mods == Qt::ControlModifier;
        if (send) {
            if (m_actions.onSend)
                m_actions.onSend();
            return;
        }
        if (m_sendKey == MessageSendKey::returnKey ? mods == Qt::ShiftModifier : mods == Qt::NoModifier) {
            insertPlainText(QStringLiteral("\n"));
            return;
        }
    }
    // The callback returns true when it used the key; on false the key goes to the base class.
    if (event->key() == Qt::Key_Backspace && toPlainText().isEmpty() && m_actions.onBackspaceAtStart
        && m_actions.onBackspaceAtStart())
        return;
    QPlainTextEdit::keyPressEvent(event);
}

void MessageEditor::focusInEvent(QFocusEvent* event)
{
    QPlainTextEdit::focusInEvent(event);
    if (m_actions.onFocusChanged)
        m_actions.onFocusChanged(true);
}

void MessageEditor::focusOutEvent(QFocusEvent* event)
{
    QPlainTextEdit::focusOutEvent(event);
    if (m_actions.onFocusChanged)
        m_actions.onFocusChanged(false);
}

bool MessageEditor::canInsertFromMimeData(const QMimeData* source) const
{
    if (source->hasFormat(QString::fromLatin1(privateDragType)))
        return false;
    return source->hasUrls() || QPlainTextEdit::canInsertFromMimeData(source);
}

void MessageEditor::insertFromMimeData(const QMimeData* source)
{
    if (source->hasFormat(QString::fromLatin1(privateDragType)))
        return;
    QList<QUrl> files;
    for (const QUrl& url : source->urls()) {
        if (url.isLocalFile())
            files.append(url);
    }
    // Remote URLs are not in the list. With no local file, or when the callback declines by
    // returning false, the data's text is inserted instead.
    if (!files.isEmpty() && m_actions.onReceiveFiles && m_actions.onReceiveFiles(files))
        return;
    insertPlainText(source->text());
}

} // namespace tessarin
