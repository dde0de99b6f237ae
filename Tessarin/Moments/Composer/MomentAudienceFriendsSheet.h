#pragma once

#include "Tessarin/Moments/Composer/MomentAudienceSelection.h"
#include "TessarinStorage/ChatStore/Records/ContactRecord.h"

#include <QDialog>
#include <QHash>
#include <QPointer>

#include <functional>
#include <optional>

class QAbstractButton;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace tessarin {

class AppModel;

// "选择朋友": the contacts with a search on the left, the chosen friends on the right. It hands
// back only the chosen contacts on "完成" and never closes itself.
class MomentAudienceFriendsSheet : public QDialog {
    Q_OBJECT
public:
    static constexpr int leftWidth = 280;
    static constexpr int rightWidth = 360;
    static constexpr int sheetHeight = 520;
    static constexpr int rowHeight = 52;

    MomentAudienceFriendsSheet(AppModel* model, MomentAudienceMode mode, QSet<UserID> selected,
                               std::function<void()> onCancel, std::function<void(const QSet<UserID>&)> onConfirm,
                               QWidget* parent = nullptr);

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
    // Also for a contact the search hides.
    QAbstractButton* contactRow(const UserID& user) const { return m_contactRows.value(user); }
    QAbstractButton* removeButton(const UserID& user) const { return m_removeButtons.value(user); }
    QList<UserID> shownContacts() const { return m_shownContacts; }
    QList<UserID> shownChosen() const { return m_shownChosen; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* doneButton() const { return m_done; }
    std::optional<UserID> hoveredContact() const { return m_hovered; }
    void setHoveredContact(std::optional<UserID> user);
    void dismiss();

protected:
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    class ContactRow;
    void rebuild();
    void rebuildChosen();
    void applySearch();
    void updateChosen(const UserID& user);
    QWidget* makeChosenRow(const ContactRecord& contact);
    void selectionChanged(const UserID& user);
    QList<ContactRecord> allCandidates() const;

    QPointer<AppModel> m_model;
    MomentAudienceMode m_mode;
    QSet<UserID> m_selected;
    std::function<void()> m_onCancel;
    std::function<void(const QSet<UserID>&)> m_onConfirm;
    std::optional<UserID> m_hovered;
    QLineEdit* m_search;
    QVBoxLayout* m_contactList;
    QVBoxLayout* m_chosenList;
    QHash<UserID, QAbstractButton*> m_contactRows;
    QHash<UserID, QAbstractButton*> m_removeButtons;
    QHash<UserID, QWidget*> m_chosenRows;
    QList<UserID> m_shownContacts;
    QList<UserID> m_shownChosen;
    QPushButton* m_cancel;
    QPushButton* m_done;
    bool m_dismissing = false;
};

} // namespace tessarin
