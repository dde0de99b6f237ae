#pragma once

#include "Platform/Crypto/Ed25519.h"
#include "TessarinCore/Crypto/GroupOp.h"
#include "TessarinCore/Identifiers/TypedID.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>

// Replay of a group's chain of signed membership operations, and the small helpers the
// messaging services use around it.
namespace tessarin::GroupChain {

struct State {
    explicit State(const ConversationID& conversation) : convID(conversation) {}

    ConversationID convID;
    std::optional<std::uint32_t> epoch;
    QByteArray headHash = QByteArray(32, '\0');
    std::optional<UserID> creator;
    QSet<UserID> members;
    QSet<UserID> admins;
    QHash<UserID, std::uint32_t> joinedEpoch;
    std::optional<QByteArray> nameHash;
    std::optional<QByteArray> avatarHash;

    bool isMember(const UserID& user) const { return members.contains(user); }
    bool isAdmin(const UserID& user) const { return admins.contains(user); }
    bool lacksAdmin() const { return !members.isEmpty() && admins.isEmpty(); }
    // After the last epoch a u32 can hold there is none; 2^32 matches no operation.
    std::uint64_t nextEpoch() const { return epoch ? std::uint64_t(*epoch) + 1 : 0; }

    friend bool operator==(const State&, const State&) = default;
};

struct ReplayResult {
    State state;
    std::optional<std::uint32_t> brokenAt;
    std::optional<QString> reason;

    bool isIntact() const { return !brokenAt.has_value(); }
};

// Why replay stopped at an operation.
class ChainError : public std::exception {
public:
    enum class Kind {
        epochOutOfOrder,
        prevHashMismatch,
        unknownActor,
        badSignature,
        actorNotMember,
        notPermitted,
        badPayload,
        convIDMismatch,
        unsupportedVersion,
        notCreateAtZero,
    };

    static ChainError epochOutOfOrder(std::uint64_t expected, std::uint32_t got);
    static ChainError prevHashMismatch(std::uint32_t epoch);
    static ChainError unknownActor(const UserID& user);
    static ChainError badSignature(std::uint32_t epoch);
    static ChainError actorNotMember(std::uint32_t epoch, const UserID& actor);
    static ChainError notPermitted(std::uint32_t epoch, const UserID& actor, Proto::GroupOpType op);
    static ChainError badPayload(std::uint32_t epoch, const QString& reason);
    static ChainError convIDMismatch(std::uint32_t epoch);
    static ChainError unsupportedVersion(std::uint8_t version);
    static ChainError notCreateAtZero();

    Kind kind() const { return m_kind; }
    // The text replay records for this error.
    const QString& reasonText() const { return m_reason; }
    const char* what() const noexcept override { return m_what.c_str(); }

    bool operator==(const ChainError& other) const { return m_kind == other.m_kind && m_reason == other.m_reason; }

private:
    ChainError(Kind kind, QString reason);

    Kind m_kind;
    QString m_reason;
    std::string m_what;
};

// The identity signing key of a user, or nothing for a user whose key is not held. May throw;
// replay records what it throws.
using SigningKeyLookup = std::function<std::optional<crypto::Ed25519PublicKey>(const UserID&)>;

// Checks one operation against the state and returns the state after it; `s` is untouched.
// Throws ChainError for an operation that breaks a rule.
State apply(const State& s, const GroupOp& op, const SigningKeyLookup& signingKey);

// Sorts the operations by epoch (stable) and applies them from the empty state, stopping at
// the first one that breaks a rule. Each operation applies entirely or not at all. Never throws.
ReplayResult replay(const ConversationID& convID, const QList<GroupOp>& ops, const SigningKeyLookup& signingKey);

// SHA-256 of the name's UTF-8 bytes.
QByteArray hashName(const QString& name);
// The value of the group-epoch header extension: 4 bytes big-endian.
QByteArray epochBytes(std::uint32_t epoch);
std::optional<std::uint32_t> epoch(QByteArrayView bytes);
// The chain error's reason text, else the error's own description.
QString reasonText(const std::exception& error);

} // namespace tessarin::GroupChain
