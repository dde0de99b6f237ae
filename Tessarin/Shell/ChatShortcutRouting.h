#pragma once

namespace tessarin {

class AppShortcutController;
class RootView;

// Hands the chat keys (screenshot; hold-to-talk pressed, released and abandoned; dictation) to
// the open conversation page of the root view's chats section, which acts only while its
// section is shown.
// The connections last as long as the root view.
void routeChatShortcuts(AppShortcutController* shortcuts, RootView* root);

} // namespace tessarin
