#pragma once

// Stand-in for the composer's message editor: a plain text edit with the send-key map, the
// mention-picker keys and Backspace at the start. The composer pieces replace this file.

#include "Tessarin/App/AppPreferenceValues.h"

#include <QList>
#include <QPlainTextEdit>
#include <QUrl>

#include <functional>

namespace tessarin {

class MessageEditor : public QPlainTextEdit {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> onSend;
        std::function<void(int)> onMentionMove;
        std::function<void()> onMentionSelect;
        std::function<void()> onMentionDismiss;
        std::function<void(bool)> onInputActivity;
        std::function<bool(QList<QUrl>)> onReceiveFiles;
        std::function<bool()> onBackspaceAtStart;
        std::function<void(QString)> onTextEdited;
        std::function<void(bool)> onFocusChanged;
    };

    explicit MessageEditor(QWidget* parent = nullptr);

    void setActions(Actions actions) { m_actions = std::move(actions); }
    void setSendKey(MessageSendKey key) { m_sendKey = key; }
    void setMentionPickerVisible(bool visible) { m_mentionPickerVisible = visible; }
    // Replaces the text without reporting an edit.
    void setDraftText(const QString& text);

    static constexpr const char* privateDragType = "com.vemlo.tessarin.attachment-drag";

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    Actions m_actions;
    MessageSendKey m_sendKey = MessageSendKey::returnKey;
    bool m_mentionPickerVisible = false;
    bool m_settingText = false;
};

} // namespace tessarin
