#pragma once

#include "TessarinStorage/ChatStore/Records/ContactRecord.h"
#include "TessarinStorage/ChatStore/Records/ConversationRecord.h"

#include <QAbstractListModel>
#include <QCollator>
#include <QHash>
#include <QPointer>

#include <functional>
#include <optional>
#include <vector>

namespace tessarin {

class AppModel;

// The rows of the contacts pane: the groups header and (unfolded) the group conversations,
// the contacts header, then the file-transfer assistant and the contacts, sorted by name. A
// query filters both and unfolds the contacts; nothing matching shows "没有匹配的联系人".
class ContactsPaneRows : public QAbstractListModel {
    Q_OBJECT
public:
    enum class Kind { groupsHeader, group, contactsHeader, assistant, contact, noMatch };
    struct Entry {
        Kind kind = Kind::contact;
        int index = -1; // into groups() or contacts()
        friend bool operator==(const Entry&, const Entry&) = default;
    };
    struct Group {
        ConversationRecord conversation;
        QString title;
    };

    // Case-folded containment, the query not trimmed.
    static bool contains(const QString& text, const QString& query);
    // Contacts but oneself that match the query, by display name under the collator (digits by value).
    static std::vector<ContactRecord> filterContacts(const std::vector<ContactRecord>& contacts,
                                                     const std::optional<UserID>& me, const QString& query,
                                                     const QCollator& collator);
    static QCollator nameCollator();
    // The title of the assistant row in the interface language.
    static QString assistantTitle();

    explicit ContactsPaneRows(AppModel* model, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    const Entry& entry(int row) const { return m_entries[size_t(row)]; }
    const std::vector<Group>& groups() const { return m_groups; }
    const std::vector<ContactRecord>& contacts() const { return m_contacts; }
    bool showsAssistant() const { return m_showsAssistant; }
    bool groupsExpanded() const { return m_groupsExpanded; }
    bool contactsExpanded() const { return m_contactsExpanded; }
    QString query() const { return m_query; }
    std::optional<UserID> selectedID() const { return m_selectedID; }
    int rowOfContact(const UserID& user) const;

    void setQuery(const QString& query);
    void setGroupsExpanded(bool expanded);
    void setContactsExpanded(bool expanded);
    void setSelectedID(std::optional<UserID> user);
    // Reads the model's contacts, conversations and identity again.
    void reload();

private:
    void relayout();

    QPointer<AppModel> m_model;
    QCollator m_collator;
    std::vector<Group> m_groups;
    std::vector<ContactRecord> m_contacts;
    std::vector<Entry> m_entries;
    QString m_query;
    bool m_showsAssistant = false;
    bool m_groupsExpanded = false;
    bool m_contactsExpanded = true;
    std::optional<UserID> m_selectedID;
};

} // namespace tessarin
