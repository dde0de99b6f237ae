#include "Tessarin/Model/MemberNameLookup.h"

#include <utility>

namespace tessarin {

MemberNameLookup::MemberNameLookup(LookUp lookUp, Learned learned) : m_state(std::make_shared<State>())
{
    m_state->lookUp = std::move(lookUp);
    m_state->learned = std::move(learned);
}

MemberNameLookup::~MemberNameLookup()
{
    cancelTask(m_task);
}

void MemberNameLookup::request(const QList<UserID>& users)
{
    for (const UserID& user : users) {
        if (m_state->waiting.size() >= maximumWaiting)
            break;
        if (m_state->asked.contains(user))
            continue;
        m_state->asked.insert(user);
        m_state->waiting.push_back(user);
    }
    if (m_state->running || m_state->waiting.isEmpty())
        return;
    m_state->running = true;
    m_task = newTask();
    run(m_state, m_task);
}

void MemberNameLookup::reset()
{
    cancelTask(m_task);
    m_task.reset();
    // A cancelled run keeps the old state and ends at its next step without handing anything over.
    auto fresh = std::make_shared<State>();
    fresh->lookUp = m_state->lookUp;
    fresh->learned = m_state->learned;
    m_state = std::move(fresh);
}

QCoro::Task<void> MemberNameLookup::run(std::shared_ptr<State> state, TaskHandle task)
{
    QHash<UserID, QString> found;
    int looked = 0;
    while (!task->isCancelled() && !state->waiting.isEmpty()) {
        const UserID user = state->waiting.takeFirst();
        try {
            const QCoro::Task<QString> looking = state->lookUp(user);
            const QString name = co_await looking;
            if (!name.isEmpty())
                found.insert(user, name);
        } catch (const std::exception&) {
            // Offline, or unknown to the server: a later request may try again, and the
            // member's first message brings the name in any case.
            state->asked.remove(user);
        }
        if (task->isCancelled())
            break;
        ++looked;
        if (!found.isEmpty() && (looked % lookupsPerHandover == 0 || state->waiting.isEmpty()))
            state->learned(std::exchange(found, {}));
    }
    state->running = false;
}

} // namespace tessarin
