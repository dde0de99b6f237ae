#pragma once

#include "Tessarin/Chat/Bubbles/MessageBubbleInputs.h"
#include "TessarinStorage/ChatStore/Records/MessageRecord.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace tessarin {

class AppModel;
class AppPreferences;
class ConversationServices;
class LocalImageThumbnailLoader;
class MacMessageSelection;
class MessageBubble;
class MessageRowState;
class ProfileAvatarStore;
class VoicePlayback;

// What every message row of one conversation page shares: the model, the selection, the
// located row and the page's actions. Rows watch it instead of being rebuilt.
class ChatRowContext : public QObject {
    Q_OBJECT
public:
    using MessageAction = std::function<void(const MessageRecord&)>;

    ChatRowContext(AppModel* model, ConversationServices* services, MacMessageSelection* selection,
                   QObject* parent = nullptr);

    AppModel* model() const { return m_model; }
    ConversationServices* services() const { return m_services; }
    MacMessageSelection* selection() const { return m_selection; }
    std::optional<MessageID> highlightedRow() const { return m_highlightedRow; }
    void setHighlightedRow(std::optional<MessageID> id);

    MessageAction onQuote;
    MessageAction onDelete;
    MessageAction onRemind;   // empty while reminders are not available
    MessageAction onReadAloud; // empty while reading aloud is not available

    // What the bubbles read from the page's surroundings.
    const AppPreferences* preferences = nullptr;
    LocalImageThumbnailLoader* thumbnails = nullptr;
    ProfileAvatarStore* avatarStore = nullptr;
    double textScale = 1.0;
    bool compactWindow = false;
    // The user is no longer in the group: a failed message offers no retry.
    bool sendRefused = false;
    // The page's voice messages play one at a time.
    const std::shared_ptr<VoicePlayback> voicePlayback;

signals:
    void highlightedRowChanged();

private:
    AppModel* m_model;
    ConversationServices* m_services;
    MacMessageSelection* m_selection;
    std::optional<MessageID> m_highlightedRow;
};

// The round tick in front of a row while messages are being selected.
class SelectionCheckbox : public QAbstractButton {
    Q_OBJECT
public:
    explicit SelectionCheckbox(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {20, 20}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
};

// One message of the timeline: the selection tick, the bubble and the located-row highlight.
class ChatMessageRow : public QWidget {
    Q_OBJECT
public:
    ChatMessageRow(ChatRowContext* context, MessageRecord message, std::shared_ptr<MessageRowState> rowState,
                   QWidget* parent = nullptr);

    const MessageRecord& message() const { return m_message; }
    SelectionCheckbox* checkbox() const { return m_checkbox; }
    MessageBubble* bubble() const { return m_bubble; }
    bool isSelected() const;
    bool isHighlighted() const;

    // The click rule: toggles in selection mode, extends the range with Shift, ignores
    // recalled messages and clicks outside selection mode.
    void click(Qt::KeyboardModifiers modifiers);

    // Shows `message` in this row's widgets: a new render of the same message, or another message
    // of the same direction, which keeps nothing of the one shown before (text selection, menus,
    // send-state timing). False, and nothing changed, when the row cannot show it (the other
    // direction, or the page's text scale, window size or appearance changed since the row was
    // built).
    bool rebind(MessageRecord message, std::shared_ptr<MessageRowState> rowState);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void refreshSelection();
    MessageBubbleInputs bubbleInputs(std::shared_ptr<MessageRowState> rowState) const;
    MessageBubbleEnvironment bubbleEnvironment() const;

    QPointer<ChatRowContext> m_context;
    MessageRecord m_message;
    SelectionCheckbox* m_checkbox;
    MessageBubble* m_bubble;
    double m_builtTextScale;
    bool m_builtCompact;
    bool m_builtDark; // the parts keep colours of the appearance they were made in
};

} // namespace tessarin
