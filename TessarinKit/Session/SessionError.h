#pragma once

#include "TessarinCore/Identifiers/TypedID.h"

#include <QByteArray>
#include <QString>

#include <exception>
#include <optional>

namespace tessarin {

// The session engine's failures. They carry no user text: the application model maps each case.
class SessionError : public std::exception {
public:
    enum class Kind {
        noVerifiedDevice,
        identityChanged,
        tooManyRecipients,
        notAGroup,
        notGroupMember,
        groupChainBroken,
        notRegistered,
        notConnected,
        alreadyRegistered,
        accountGone,
    };

    static SessionError noVerifiedDevice(const UserID& user);
    static SessionError identityChanged(const UserID& user);
    static SessionError tooManyRecipients(qint64 count);
    static SessionError notAGroup(const ConversationID& conversation);
    static SessionError notGroupMember(const ConversationID& conversation);
    static SessionError groupChainBroken(const ConversationID& conversation, const QString& reason);
    static SessionError notRegistered();
    static SessionError notConnected();
    // This installation already holds an account's keys; registering would replace them.
    static SessionError alreadyRegistered();
    // The recipient's account lists no device any more (deregistered) or is unknown to the server.
    static SessionError accountGone(const UserID& user);

    Kind kind() const { return m_kind; }
    std::optional<UserID> userID() const { return m_user; }
    std::optional<ConversationID> conversationID() const { return m_conversation; }
    qint64 count() const { return m_count; }
    QString reason() const { return m_reason; }

    // For logs: the case and its values.
    QString description() const;
    const char* what() const noexcept override { return m_what.constData(); }
    bool operator==(const SessionError& other) const;

private:
    explicit SessionError(Kind kind);
    void finish();

    Kind m_kind;
    std::optional<UserID> m_user;
    std::optional<ConversationID> m_conversation;
    qint64 m_count = 0;
    QString m_reason;
    QByteArray m_what;
};

// A message that may not be recalled (too old, not sent, not ours).
class RecallError : public std::exception {
public:
    enum class Kind { notRecallable };
    static RecallError notRecallable() { return RecallError(); }
    Kind kind() const { return Kind::notRecallable; }
    QString description() const;
    const char* what() const noexcept override;
    bool operator==(const RecallError& other) const { return kind() == other.kind(); }
};

} // namespace tessarin
