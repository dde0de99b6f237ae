/*
 * Builds directory errors whose what() text is rendered once, at construction, from the kind and
 * its values.
 */
#include "TessarinKit/Session/VerifiedPeer.h"

namespace tessarin {

// description() reads the kind, text and list, so m_what has to stay declared after them: members
// are initialised in declaration order.
DirectoryError::DirectoryError(Kind kind, QString text, QStringList rejected)
    : m_kind(kind)
    , m_text(std::move(text))
    , m_rejected(std::move(rejected))
    , m_what(description().toUtf8())
{
}

DirectoryError DirectoryError::malformed(const QString& text)
{
    return DirectoryError(Kind::malformed, text, {});
}

DirectoryError DirectoryError::noVerifiableDevice(const QStringList& rejected)
{
    return DirectoryError(Kind::noVerifiableDevice, {}, rejected);
}

QString DirectoryError::description() const
{
    if (m_kind == Kind::malformed)
        return QStringLiteral("malformed: %1").arg(m_text);
    return QStringLiteral("noVerifiableDevice: [%1]").arg(m_rejected.join(QStringLiteral(", ")));
}

} // namespace tessarin
