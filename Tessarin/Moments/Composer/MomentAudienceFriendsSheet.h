#pragma once

#include "Tessarin/Moments/Composer/MomentAudienceSelection.h"
#include "TessarinStorage/ChatStore/Records/ContactRecord.h"

#include <QDialog>
#include <QHash>
#include <QPointer>

#include <functional>
#include <optional>
#include <vector>

class QLineEdit;
class QListView;
class QPushButton;

namespace tessarin {

class AppModel;
class ConversationAvatarSource;
class MomentAudienceChosenList;
class MomentAudienceFriendRows;
class ProfileAvatarStore;

// "选择朋友": the contacts with a search on the left, the chosen friends on the right. It hands
// back only the chosen contacts on "完成" and never closes itself. Both columns are painted rows
// over list models, so only the rows in view cost anything however many friends there are.
class MomentAudienceFriendsSheet : public QDialog {
    Q_OBJECT
public:
    static constexpr int leftWidth = 280;
    static constexpr int rightWidth = 360;
    static constexpr int sheetHeight = 520;
    static constexpr int rowHeight = 52;

    MomentAudienceFriendsSheet(AppModel* model, ProfileAvatarStore* avatarStore, MomentAudienceMode mode,
                               QSet<UserID> selected, std::function<void()> onCancel,
                               std::function<void(const QSet<UserID>&)> onConfirm, QWidget* parent = nullptr);
    ~MomentAudienceFriendsSheet() override;

    // A contact by its note when it has one, else by its user name.
    static QString displayName(const ContactRecord& contact);
    // Every contact but the account's own user, by display name (digits by value), then by id.
    static QList<ContactRecord> candidates(const QHash<UserID, ContactRecord>& contacts, const std::optional<UserID>& me);
    // The candidates whose display name or user name holds the trimmed query, ignoring case
    // and accents; all of them for a blank query.
    static QList<ContactRecord> filtered(const QList<ContactRecord>& candidates, const QString& query);
    static bool localizedContains(const QString& text, const QString& part);

    MomentAudienceMode mode() const { return m_mode; }
    const QSet<UserID>& selected() const { return m_selected; }
    // The chosen candidates in list order; chosen ids that are no contacts are left out.
    QList<ContactRecord> selectedContacts() const;
    QList<ContactRecord> filteredCandidates() const;
    void toggle(const UserID& user);
    void remove(const UserID& user);

    QLineEdit* searchField() const { return m_search; }
    QListView* contactList() const { return m_contactList; }
    MomentAudienceChosenList* chosenList() const { return m_chosenList; }
    QList<UserID> shownContacts() const;
    QList<UserID> shownChosen() const;
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* doneButton() const { return m_done; }
    std::optional<UserID> hoveredContact() const;
    void setHoveredContact(std::optional<UserID> user);
    void dismiss();

protected:
    void reject() override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A candidate with what the search compares, folded once when the contacts change.
    struct Candidate {
        ContactRecord contact;
        QString name;
        QString foldedName;
        QString foldedUser;
    };
    void reload();
    void applySearch();
    void showMatching();
    void showChosen();
    void selectionChanged(const UserID& user);
    std::vector<const Candidate*> matching(const QString& query) const;

    QPointer<AppModel> m_model;
    MomentAudienceMode m_mode;
    QSet<UserID> m_selected;
    std::function<void()> m_onCancel;
    std::function<void(const QSet<UserID>&)> m_onConfirm;
    std::vector<Candidate> m_candidates;
    QHash<UserID, int> m_candidateIndex;
    ConversationAvatarSource* m_avatars;
    MomentAudienceFriendRows* m_contactRows;
    MomentAudienceFriendRows* m_chosenRows;
    QLineEdit* m_search;
    QListView* m_contactList;
    MomentAudienceChosenList* m_chosenList;
    QPushButton* m_cancel;
    QPushButton* m_done;
    bool m_dismissing = false;
};

} // namespace tessarin
