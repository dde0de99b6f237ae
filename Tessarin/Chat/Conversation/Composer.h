#pragma once

#include "Tessarin/Chat/Composer/ComposerAttachmentDraft.h"

#include <QMap>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tessarin {

class AppPreferences;
class ChatViewport;
class ComposerAttachmentStrip;
class EmojiListStore;
class MessageEditor;
class VoiceMessageControls;
struct SectionActivity;

// The message input area at the foot of the conversation page: upload rows, the waiting
// attachments, the editor, and the tool row ending in the send button (or the recording strip).
// It only edits; every action goes back to the page.
class Composer : public QWidget {
    Q_OBJECT
public:
    // The page's actions. An empty action hides the control that would run it.
    struct Actions {
        std::function<void()> onSend;
        std::function<void(QString)> onTextChanged;
        std::function<void(bool)> onFocusChanged;
        std::function<void()> onPickFile;
        std::function<void()> onScreenshot;
        std::function<void()> onHiddenScreenshot;
        std::function<void()> onScreenshotSettings;
        std::function<bool(QList<QUrl>)> onReceiveFiles;
        std::function<void(ComposerAttachmentDraft)> onAttachmentsChanged;
        std::function<void()> onPasteFiles;
        std::function<void(QList<QUrl>)> onFilesCopied;
        std::function<void()> onStartRecording;
        std::function<void()> onSendRecording;
        std::function<void()> onCancelRecording;
        std::function<void(int)> onMentionMove;
        std::function<void()> onMentionSelect;
        std::function<void()> onMentionDismiss;
        std::function<void(bool)> onInputActivity;
    };

    static constexpr double minimumEditorHeight = 34.0;

    Composer(ChatViewport* viewport, AppPreferences* preferences, const SectionActivity* activity,
             QWidget* parent = nullptr);
    ~Composer() override;

    void setActions(Actions actions);
    // The page's state, handed in on every change.
    void setText(const QString& text);
    void setFocused(bool focused);
    void setAttachments(const ComposerAttachmentDraft& attachments);
    void setUploads(const QMap<QString, double>& uploads);
    void setVoiceState(bool voiceMode, bool isStarting, const QString& label, double level);
    void setMentionPickerVisible(bool visible);

    QString text() const { return m_text; }
    const ComposerAttachmentDraft& attachments() const { return m_attachments; }
    bool voiceMode() const { return m_voiceMode; }
    bool sendDisabled() const;
    void send();
    void requestDictation();
    // The emoji button: opens the emoji panel above it, or closes it.
    void toggleEmojiPanel();
    // A chosen emoji goes in at the caret; the panel closes and the editor keeps the focus.
    void insertEmoji(const QString& symbol);
    QWidget* emojiPopover() const { return m_emojiPopover; }
    void handleDictationShortcut();
    bool removeAttachmentsOnBackspace();

    // Editor height and the resize handle.
    void applyPreferredHeight(double height);
    void updateResizeCursor(bool hovering);
    void releaseResizeCursor();
    void dragChanged(double translation);
    void dragEnded();
    bool cursorPushed() const { return m_cursorPushed; }
    std::optional<double> draggingHeight() const { return m_draggingHeight; }
    double shownEditorHeight() const;

    // "加密中" at 0 or less, else the whole percentage ("37%" for 0.375).
    static QString uploadStatusText(double progress);
    // "Return 发送，Shift+Return 换行" or "Ctrl+Return 发送，Return 换行".
    static QString sendToolTip(bool commandReturn);

    MessageEditor* editor() const { return m_editor; }
    QPushButton* sendButton() const { return m_sendButton; }
    QWidget* uploadList() const { return m_uploadList; }
    QStringList uploadRowTexts() const;
    ComposerAttachmentStrip* attachmentStrip() const { return m_strip; }
    QWidget* toolRow() const { return m_toolRow; }
    QWidget* recordingStrip() const { return m_recordingStrip; }
    VoiceMessageControls* voiceControls() const { return m_voiceControls; }
    QWidget* resizeHandle() const { return m_resizeHandle; }
    bool dictationUnavailableShown() const { return m_dictationUnavailable; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void connectEditor();
    void showDictationUnavailable();
    void rebuildToolRow();
    void refreshSendButton();
    void refreshEditorHeight();
    bool commandReturn() const;

    QPointer<ChatViewport> m_viewport;
    QPointer<AppPreferences> m_preferences;
    const SectionActivity* m_activity;
    Actions m_actions;
    QString m_text;
    bool m_focused = false;
    ComposerAttachmentDraft m_attachments;
    QMap<QString, double> m_uploads;
    bool m_voiceMode = false;
    bool m_mentionPickerVisible = false;
    bool m_dictationUnavailable = false;
    std::optional<double> m_dragBaseHeight;
    std::optional<double> m_draggingHeight;
    bool m_cursorPushed = false;

    QWidget* m_uploadList;
    QVBoxLayout* m_uploadRows;
    ComposerAttachmentStrip* m_strip;
    QWidget* m_stripDivider;
    MessageEditor* m_editor;
    QWidget* m_toolRow;
    QPushButton* m_sendButton = nullptr;
    QWidget* m_recordingStrip;
    VoiceMessageControls* m_voiceControls;
    QWidget* m_resizeHandle;
    EmojiListStore* m_emojiLists;
    QWidget* m_emojiPopover = nullptr;
    QWidget* m_emojiButton = nullptr;
};

} // namespace tessarin
