/*
 * Builds the session's exceptions so that what() can stay noexcept. Each SessionError factory
 * picks one kind, stores the values that belong to it and calls finish(), which renders
 * description() into bytes the error owns. finish() has to come last, because what() returns only
 * those bytes and a field set afterwards would not show in them. description() dereferences the
 * optional user or conversation its kind needs, so a new kind needs a matching factory and switch
 * case. RecallError holds no values and returns fixed text.
 */
#include "TessarinKit/Session/SessionError.h"

namespace tessarin {

SessionError::SessionError(Kind kind)
    : m_kind(kind)
{
}

void SessionError::finish()
{
    // The bytes live in the error itself, so the pointer from what() stays valid as long as the
    // error does. For a count of 300 they read tooManyRecipients(300).
    m_what = description().toUtf8();
}

SessionError SessionError::noVerifiedDevice(const UserID& user)
{
    SessionError error(Kind::noVerifiedDevice);
    error.m_user = user;
    error.finish();
    return error;
}

SessionError SessionError::identityChanged(const UserID& user)
{
    SessionError error(Kind::identityChanged);
    error.m_user = user;
    error.finish();
    return error;
}

SessionError SessionError::tooManyRecipients(qint64 count)
{
    SessionError error(Kind::tooManyRecipients);
    error.m_count = count;
    error.finish();
    return error;
}

SessionError SessionError::notAGroup(const ConversationID& conversation)
{
    SessionError error(Kind::notAGroup);
    error.m_conversation = conversation;
    error.finish();
    return error;
}

SessionError SessionError::notGroupMember(const ConversationID& conversation)
{
    SessionError error(Kind::notGroupMember);
    error.m_conversation = conversation;
    error.finish();
    return error;
}

SessionError SessionError::groupChainBroken(const ConversationID& conversation, const QString& reason)
{
    SessionError error(Kind::groupChainBroken);
    error.m_conversation = conversation;
    error.m_reason = reason;
    error.finish();
    return error;
}

SessionError SessionError::notRegistered()
{
    SessionError error(Kind::notRegistered);
    error.finish();
    return error;
}

SessionError SessionError::notConnected()
{
    SessionError error(Kind::notConnected);
    error.finish();
    return error;
}

SessionError SessionError::alreadyRegistered()
{
    SessionError error(Kind::alreadyRegistered);
    error.finish();
    return error;
}

SessionError SessionError::accountGone(const UserID& user)
{
    SessionError error(Kind::accountGone);
    error.m_user = user;
    error.finish();
    return error;
}

QString SessionError::description() const
{
    // No optional is tested here: the factories for the user kinds set m_user, and those for the
    // group kinds set m_conversation, before finish() first calls this.
    switch (m_kind) {
    case Kind::noVerifiedDevice:
        return QStringLiteral("noVerifiedDevice(%1)").arg(m_user->shortHex());
    case Kind::identityChanged:
        return QStringLiteral("identityChanged(%1)").arg(m_user->shortHex());
    case Kind::tooManyRecipients:
        return QStringLiteral("tooManyRecipients(%1)").arg(m_count);
    case Kind::notAGroup:
        return QStringLiteral("notAGroup(%1)").arg(m_conversation->shortHex());
    case Kind::notGroupMember:
        return QStringLiteral("notGroupMember(%1)").arg(m_conversation->shortHex());
    case Kind::groupChainBroken:
        return QStringLiteral("groupChainBroken(%1, %2)").arg(m_conversation->shortHex(), m_reason);
    case Kind::notRegistered:
        return QStringLiteral("notRegistered");
    case Kind::notConnected:
        return QStringLiteral("notConnected");
    case Kind::alreadyRegistered:
        return QStringLiteral("alreadyRegistered");
    case Kind::accountGone:
        return QStringLiteral("accountGone(%1)").arg(m_user->shortHex());
    }
    return {};
}

// m_what is left out because it is derived from the fields compared here.
bool SessionError::operator==(const SessionError& other) const
{
    return m_kind == other.m_kind && m_user == other.m_user && m_conversation == other.m_conversation
        && m_count == other.m_count && m_reason == other.m_reason;
}

QString RecallError::description() const
{
    return QStringLiteral("超过 2 分钟的消息不能撤回");
}

const char* RecallError::what() const noexcept
{
    // A literal needs no allocation and outlives the error. The wording repeats description(), so
    // the two have to be changed together.
    return "超过 2 分钟的消息不能撤回";
}

} // namespace tessarin
