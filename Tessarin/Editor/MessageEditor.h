#pragma once

#include "Tessarin/Editor/EditorInsertion.h"
#include "Tessarin/Platform/Speech/SystemDictation.h"
#include "Tessarin/Preferences/AppPreferenceValues.h"

#include <QBasicTimer>
#include <QList>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <optional>

namespace tessarin {

class PastedImageWriter;

// The multi-line field in which a message is written. It decides which keys send, break the
// line or drive the mention picker, offers pasted and dropped files to its host before it
// treats them as text, keeps the focus in step with the host's flag and toggles dictation.
// Input-method composition (preedit) holds back every write and key rule until it ends.
class MessageEditor : public QPlainTextEdit {
    Q_OBJECT
public:
    // Starting and stopping the desktop's dictation; each answers whether it happened.
    struct Dictation {
        std::function<bool()> start = [] { return SystemDictation::start(); };
        std::function<bool()> stop = [] { return SystemDictation::stop(); };
    };

    explicit MessageEditor(QWidget* parent = nullptr);

    // An outside change of the draft; held back while the input method composes.
    void setText(const QString& text);
    // The draft: a very long paragraph is kept as several blocks, which it does not show.
    QString text() const;
    // True asks for the keyboard focus on the next turn (only while editable); false never
    // takes it away.
    void setFocused(bool focused);
    void setEditable(bool editable);
    void setSendKey(MessageSendKey key) { m_sendKey = key; }
    MessageSendKey sendKey() const { return m_sendKey; }
    void setMentionPickerVisible(bool visible) { m_mentionPickerVisible = visible; }
    void setTextScale(double scale);
    // Applied once per id, on the next turn, replacing the selection.
    void setInsertion(const std::optional<EditorInsertion>& insertion);
    // Every new id toggles dictation once, on the next turn.
    void setDictationRequest(const std::optional<QUuid>& request);
    void setDictation(Dictation dictation) { m_dictation = std::move(dictation); }
    bool isDictating() const { return m_dictating; }
    // Files pasted or dropped; true when the host took them. A picture is offered once it has
    // been made a file on a worker thread; without a handler it is pasted as the text it carries.
    void setOnReceiveFiles(std::function<bool(const QList<QUrl>&)> handler) { m_onReceiveFiles = std::move(handler); }
    // Backspace in an empty editor; true when the host consumed the key.
    void setOnBackspaceAtStart(std::function<bool()> handler) { m_onBackspaceAtStart = std::move(handler); }
    // Where pasted images become files (a private scratch folder).
    void setPasteRoot(const QString& root) { m_pasteRoot = root; }
    // Pasted pictures still being made files; a page that replaces this one takes them over.
    PastedImageWriter& pastedImages() const { return *m_pastedImages; }
    // Takes over the pictures a replaced page was making; each comes as if pasted here, at the caret.
    void adoptPastedImages(PastedImageWriter& from);
    bool hasMarkedText() const { return m_hasPreedit; }

signals:
    // The draft after every committed edit.
    void textEdited(const QString& text);
    void inputActivity(bool hasText);
    void sendRequested();
    void mentionMove(int step);
    void mentionSelect();
    void mentionDismiss();
    // Written back on the next turn after the editor gained or lost the focus.
    void focusedChanged(bool focused);
    void dictationUnavailable();
    // Files or pictures are dragged over the editor, or no longer are: the page highlights its
    // drop area for them as it does over the rest of the page.
    void attachmentDragHovering(bool hovering);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    QMimeData* createMimeDataFromSelection() const override;
    void insertFromMimeData(const QMimeData* source) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    // The caret is drawn here, in the accent colour, with its own blink.
    void restartCaret();

    void commitEdit();
    void applyText(const QString& text);
    void focusChanged(bool focused);
    void toggleDictation();
    void insertLineBreak();
    // The draft's text between two places of the document.
    QString plainText(int from, int to) const;
    // Plain text in at the cursor, replacing its selection, in one undo step; line breaks
    // become paragraphs and long paragraphs continuing blocks.
    void insertDraftText(QTextCursor& cursor, const QString& text);
    void splitLongBlocks(int from, int to);
    // Backspace or Delete next to a break between continuing blocks acts on the character
    // beyond it, as if the break were not there.
    void stepOverContinuation(bool forward);
    void receivePastedImage(const std::optional<QUrl>& file, QTextCursor at, const QString& text);

    MessageSendKey m_sendKey = MessageSendKey::returnKey;
    bool m_mentionPickerVisible = false;
    bool m_hasPreedit = false;
    bool m_applying = false;
    bool m_splitting = false;
    int m_changedFrom = -1;
    int m_changedTo = -1;
    bool m_wantsFocus = false;
    bool m_dictating = false;
    QString m_committed;
    std::optional<QString> m_pendingText;
    std::optional<QUuid> m_lastInsertionID;
    std::optional<QUuid> m_lastDictationRequest;
    double m_textScale = 1.0;
    Dictation m_dictation;
    std::function<bool(const QList<QUrl>&)> m_onReceiveFiles;
    std::function<bool()> m_onBackspaceAtStart = [] { return false; };
    QString m_pasteRoot;
    PastedImageWriter* m_pastedImages;
    // The drag over the editor and whether it can be dropped, decided when it entered.
    QPointer<const QMimeData> m_drag;
    bool m_dragInsertable = false;
    QBasicTimer m_caretBlink;
    bool m_caretOn = true;
};

} // namespace tessarin
