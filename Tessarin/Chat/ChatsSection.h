#pragma once

#include "Tessarin/Design/CachedSectionView.h"
#include "Tessarin/Design/SectionState.h"

#include <QPointer>

#include <memory>

namespace tessarin {

class AppModel;
class AppPreferences;
class ConversationServices;
class ConversationListView;
class LocalImageThumbnailLoader;
class MessageReadAloud;
class ProfileAvatarStore;
class ScreenshotPinnedImageWindow;
class ScrollingCaptureSessions;
struct ChatComposerHandover;

// The chats section: the conversation list, a divider and the conversation area side by side,
// or in the compact layout either the list or the open conversation.
class ChatsSection : public SectionContent {
    Q_OBJECT
public:
    // `preferences` may be null (then the pages use the defaults); it must outlive the section.
    // `thumbnails` decodes the pictures of image messages; `avatarStore` holds the users' avatars;
    // `readAloud` reads messages aloud; with none the pages offer no reading aloud.
    ChatsSection(AppModel* model, AppPreferences* preferences, LocalImageThumbnailLoader* thumbnails,
                 ProfileAvatarStore* avatarStore, MessageReadAloud* readAloud, const SectionState* state,
                 QWidget* parent = nullptr);

    ~ChatsSection() override;

    void refresh() override;
    // The open page's composer, for the section that replaces this one; null without a page.
    std::unique_ptr<ChatComposerHandover> handOverComposer();
    // Continues a predecessor's composer in the page of its conversation, now or once that
    // page opens; dropped when another conversation opens first.
    void adoptComposer(std::unique_ptr<ChatComposerHandover> handover);

    // Where the pages keep pinned screenshots and running long screenshots; pages opened from
    // now on get them.
    void setScreenshotWindows(ScreenshotPinnedImageWindow* pinned, ScrollingCaptureSessions* scrolling)
    {
        m_pinnedScreenshots = pinned;
        m_scrollingCaptures = scrolling;
    }

    bool showsList() const;
    bool showsDivider() const;
    bool showsConversation() const;
    bool showsEmptyPlaceholder() const;
    ConversationListView* list() const { return m_list; }
    QWidget* conversationPage() const { return m_conversation; }

signals:
    // A conversation was opened from the list (the root view stops showing the list).
    void conversationOpened();
    // The conversation's back button in the compact layout.
    void backRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* makeConversationPage(const ConversationID& id);

    AppModel* m_model;
    AppPreferences* m_preferences;
    LocalImageThumbnailLoader* m_thumbnails;
    ProfileAvatarStore* m_avatarStore;
    ScreenshotPinnedImageWindow* m_pinnedScreenshots = nullptr;
    ScrollingCaptureSessions* m_scrollingCaptures = nullptr;
    const SectionState* m_state;
    ConversationListView* m_list;
    QWidget* m_divider;
    QWidget* m_empty;
    ConversationServices* m_services;
    QPointer<QWidget> m_conversation;
    std::optional<ConversationID> m_conversationID;
    bool m_conversationCompact = false;
    std::unique_ptr<ChatComposerHandover> m_handover;
};

} // namespace tessarin
