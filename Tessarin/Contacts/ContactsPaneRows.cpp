/*
 * Turns the model's contacts and conversations into the flat rows of a list view. reload reads the
 * model and fills the filtered groups and contacts; relayout then builds the entries from those
 * lists, the fold flags and the query. An entry holds a kind and an index into one of the lists,
 * so both lists and the entries have to match whenever a row is read. Folding needs relayout
 * alone, while a new query or changed model data needs reload.
 */
#include "Tessarin/Contacts/ContactsPaneRows.h"

#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Model/LocalizedOrder.h"
#include "Tessarin/Model/StoredTitle.h"

#include <QCoreApplication>

#include <algorithm>

namespace tessarin {

// Both sides are folded, so "ANN" finds "Joanna". An empty query is contained in every text.
bool ContactsPaneRows::contains(const QString& text, const QString& query)
{
    return text.toCaseFolded().contains(query.toCaseFolded());
}

QCollator ContactsPaneRows::nameCollator()
{
    return localizedStandardCollator();
}

QString ContactsPaneRows::assistantTitle()
{
    return QCoreApplication::translate("ContactsView", "文件传输助手");
}

std::vector<ContactRecord> ContactsPaneRows::filterContacts(const std::vector<ContactRecord>& contacts,
                                                            const std::optional<UserID>& me, const QString& query,
                                                            const QCollator& collator)
{
    const QString needle = query.toCaseFolded();
    // Holds a pointer instead of a copy of the record, so the input must stay unchanged until the
    // sorted result is built.
    struct Keyed {
        QCollatorSortKey key;
        const ContactRecord* contact;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(contacts.size());
    for (const ContactRecord& contact : contacts) {
        if (me && contact.userID == *me)
            continue;
        const QString name = contact.displayName();
        // Either name is enough: a contact may match by its username while its row shows another
        // display name.
        if (!needle.isEmpty() && !name.toCaseFolded().contains(needle) && !contact.username.toCaseFolded().contains(needle))
            continue;
        // The sort key is computed once per contact, so the sort compares ready keys instead of
        // collating two names at each step.
        keyed.push_back({collator.sortKey(name), &contact});
    }
    // std::sort keeps no order among equal keys, so contacts with the same name may come in any
    // order.
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) { return a.key.compare(b.key) < 0; });
    std::vector<ContactRecord> sorted;
    sorted.reserve(keyed.size());
    for (const Keyed& k : keyed)
        sorted.push_back(*k.contact);
    return sorted;
}

ContactsPaneRows::ContactsPaneRows(AppModel* model, QObject* parent)
    : QAbstractListModel(parent), m_model(model), m_collator(nameCollator())
{
    reload();
}

int ContactsPaneRows::rowCount(const QModelIndex& parent) const
{
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant ContactsPaneRows::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::AccessibleTextRole))
        return {};
    const Entry& e = m_entries[size_t(index.row())];
    switch (e.kind) {
    case Kind::groupsHeader:
        return tr("群聊");
    case Kind::group:
        return m_groups[size_t(e.index)].title;
    case Kind::contactsHeader:
        return tr("联系人");
    case Kind::assistant:
        return role == Qt::AccessibleTextRole ? tr("打开文件传输助手") : assistantTitle();
    case Kind::contact:
        return m_contacts[size_t(e.index)].displayName();
    case Kind::noMatch:
        return tr("没有匹配的联系人");
    }
    return {};
}

// Gives -1 also for a contact that exists but has no row, because the section is folded or the
// query leaves it out.
int ContactsPaneRows::rowOfContact(const UserID& user) const
{
    for (size_t row = 0; row < m_entries.size(); ++row) {
        if (m_entries[row].kind == Kind::contact && m_contacts[size_t(m_entries[row].index)].userID == user)
            return int(row);
    }
    return -1;
}

void ContactsPaneRows::setQuery(const QString& query)
{
    // An unchanged query would still reset the model and make the view drop its state.
    if (query == m_query)
        return;
    m_query = query;
    reload();
}

void ContactsPaneRows::setGroupsExpanded(bool expanded)
{
    // The group list itself stays filled while folded, so its count remains available to the
    // header.
    m_groupsExpanded = expanded;
    relayout();
}

void ContactsPaneRows::setContactsExpanded(bool expanded)
{
    m_contactsExpanded = expanded;
    relayout();
}

void ContactsPaneRows::setSelectedID(std::optional<UserID> user)
{
    m_selectedID = user;
    // The whole range is reported, which covers the row that loses the selection and the one that
    // gains it without looking up either.
    if (!m_entries.empty())
        emit dataChanged(index(0), index(int(m_entries.size()) - 1));
}

void ContactsPaneRows::reload()
{
    m_groups.clear();
    m_contacts.clear();
    m_showsAssistant = false;
    if (m_model) {
        std::vector<ContactRecord> all;
        all.reserve(size_t(m_model->contacts().size()));
        for (const ContactRecord& contact : m_model->contacts())
            all.push_back(contact);
        // Without an identity nobody is left out as oneself, and the assistant row is not offered.
        const std::optional<UserID> me =
            m_model->identity() ? std::optional<UserID>(m_model->identity()->userID) : std::nullopt;
        m_contacts = filterContacts(all, me, m_query, m_collator);
        for (const ConversationRecord& conversation : m_model->conversations()) {
            if (conversation.kind != ConversationKind::group)
                continue;
            // The model's title of a group, without its search of the whole list per call.
            QString title = shownStoredTitle(conversation).value_or(tr("会话"));
            if (m_query.isEmpty() || contains(title, m_query))
                m_groups.push_back({conversation, std::move(title)});
        }
        m_showsAssistant = me && (m_query.isEmpty() || contains(assistantTitle(), m_query));
    }
    relayout();
}

void ContactsPaneRows::relayout()
{
    std::vector<Entry> rows;
    // Headers, the assistant and the no-match line carry -1, as they refer to no list.
    rows.push_back({Kind::groupsHeader, -1});
    if (m_groupsExpanded) {
        for (int i = 0; i < int(m_groups.size()); ++i)
            rows.push_back({Kind::group, i});
    }
    rows.push_back({Kind::contactsHeader, -1});
    // A query shows the matches even in a folded section; the fold flag is kept and applies again
    // once the query is empty.
    if (m_contactsExpanded || !m_query.isEmpty()) {
        if (m_showsAssistant)
            rows.push_back({Kind::assistant, -1});
        for (int i = 0; i < int(m_contacts.size()); ++i)
            rows.push_back({Kind::contact, i});
    }
    if (m_contacts.empty() && !m_query.isEmpty())
        rows.push_back({Kind::noMatch, -1});
    // The new rows are built beforehand and swapped in between these calls, which tell views to
    // discard their indexes of the old ones.
    beginResetModel();
    m_entries = std::move(rows);
    endResetModel();
}

} // namespace tessarin
