#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>

namespace tessarin {

// Holds back late call invites: an invite for a call this device hung up within 120 s is dropped,
// one that arrives more than 3 s after it was sent is looked at again 1.5 s later.
struct CallInviteGate {
    struct Decision {
        enum class Kind { defer, drop, deliverNow };
        Kind kind = Kind::deliverNow;
        double seconds = 0; // for defer

        static Decision deferBy(double seconds) { return {Kind::defer, seconds}; }
        static Decision drop() { return {Kind::drop}; }
        static Decision deliverNow() { return {Kind::deliverNow}; }

        // The case name, a deferral with its seconds: "defer(1.5)".
        QString text() const;
        bool operator==(const Decision& other) const
        {
            return kind == other.kind && (kind != Kind::defer || seconds == other.seconds);
        }
    };

    static constexpr qint64 terminalMemoryMs = 120000;

    // When this device last sent a hangup, per call id.
    QHash<QString, QDateTime> terminalAt;

    Decision decide(const QString& callId, qint64 expiresAt, const QDateTime& now) const;
    // True while a hangup for callId is younger than 120 s.
    bool recentlyEnded(const QString& callId, const QDateTime& now) const;
    void prune(const QDateTime& now);
};

} // namespace tessarin
