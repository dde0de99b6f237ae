#pragma once

#include "TessarinStorage/ChatStore/Records/ContactRecord.h"

#include <QDialog>
#include <QSet>

#include <functional>
#include <vector>

class QLabel;
class QListView;
class QPushButton;
class QStackedWidget;

namespace tessarin {

class ConversationAvatarSource;
class PickerRows;
class ProfileAvatarStore;
class SearchField;

// The sheet that picks contacts for a new group or as new members: a searchable list of
// candidates to tick on the left, the picked ones on the right, and the confirmation, which
// hands the picked user IDs (in candidate order) to the presenter.
class NewGroupSheet : public QDialog {
    Q_OBJECT
public:
    enum class Mode { create, addMembers };
    static constexpr int maximumSelection = 128;
    static constexpr int warningThreshold = 100;
    static constexpr int sheetWidth = 600;
    static constexpr int sheetHeight = 500;
    using OnCreate = std::function<void(const QString& name, const QList<UserID>& members)>;

    // `avatarStore` holds the candidates' pictures; none: the defaults of the names show.
    NewGroupSheet(ProfileAvatarStore* avatarStore, std::vector<ContactRecord> candidates, Mode mode,
                  QSet<UserID> preselected, OnCreate onCreate, QWidget* parent = nullptr);

    // The candidates without repeated user IDs (the first one stays), in the given order.
    const std::vector<ContactRecord>& uniqueCandidates() const { return m_unique; }
    // Those whose display name, user name or hexadecimal ID contains the trimmed query, ignoring case.
    std::vector<ContactRecord> filteredCandidates() const;
    std::vector<ContactRecord> selectedContacts() const;
    const QSet<UserID>& selectedIDs() const { return m_selected; }

    void setQuery(const QString& query);
    // Ticks or unticks a candidate; ticking stops at the limit.
    void toggle(const UserID& user);
    void untick(const UserID& user);
    bool isSelectable(const UserID& user) const;
    bool confirmEnabled() const;
    bool showsWarning() const;
    void confirm();

    QListView* candidateList() const { return m_candidates; }
    QListView* pickedList() const { return m_picked; }
    QLabel* candidateEmptyLabel() const { return m_candidateEmpty; }
    QLabel* pickedEmptyLabel() const { return m_pickedEmpty; }
    QLabel* countLabel() const { return m_count; }
    QLabel* warningLabel() const { return m_warning; }
    QLabel* membersNote() const { return m_membersNote; }
    QPushButton* confirmButton() const { return m_confirm; }
    QPushButton* cancelButton() const { return m_cancel; }
    SearchField* searchField() const { return m_search; }
    QString title() const;

    // Accessible texts of the rows.
    static QString stateText(bool picked);
    static QString untickText(const QString& name);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();

    std::vector<ContactRecord> m_unique;
    Mode m_mode;
    OnCreate m_onCreate;
    QString m_query;
    QSet<UserID> m_selected;
    bool m_confirmed = false;
    ConversationAvatarSource* m_avatars;
    SearchField* m_search;
    QStackedWidget* m_candidateStack;
    QListView* m_candidates;
    QLabel* m_candidateEmpty;
    QStackedWidget* m_pickedStack;
    QListView* m_picked;
    QLabel* m_pickedEmpty;
    QLabel* m_count;
    QLabel* m_membersNote = nullptr;
    QLabel* m_warning;
    QPushButton* m_cancel;
    QPushButton* m_confirm;
    PickerRows* m_candidateRows;
    PickerRows* m_pickedRows;
};

} // namespace tessarin
