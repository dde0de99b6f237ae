#pragma once

#include "Tessarin/Chat/Sidebar/ChatInfoSidebarServices.h"
#include "TessarinStorage/ChatStore/Records/ConversationRecord.h"

#include <QPointer>
#include <QScrollArea>

#include <functional>
#include <optional>

class QPushButton;
class QVBoxLayout;

namespace tessarin {

class AppModel;
class ProfileAvatarStore;
class SidebarSwitch;

// The information panel beside an open conversation: the peer (or the group panel), the find
// row, the do-not-disturb and pin switches and the clear button. The switches follow a click at
// once and are set again from the stored record when the change completes.
class ChatInfoSidebar : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int sidebarWidth = 250;

    // `avatarStore` holds the peer's and the members' avatars; none: the defaults show.
    ChatInfoSidebar(AppModel* model, ProfileAvatarStore* avatarStore, ConversationID conversationID,
                    std::function<void()> onFindMessages, std::function<void()> onAddMembers,
                    std::function<void()> onClearHistory, QWidget* parent = nullptr);

    void setServices(ChatInfoSidebarServices services);
    // Shows another conversation in the same place.
    void setConversationID(ConversationID conversationID);
    ConversationID conversationID() const { return m_conversationID; }

    bool displayedMuted() const { return m_displayedMuted; }
    bool displayedPinned() const { return m_displayedPinned; }
    bool savingMuted() const { return m_savingMuted; }
    bool savingPinned() const { return m_savingPinned; }
    bool loadingGroup() const { return m_loadingGroup; }
    SidebarSwitch* mutedSwitch() const { return m_mutedSwitch; }
    SidebarSwitch* pinnedSwitch() const { return m_pinnedSwitch; }

private:
    enum class Flag { muted, pinned };

    std::optional<ConversationRecord> conversation() const;
    void rebuildTop();
    QWidget* buildHeaderRow(const std::optional<ConversationRecord>& record);
    QWidget* buildGroupSection();
    QWidget* buildActions();
    void refresh();
    void refreshControls();
    void recordChanged();
    void takeFlagsFromRecord();
    void setDisplayed(Flag flag, bool value);
    void reloadGroup();
    void showContactCard(QWidget* cell);

    AppModel* m_model;
    ProfileAvatarStore* m_avatarStore;
    ConversationID m_conversationID;
    std::function<void()> m_onFindMessages;
    std::function<void()> m_onAddMembers;
    std::function<void()> m_onClearHistory;
    ChatInfoSidebarServices m_services;

    bool m_savingMuted = false;
    bool m_savingPinned = false;
    bool m_displayedMuted = false;
    bool m_displayedPinned = false;
    std::optional<ConversationID> m_activeConversationID;
    bool m_loadingGroup = false;
    // The record's flags as last seen: absent, false and true are three values.
    std::optional<bool> m_seenMuted;
    std::optional<bool> m_seenPinned;

    QVBoxLayout* m_column = nullptr;
    QPointer<QWidget> m_top;
    ConversationID m_topConversation;
    QPushButton* m_findRow = nullptr;
    SidebarSwitch* m_mutedSwitch = nullptr;
    SidebarSwitch* m_pinnedSwitch = nullptr;
    QPushButton* m_clearButton = nullptr;
    QPointer<QWidget> m_contactPopover;
};

} // namespace tessarin
