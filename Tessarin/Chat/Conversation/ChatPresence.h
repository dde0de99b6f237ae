#pragma once

#include <QObject>
#include <QPointer>

namespace tessarin {

class ChatComposerController;
class ChatRecordingController;
class MessageReadAloud;
struct ChatPageContext;

// The conversation page over time: appearing, the per-conversation start, read marks, typing
// hooks and window focus.
class ChatPresence : public QObject {
    Q_OBJECT
public:
    ChatPresence(ChatPageContext& page, ChatComposerController* composing, ChatRecordingController* recording,
                 MessageReadAloud* readAloud, QObject* parent = nullptr);

    bool conversationTaskRan() const { return m_conversationTaskRan; }
    // The page was shown or hidden (not by the window system).
    void shown();
    void hidden();
    // The page leaves the screen for good (replaced, or destroyed).
    void leave();
    void newMessageArrived();
    void setComposerFocused(bool focused);
    void windowBecameKey();
    void windowResignedKey();

private:
    void appear();
    void disappear();
    void runConversationTask();

    ChatPageContext& m_page;
    ChatComposerController* m_composing;
    ChatRecordingController* m_recording;
    QPointer<MessageReadAloud> m_readAloud;
    bool m_appeared = false;
    bool m_conversationTaskRan = false;
};

} // namespace tessarin
