/*
 * Decides what happens to a call invite from two facts: when its call was last marked as over, and
 * how old the invite is. The caller fills terminalAt; decide only reads it, and prune keeps it
 * from growing.
 */
#include "Tessarin/Calls/CallInviteGate.h"

namespace tessarin {

QString CallInviteGate::Decision::text() const
{
    switch (kind) {
    case Kind::defer: return QStringLiteral("defer(%1)").arg(seconds);
    case Kind::drop: return QStringLiteral("drop");
    case Kind::deliverNow: return QStringLiteral("deliverNow");
    }
    return {};
}

bool CallInviteGate::recentlyEnded(const QString& callId, const QDateTime& now) const
{
    const auto it = terminalAt.constFind(callId);
    return it != terminalAt.constEnd() && it->msecsTo(now) < terminalMemoryMs;
}

CallInviteGate::Decision CallInviteGate::decide(const QString& callId, qint64 expiresAt, const QDateTime& now) const
{
    if (recentlyEnded(callId, now))
        return Decision::drop();
    // The caller sets the expiry 60 s after it created the offer.
    const double sentAt = static_cast<double>(expiresAt) / 1000.0 - 60.0;
    // With expiresAt at 1,000,000 ms the offer dates from 940 s; at 944 s it is 4 s late and is
    // deferred. Exactly 3 s still delivers.
    const double lateness = static_cast<double>(now.toMSecsSinceEpoch()) / 1000.0 - sentAt;
    if (lateness > 3.0)
        return Decision::deferBy(1.5);
    return Decision::deliverNow();
}

void CallInviteGate::prune(const QDateTime& now)
{
    // The limit mirrors recentlyEnded, so pruning never changes a decision.
    for (auto it = terminalAt.begin(); it != terminalAt.end();) {
        if (it->msecsTo(now) >= terminalMemoryMs)
            it = terminalAt.erase(it);
        else
            ++it;
    }
}

} // namespace tessarin
