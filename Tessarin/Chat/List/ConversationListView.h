#pragma once

#include "Tessarin/Contacts/ContactsServices.h"
#include "TessarinStorage/ChatStore/Records/ContactRecord.h"
#include "TessarinStorage/ChatStore/Records/MessageRecord.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

class QListView;
class QMenu;
class QStackedWidget;
class QToolButton;

namespace tessarin {

class AppModel;
class ConversationAvatarSource;
class ConversationListRows;
class ConversationRowDelegate;
class ProfileAvatarStore;
class SearchField;
class SearchResultsSection;

// The left pane of the chats section: the connecting indicator, the search field and the add
// menu, the network warning, then the conversation list (or the empty state). Every action
// goes to the model; `onOpenConversation` runs after a conversation or a message hit was chosen.
class ConversationListView : public QWidget {
    Q_OBJECT
public:
    // Per instance: a second instance has a list of its own.
    static constexpr const char* collapsedPinnedKey = "collapsedPinnedChats";

    // `avatarStore` holds the chats' avatars; none: the defaults show.
    ConversationListView(AppModel* model, ProfileAvatarStore* avatarStore, std::function<void()> onOpenConversation,
                         ContactsServices services = {}, QWidget* parent = nullptr);

    // The candidates of a new group: every contact but oneself, by display name in the order
    // of the names' NFC scalars (stable, so equal names keep the table's order).
    static std::vector<ContactRecord> groupCandidates(const std::vector<ContactRecord>& contacts,
                                                      const std::optional<UserID>& me);

    ConversationListRows* rows() const { return m_rows; }
    QListView* listView() const { return m_list; }
    ConversationRowDelegate* delegate() const { return m_delegate; }
    SearchField* searchField() const { return m_search; }
    QToolButton* addButton() const { return m_add; }
    bool showsEmptyState() const;
    bool collapsedPinned() const;

    // Choosing a row: a conversation opens, the fold row folds or unfolds the pinned section.
    void activateRow(int row);
    void toggleCollapsedPinned();
    // The context menu of a conversation row (null for other rows); the caller owns it.
    QMenu* contextMenuFor(int row);
    void showNewConversation();
    void showNewGroup();
    // The sheet shown now, if any (tests).
    QWidget* presentedSheet() const { return m_sheet; }

private:
    void reload();
    void relayout();
    void installSearchSection();
    void chooseMessage(const MessageRecord& message);

    QPointer<AppModel> m_model;
    ProfileAvatarStore* m_avatarStore;
    std::function<void()> m_onOpenConversation;
    ContactsServices m_services;
    SearchField* m_search;
    QToolButton* m_add;
    QStackedWidget* m_content;
    QWidget* m_empty;
    QListView* m_list;
    ConversationListRows* m_rows;
    ConversationAvatarSource* m_avatars;
    ConversationRowDelegate* m_delegate;
    QPointer<QWidget> m_sheet;
};

} // namespace tessarin
