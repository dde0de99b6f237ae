#include "Tessarin/Chat/Conversation/ConversationOrders.h"

#include <algorithm>

namespace tessarin::ConversationOrders {

namespace {
// Code-point order of the canonically equivalent texts.
bool textBefore(const QString& a, const QString& b)
{
    const QList<uint> left = a.normalized(QString::NormalizationForm_C).toUcs4();
    const QList<uint> right = b.normalized(QString::NormalizationForm_C).toUcs4();
    return std::lexicographical_compare(left.cbegin(), left.cend(), right.cbegin(), right.cend());
}
} // namespace

bool contactBefore(const ContactRecord& a, const ContactRecord& b) { return textBefore(a.displayName(), b.displayName()); }

void sortContacts(std::vector<ContactRecord>& contacts) { std::stable_sort(contacts.begin(), contacts.end(), contactBefore); }

QList<UserID> mentionOrder(const QSet<UserID>& users)
{
    QList<UserID> ordered(users.cbegin(), users.cend());
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const UserID& a, const UserID& b) { return textBefore(a.hex(), b.hex()); });
    return ordered;
}

std::vector<std::pair<QString, double>> uploadRows(const QMap<QString, double>& uploads)
{
    std::vector<std::pair<QString, double>> rows;
    for (auto it = uploads.cbegin(); it != uploads.cend(); ++it)
        rows.emplace_back(it.key(), it.value());
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return textBefore(a.first, b.first); });
    return rows;
}

} // namespace tessarin::ConversationOrders
