/*
 * Connects the chat key signals to the conversation page that is open when a key is used. The
 * toPage helper wraps a handler so that the page is looked up per signal, and a key is ignored
 * when there is no root view, no chats section or no chat page.
 */
#include "Tessarin/Shell/ChatShortcutRouting.h"

#include "Tessarin/Chat/ChatsSection.h"
#include "Tessarin/Chat/Conversation/ChatRecordingController.h"
#include "Tessarin/Chat/Conversation/ChatScreenshots.h"
#include "Tessarin/Chat/Conversation/ChatView.h"
#include "Tessarin/Chat/Conversation/Composer.h"
#include "Tessarin/Services/AppShortcutController.h"
#include "Tessarin/Shell/RootView.h"

#include <QPointer>

#include <functional>

namespace tessarin {

void routeChatShortcuts(AppShortcutController* shortcuts, RootView* root)
{
    const QPointer<RootView> guarded(root);
    const auto toPage = [guarded](std::function<void(ChatView&)> handle) {
        return [guarded, handle] {
            // The page may be replaced between two keys, so the lookup starts from the root view
            // and no page is captured. qobject_cast gives null for a null pointer as well as for a
            // widget of another class, so one test covers both.
            ChatsSection* chats = guarded ? guarded->chatsSection() : nullptr;
            if (auto* page = chats ? qobject_cast<ChatView*>(chats->conversationPage()) : nullptr)
                handle(*page);
        };
    };
    QObject::connect(shortcuts, &AppShortcutController::chatScreenshotShortcut, root,
                     toPage([](ChatView& page) { page.screenshots()->screenshotShortcutPressed(); }));
    QObject::connect(shortcuts, &AppShortcutController::chatVoiceShortcutPressed, root,
                     toPage([](ChatView& page) { page.recording()->voiceShortcutPressed(); }));
    QObject::connect(shortcuts, &AppShortcutController::chatVoiceShortcutReleased, root,
                     toPage([](ChatView& page) { page.recording()->voiceShortcutReleased(); }));
    QObject::connect(shortcuts, &AppShortcutController::chatVoiceShortcutCancelled, root,
                     toPage([](ChatView& page) { page.recording()->voiceShortcutCancelled(); }));
    QObject::connect(shortcuts, &AppShortcutController::chatDictationShortcut, root,
                     toPage([](ChatView& page) { page.composer()->handleDictationShortcut(); }));
}

} // namespace tessarin
