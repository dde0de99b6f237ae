#pragma once

#include "Tessarin/Platform/Notifications/ReminderCenter.h"

#include <QSet>

namespace tessarin {

class ChatStore;

// Keeps every reminder in the encrypted store beside scheduling it, so that it survives the
// application quitting: `rearm` schedules the kept ones again once the store is open, one that
// came due meanwhile at once. A shown or removed reminder leaves the store.
class StoredReminderCenter final : public ReminderCenter {
public:
    // `store` is asked each time; none while there is no model.
    StoredReminderCenter(std::shared_ptr<ReminderCenter> shown, std::function<ChatStore*()> store);

    QCoro::Task<bool> requestAuthorization() override;
    QCoro::Task<void> add(Request request) override;
    void removeAll() override;
    void restore(Request request) override;

    // Schedules the stored reminders not scheduled yet in this run.
    QCoro::Task<void> rearm();

private:
    std::shared_ptr<ReminderCenter> m_shown;
    std::function<ChatStore*()> m_store;
    QSet<QString> m_scheduled;
    quint64 m_generation = 0; // moved on by removeAll: a rearm that read before it arms nothing
};

} // namespace tessarin
