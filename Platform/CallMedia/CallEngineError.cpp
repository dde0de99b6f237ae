/*
 * Turns an engine failure into text for logs and what(), made of the kind's name and, if there is
 * one, a detail after a colon.
 */
#include "Platform/CallMedia/CallEngineError.h"

namespace tessarin {

namespace {
const char* kindName(CallEngineError::Kind kind)
{
    switch (kind) {
    case CallEngineError::Kind::notPrepared: return "notPrepared";
    case CallEngineError::Kind::closed: return "closed";
    case CallEngineError::Kind::missingLocalDescription: return "missingLocalDescription";
    case CallEngineError::Kind::missingSessionDescription: return "missingSessionDescription";
    case CallEngineError::Kind::peerConnectionUnavailable: return "peerConnectionUnavailable";
    case CallEngineError::Kind::configurationRejected: return "configurationRejected";
    case CallEngineError::Kind::mediaUnavailable: return "mediaUnavailable";
    }
    return "unknown";
}
} // namespace

// m_what is built last because description() reads the other two members, so their declaration
// order matters. Kind closed with detail "x" gives "closed: x". Storing the bytes keeps the
// pointer from what() valid while the error lives.
CallEngineError::CallEngineError(Kind kind, QString detail)
    : m_kind(kind), m_detail(std::move(detail)), m_what(description().toUtf8())
{
}

QString CallEngineError::description() const
{
    const QString name = QString::fromLatin1(kindName(m_kind));
    return m_detail.isEmpty() ? name : name + QStringLiteral(": ") + m_detail;
}

} // namespace tessarin
