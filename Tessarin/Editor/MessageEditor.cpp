#include "Tessarin/Editor/MessageEditor.h"

#include "Tessarin/Attachments/ComposerPasteboardIntake.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/Typography.h"
#include "Tessarin/Editor/ComposerPaste.h"
#include "Tessarin/Editor/PastedImageWriter.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QMimeData>
#include <QPainter>
#include <QStyleHints>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <QTimerEvent>

#include <utility>

namespace tessarin {

namespace {

Q_LOGGING_CATEGORY(dictationLog, "com.vemlo.tessarin.dictation")

const char* word(bool value) { return value ? "true" : "false"; }

bool isPasteableImage(const QMimeData* source)
{
    return source->hasFormat(QStringLiteral("image/png")) || source->hasFormat(QStringLiteral("image/tiff")) ||
           source->hasImage();
}

// What the page's drop takes: local files (not folders) or PNG/TIFF pictures. `insertable` is
// the editor's answer for the drag, which already tells files from folders.
bool carriesAttachments(const QMimeData* source, bool insertable)
{
    if (ComposerPasteboardIntake::hasLocalURLs(source))
        return insertable;
    return source->hasFormat(QStringLiteral("image/png")) || source->hasFormat(QStringLiteral("image/tiff"));
}

// Qt lays a paragraph out as one piece on every change to it: a megabyte pasted as one
// paragraph took half a second per key. A paragraph longer than this is kept as several blocks
// that the text does not see, each marked as continuing the one before.
constexpr int longestBlock = 8192;
constexpr int continuesProperty = QTextFormat::UserProperty + 1;

bool continuesParagraph(const QTextBlock& block)
{
    return block.isValid() && block.position() > 0 && block.blockFormat().boolProperty(continuesProperty);
}

QTextBlockFormat withContinuation(QTextBlockFormat format, bool continues)
{
    if (continues)
        format.setProperty(continuesProperty, true);
    else
        format.clearProperty(continuesProperty);
    return format;
}

// Where a stretch longer than longestBlock is cut: after the last space of its final 256
// units, else at a grapheme boundary, so that no character is split.
qsizetype cutPosition(QStringView text)
{
    for (qsizetype at = longestBlock; at > longestBlock - 256; --at) {
        if (text[at - 1].isSpace())
            return at;
    }
    constexpr qsizetype window = 32;
    const QString around = text.mid(longestBlock - window, 2 * window).toString();
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, around);
    graphemes.setPosition(window);
    if (!graphemes.isAtBoundary())
        graphemes.toPreviousBoundary();
    if (graphemes.position() > 0)
        return longestBlock - window + graphemes.position();
    return text[longestBlock - 1].isHighSurrogate() ? longestBlock - 1 : longestBlock;
}

// What Qt's own plain-text insertion takes for a paragraph break.
bool isParagraphBreak(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator || c == QChar(0xfdd0) || c == QChar(0xfdd1);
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
    colours.setColor(QPalette::Base, Qt::transparent);
    setPalette(colours);
    setFont(Typography::systemFont(15));
    setAccessibleName(tr("消息输入框"));
    // Qt draws its caret inverted over the text; ours is drawn in the accent colour instead.
    setCursorWidth(0);
    connect(document(), &QTextDocument::contentsChange, this, [this](int from, int, int added) {
        if (m_splitting)
            return;
        m_changedFrom = m_changedFrom < 0 ? from : std::min(m_changedFrom, from);
        m_changedTo = std::max(m_changedTo, from + added);
    });
    connect(this, &QPlainTextEdit::textChanged, this, &MessageEditor::commitEdit);
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, &MessageEditor::restartCaret);
}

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

void MessageEditor::setText(const QString& text)
{
    if (this->text() == text) {
        m_pendingText.reset();
        return;
    }
    if (m_hasPreedit) {
        m_pendingText = text;
        return;
    }
    applyText(text);
}

void MessageEditor::applyText(const QString& text)
{
    m_pendingText.reset();
    const int location = textCursor().position();
    m_applying = true;
    QTextCursor cursor(document());
    cursor.select(QTextCursor::Document);
    insertDraftText(cursor, text);
    m_applying = false;
    m_committed = text;
    QTextCursor caret(document());
    caret.setPosition(std::min(location, int(text.size())));
    setTextCursor(caret);
}

QString MessageEditor::text() const
{
    return plainText(0, document()->characterCount() - 1);
}

QString MessageEditor::plainText(int from, int to) const
{
    const QString all = toPlainText();
    QString text;
    text.reserve(to - from);
    int copied = from;
    for (QTextBlock block = document()->findBlock(from); block.isValid() && block.position() <= to;
         block = block.next()) {
        const int separator = block.position() - 1;
        if (continuesParagraph(block) && separator >= from && separator < to) {
            text += QStringView(all).mid(copied, separator - copied);
            copied = separator + 1;
        }
    }
    text += QStringView(all).mid(copied, to - copied);
    return text;
}

void MessageEditor::insertDraftText(QTextCursor& cursor, const QString& text)
{
    cursor.beginEditBlock();
    const int start = cursor.selectionStart();
    cursor.removeSelectedText();
    const QTextBlockFormat paragraph = withContinuation(cursor.blockFormat(), false);
    const QTextBlockFormat continuation = withContinuation(paragraph, true);
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !isParagraphBreak(text[i]))
            continue;
        QStringView line = QStringView(text).mid(lineStart, i - lineStart);
        while (line.size() > longestBlock) {
            const qsizetype cut = cutPosition(line);
            cursor.insertText(line.left(cut).toString());
            cursor.insertBlock(continuation);
            line = line.mid(cut);
        }
        cursor.insertText(line.toString());
        if (i < text.size()) {
            if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            cursor.insertBlock(paragraph);
        }
        lineStart = i + 1;
    }
    splitLongBlocks(start, cursor.position());
    cursor.endEditBlock();
}

void MessageEditor::splitLongBlocks(int from, int to)
{
    const bool wasSplitting = std::exchange(m_splitting, true);
    QTextCursor cursor(document());
    bool editing = false;
    QTextBlock block = document()->findBlock(std::clamp(from, 0, document()->characterCount() - 1));
    while (block.isValid() && block.position() <= to) {
        if (block.length() - 1 <= longestBlock) {
            block = block.next();
            continue;
        }
        if (!editing) {
            // The cut belongs to the edit that made the block long: one undo step takes both.
            cursor.joinPreviousEditBlock();
            editing = true;
        }
        cursor.setPosition(block.position() + int(cutPosition(block.text())));
        cursor.insertBlock(withContinuation(block.blockFormat(), true));
        ++to;
        block = cursor.block();
    }
    if (editing)
        cursor.endEditBlock();
    m_splitting = wasSplitting;
}

void MessageEditor::stepOverContinuation(bool forward)
{
    QTextCursor cursor = textCursor();
    if (cursor.hasSelection())
        return;
    if (forward ? cursor.atBlockEnd() && continuesParagraph(cursor.block().next())
                : cursor.atBlockStart() && continuesParagraph(cursor.block())) {
        cursor.movePosition(forward ? QTextCursor::NextCharacter : QTextCursor::PreviousCharacter);
        setTextCursor(cursor);
    }
}

QMimeData* MessageEditor::createMimeDataFromSelection() const
{
    const QTextCursor selection = textCursor();
    const QString text = plainText(selection.selectionStart(), selection.selectionEnd());
    if (text.size() == selection.selectionEnd() - selection.selectionStart())
        return QPlainTextEdit::createMimeDataFromSelection();
    auto* data = new QMimeData;
    data->setText(text);
    return data;
}

void MessageEditor::commitEdit()
{
    const int changedFrom = std::exchange(m_changedFrom, -1);
    const int changedTo = std::exchange(m_changedTo, -1);
    if (m_applying || m_hasPreedit || m_splitting)
        return;
    if (changedFrom >= 0)
        splitLongBlocks(changedFrom, changedTo);
    const QString text = this->text();
    if (text == m_committed)
        return;
    m_committed = text;
    emit textEdited(text);
    emit inputActivity(!text.isEmpty());
}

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

void MessageEditor::setInsertion(const std::optional<EditorInsertion>& insertion)
{
    if (!insertion || insertion->id == m_lastInsertionID)
        return;
    m_lastInsertionID = insertion->id;
    QTimer::singleShot(0, this, [this, text = insertion->text] {
        QTextCursor cursor = textCursor();
        insertDraftText(cursor, text);
    });
}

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
    QTextCursor cursor = textCursor();
    insertDraftText(cursor, QStringLiteral("\n"));
}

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
        if (document()->isEmpty() && textCursor().selectionStart() == 0 && m_onBackspaceAtStart())
            return;
        stepOverContinuation(false);
        break;
    case Qt::Key_Delete:
        stepOverContinuation(true);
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
    m_hasPreedit = !event->preeditString().isEmpty();
    const QString commit = event->commitString();
    if (!isReadOnly() && std::any_of(commit.begin(), commit.end(), isParagraphBreak)) {
        // Qt would give each committed line the format of the block it breaks, and past a cut
        // that block continues the one before: the line break would be lost from the draft. The
        // commit goes in as pasted text does; the rest of the event (its preedit) as it came.
        QInputMethodEvent endComposition; // the preedit shown so far goes from its block
        QPlainTextEdit::inputMethodEvent(&endComposition);
        QTextCursor cursor = textCursor();
        cursor.beginEditBlock();
        cursor.removeSelectedText();
        if (event->replacementStart() != 0 || event->replacementLength() > 0) {
            const int last = document()->characterCount() - 1;
            const int from = std::clamp(cursor.position() + event->replacementStart(), 0, last);
            cursor.setPosition(from);
            cursor.setPosition(std::clamp(from + event->replacementLength(), 0, last), QTextCursor::KeepAnchor);
        }
        insertDraftText(cursor, commit);
        cursor.endEditBlock();
        setTextCursor(cursor);
        QInputMethodEvent rest(event->preeditString(), event->attributes());
        QPlainTextEdit::inputMethodEvent(&rest);
    } else {
        QPlainTextEdit::inputMethodEvent(event);
    }
    if (m_hasPreedit)
        return;
    commitEdit();
    // Taken out first: applying clears the held text, which must not be what it reads from.
    if (std::optional<QString> pending = std::exchange(m_pendingText, std::nullopt))
        applyText(*pending);
}

bool MessageEditor::canInsertFromMimeData(const QMimeData* source) const
{
    // Asked again on every move of a drag: the answer its entry found is kept, as telling files
    // from folders looks at each of them on disk.
    if (m_drag && source == m_drag)
        return m_dragInsertable;
    if (source->hasFormat(QLatin1String(ComposerPasteboardIntake::attachmentDragType)))
        return false;
    // Folders alone: nothing that can be sent, as on the rest of the page.
    if (ComposerPasteboardIntake::hasLocalURLs(source) && ComposerPasteboardIntake::fileURLs(source).isEmpty())
        return false;
    return source->hasUrls() || isPasteableImage(source) || QPlainTextEdit::canInsertFromMimeData(source);
}

void MessageEditor::insertFromMimeData(const QMimeData* source)
{
    // What is not taken as a drop is not pasted either: copied folders do not become their
    // addresses in the text.
    if (!source || !canInsertFromMimeData(source))
        return;
    if (m_onReceiveFiles) {
        const QList<QUrl> files = ComposerPasteboardIntake::fileURLs(source);
        if (!files.isEmpty() && m_onReceiveFiles(files))
            return;
        // A picture that comes with local files or folders is a picture of them.
        if (files.isEmpty() && !ComposerPasteboardIntake::hasLocalURLs(source)) {
            if (auto image = ComposerPaste::takeImageData(source)) {
                // Converting a large picture takes a second: the window goes on meanwhile. The
                // text it may carry goes where the caret was if the picture is not taken.
                m_pastedImages->write(
                    std::move(*image), m_pasteRoot,
                    [this, at = textCursor()](const std::optional<QUrl>& file, const QString& text) {
                        receivePastedImage(file, at, text);
                    },
                    source->hasText() ? source->text() : QString());
                return;
            }
        }
    }
    if (source->hasText() && !isReadOnly()) {
        QTextCursor cursor = textCursor();
        insertDraftText(cursor, source->text());
        setTextCursor(cursor);
        ensureCursorVisible();
    }
}

void MessageEditor::adoptPastedImages(PastedImageWriter& from)
{
    m_pastedImages->adopt(from, [this](const std::optional<QUrl>& file, const QString& text) {
        receivePastedImage(file, textCursor(), text);
    });
}

void MessageEditor::receivePastedImage(const std::optional<QUrl>& file, QTextCursor at, const QString& text)
{
    if (file && m_onReceiveFiles && m_onReceiveFiles({*file}))
        return;
    // Refused: a pasted image's scratch file is not kept.
    if (file)
        ComposerPaste::removePastedFile(*file, m_pasteRoot);
    if (!text.isEmpty() && !isReadOnly())
        insertDraftText(at, text);
}

void MessageEditor::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasFormat(QLatin1String(ComposerPasteboardIntake::attachmentDragType))) {
        event->ignore();
        return;
    }
    m_drag = nullptr;
    m_dragInsertable = canInsertFromMimeData(event->mimeData());
    m_drag = event->mimeData();
    if (carriesAttachments(event->mimeData(), m_dragInsertable))
        emit attachmentDragHovering(true);
    QPlainTextEdit::dragEnterEvent(event);
}

void MessageEditor::dragLeaveEvent(QDragLeaveEvent* event)
{
    m_drag = nullptr;
    emit attachmentDragHovering(false);
    QPlainTextEdit::dragLeaveEvent(event);
}

void MessageEditor::dropEvent(QDropEvent* event)
{
    emit attachmentDragHovering(false);
    QPlainTextEdit::dropEvent(event);
    m_drag = nullptr;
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
