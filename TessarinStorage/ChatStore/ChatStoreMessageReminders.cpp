// Message reminders, kept in the store so that a reminder set for tomorrow survives a restart.
#include "TessarinStorage/ChatStore/ChatStoreAccess.h"

namespace tessarin {

// The identifier is the primary key, so saving a reminder under an identifier already in use
// replaces the whole row: moving its time leaves one reminder, not two.
void ChatStore::saveMessageReminder(const MessageReminderRecord& reminder)
{
    write([&](Connection& connection) {
        connection.execute("INSERT OR REPLACE INTO messageReminder (identifier, title, body, convID, dueAt)"
                           " VALUES (?, ?, ?, ?, ?)",
                           reminder.identifier, reminder.title, reminder.body, reminder.conversationID, reminder.dueAt);
    });
}

// Earliest first, with the identifier settling equal times. Nothing filters by time, so reminders
// already overdue are returned as well.
std::vector<MessageReminderRecord> ChatStore::fetchMessageReminders() const
{
    return read([](Connection& connection) {
        return connection.fetchAll("SELECT identifier, title, body, convID, dueAt FROM messageReminder"
                                   " ORDER BY dueAt, identifier",
                                   [](const Statement& s) {
                                       // Filled by position: the SELECT's column order must match
                                       // the record's fields. The first four are all texts, so a
                                       // swap would still compile.
                                       return MessageReminderRecord{s.get<QString>(0), s.get<QString>(1),
                                                                    s.get<QString>(2), s.get<QString>(3),
                                                                    s.get<qint64>(4)};
                                   });
    });
}

// An identifier that is not stored deletes nothing and is no error.
void ChatStore::deleteMessageReminder(const QString& identifier)
{
    write([&](Connection& connection) { connection.execute("DELETE FROM messageReminder WHERE identifier = ?", identifier); });
}

void ChatStore::deleteMessageReminders()
{
    write([](Connection& connection) { connection.execute("DELETE FROM messageReminder"); });
}

} // namespace tessarin
