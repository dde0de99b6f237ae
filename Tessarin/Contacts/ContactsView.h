#pragma once

#include "Tessarin/Design/CachedSectionView.h"
#include "TessarinStorage/ChatStore/Records/ContactRecord.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <functional>
#include <optional>

class QLabel;
class QListView;
class QPushButton;
class QStackedWidget;

namespace tessarin {

class AppModel;
class Avatar;
class ContactsPaneRows;
class ConversationAvatarSource;
class ProfileAvatarStore;
class SearchField;
class WrappingLabel;
struct SectionState;

// The contacts section: a column listing the groups and the contacts under a search field, with
// the file-transfer assistant and an add-friend entry, beside the detail card of the selected
// contact; in a compact window either the list or the card. `onOpenChat` shows the chats section.
class ContactsView : public SectionContent {
    Q_OBJECT
public:
    static constexpr int listWidth = 210;

    // `avatarStore` holds the users' pictures; none: the defaults of the names show.
    ContactsView(AppModel* model, const SectionState* state, ProfileAvatarStore* avatarStore,
                 std::function<void()> onOpenChat, QWidget* parent = nullptr);

    void refresh() override;

    ContactsPaneRows* rows() const { return m_rows; }
    QListView* listView() const { return m_list; }
    SearchField* searchField() const { return m_search; }
    QPushButton* addFriendButton() const { return m_addFriend; }
    // The contact the card shows: none for no selection, oneself or a contact that is gone.
    std::optional<ContactRecord> selectedContact() const;
    bool showsCompactDetail() const { return m_showsCompactDetail; }
    bool showsDetail() const;
    bool isOpening() const { return m_opening; }
    bool isOpeningAssistant() const { return m_openingAssistant; }
    QPushButton* sendButton() const { return m_send; }
    WrappingLabel* cardName() const { return m_cardName; }
    WrappingLabel* cardUsername() const { return m_cardUsername; }
    QPushButton* safetyButton() const { return m_safety; }
    QWidget* presentedSheet() const { return m_sheet; }

    void activateRow(int row);
    void selectContact(const UserID& user);
    void showList();
    void sendMessage();
    void openFileTransferAssistant();
    void showAddFriend();
    void showSafetyNumber();

protected:
    void changeEvent(QEvent* event) override;

private:
    void followAppearance();
    QCoro::Task<void> runSend(ContactRecord contact);
    QCoro::Task<void> runOpenAssistant();
    void reload();
    void updateDetail();

    QPointer<AppModel> m_model;
    const SectionState* m_state;
    std::function<void()> m_onOpenChat;
    qint64 m_seenReset = 0;
    bool m_showsCompactDetail = false;
    bool m_opening = false;
    bool m_openingAssistant = false;
    ContactsPaneRows* m_rows;
    ConversationAvatarSource* m_avatars;
    QWidget* m_column;
    SearchField* m_search;
    QPushButton* m_addFriend;
    QListView* m_list;
    QWidget* m_divider;
    QWidget* m_compactBar;
    QStackedWidget* m_detailStack;
    QWidget* m_card;
    Avatar* m_cardAvatar;
    WrappingLabel* m_cardName;
    WrappingLabel* m_cardUsername;
    QLabel* m_cardID;
    QPushButton* m_safety;
    QPushButton* m_send;
    QPointer<QWidget> m_sheet;
};

} // namespace tessarin
