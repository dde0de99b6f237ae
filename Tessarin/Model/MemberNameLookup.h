#pragma once

#include "Tessarin/Model/ModelTask.h"
#include "TessarinCore/Identifiers/TypedID.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>

namespace tessarin {

// Asks the directory for the names of group members this device has not met yet, so that they
// are known as soon as the group is, not only after a member's first message. One lookup runs
// at a time, a user is asked for once per sign-in unless that lookup failed (a later request
// tries again), and the queue is bounded, so a large group cannot flood the server.
class MemberNameLookup {
public:
    // One user's name from the directory; throws when it cannot be had.
    using LookUp = std::function<QCoro::Task<QString>(UserID)>;
    // Names found, handed over after every few lookups and when the queue is empty; never
    // after a reset.
    using Learned = std::function<void(QHash<UserID, QString>)>;

    static constexpr int maximumWaiting = 64;
    static constexpr int lookupsPerHandover = 9; // one group mosaic

    MemberNameLookup(LookUp lookUp, Learned learned);
    ~MemberNameLookup();
    MemberNameLookup(const MemberNameLookup&) = delete;
    MemberNameLookup& operator=(const MemberNameLookup&) = delete;

    // Queues the users not asked for before; those beyond the bound are left for a later request.
    void request(const QList<UserID>& users);
    // Stops the running lookups and forgets who was asked for (sign-out, shutdown).
    void reset();

    bool isRunning() const { return m_state->running; }

private:
    struct State {
        LookUp lookUp;
        Learned learned;
        QSet<UserID> asked;
        QList<UserID> waiting;
        bool running = false;
    };
    static QCoro::Task<void> run(std::shared_ptr<State> state, TaskHandle task);

    std::shared_ptr<State> m_state;
    TaskHandle m_task;
};

} // namespace tessarin
