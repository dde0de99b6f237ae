/*
 * Wraps another reminder center and mirrors its reminders into the chat store. Scheduling goes to
 * m_shown first; the store is then written in the background, and a delivery deletes the record.
 * rearm reads the records back and restores those missing from m_scheduled, while m_generation
 * tells it whether removeAll ran during the read.
 */
#include "Tessarin/Platform/Notifications/StoredReminderCenter.h"

#include "Platform/Logging/LogCategories.h"
#include "TessarinKit/Session/OffMainThread.h"
#include "TessarinStorage/ChatStore/ChatStore.h"

namespace tessarin {

namespace {

MessageReminderRecord reminderRecordOf(const ReminderCenter::Request& request)
{
    return {request.identifier, request.title, request.body, request.conversationID, request.minute.toMSecsSinceEpoch()};
}

ReminderCenter::Request reminderRequestOf(const MessageReminderRecord& record)
{
    // The instant is kept, not the clock time: a reminder stored for 09:00 at UTC+2 comes back as
    // 08:00 at UTC+1.
    return {record.identifier, record.title, record.body, record.conversationID,
            QDateTime::fromMSecsSinceEpoch(record.dueAt).toLocalTime()};
}

// Store work the caller need not wait for; a failure only loses the reminder after a restart.
void keepInBackground(ChatStore* store, std::function<void(ChatStore&)> work)
{
    if (!store)
        return;
    // The lambda captures nothing and takes its values as parameters, which are copied into the
    // coroutine's frame; captures would be gone once the temporary lambda is. The step runs off
    // the main thread, so it should carry copies and not touch the center.
    [](ChatStore* target, std::function<void(ChatStore&)> step) -> QCoro::Task<void> {
        try {
            auto run = [target, step] { step(*target); };
            auto running = offMainThread(std::move(run));
            co_await running;
        } catch (const std::exception& error) {
            qCWarning(log::operation).noquote() << "Reminder not kept:" << QString::fromUtf8(error.what());
        }
    }(store, std::move(work));
}

} // namespace

StoredReminderCenter::StoredReminderCenter(std::shared_ptr<ReminderCenter> shown, std::function<ChatStore*()> store)
    : m_shown(std::move(shown)), m_store(std::move(store))
{
    // The handler captures a copy of m_store and not this, because m_shown is shared and can
    // outlive this object.
    m_shown->setOnDelivered([store = m_store](const QString& identifier) {
        keepInBackground(store(), [identifier](ChatStore& s) { s.deleteMessageReminder(identifier); });
    });
}

QCoro::Task<bool> StoredReminderCenter::requestAuthorization() { return m_shown->requestAuthorization(); }

QCoro::Task<void> StoredReminderCenter::add(Request request)
{
    std::shared_ptr<ReminderCenter> shown = m_shown;
    QCoro::Task<void> adding = shown->add(request);
    // An AddError leaves from here, so a request that could not be scheduled is neither marked nor
    // stored.
    co_await std::move(adding);
    m_scheduled.insert(request.identifier);
    keepInBackground(m_store(), [record = reminderRecordOf(request)](ChatStore& s) { s.saveMessageReminder(record); });
}

void StoredReminderCenter::removeAll()
{
    ++m_generation;
    m_scheduled.clear();
    m_shown->removeAll();
    keepInBackground(m_store(), [](ChatStore& s) { s.deleteMessageReminders(); });
}

void StoredReminderCenter::restore(Request request)
{
    // Nothing is written to the store, as a restored request comes from there.
    m_scheduled.insert(request.identifier);
    m_shown->restore(std::move(request));
}

QCoro::Task<void> StoredReminderCenter::rearm()
{
    ChatStore* store = m_store();
    if (!store)
        co_return;
    const quint64 generation = m_generation;
    std::vector<MessageReminderRecord> kept;
    try {
        auto read = [store] { return store->fetchMessageReminders(); };
        auto reading = offMainThread(std::move(read));
        kept = co_await reading;
    } catch (const std::exception& error) {
        qCWarning(log::operation).noquote() << "Reminders not read:" << QString::fromUtf8(error.what());
        co_return;
    }
    // The records were read before removeAll ran, so arming them would bring back removed
    // reminders.
    if (generation != m_generation)
        co_return;
    for (const MessageReminderRecord& record : kept) {
        // Skips what was added during the read. Identifiers stay in the set after delivery too, so
        // a record read just before its deletion does not show twice.
        if (!m_scheduled.contains(record.identifier))
            restore(reminderRequestOf(record));
    }
}

} // namespace tessarin
