/*
 * Builds the message once, at construction, so that what() can stay noexcept and just return a
 * pointer.
 */
#include "Platform/Crypto/CryptoError.h"

namespace tessarin::crypto {

// description() reads m_kind and m_detail, so both must stay declared before m_what.
CryptoError::CryptoError(Kind kind, QString detail)
    : m_kind(kind), m_detail(std::move(detail)), m_what(description().toStdString())
{
}

QString CryptoError::description() const
{
    switch (m_kind) {
    case Kind::invalidKeyLength:
        return QStringLiteral("密钥长度无效: %1").arg(m_detail);
    case Kind::invalidPublicKey:
        return QStringLiteral("无效的公钥: %1").arg(m_detail);
    case Kind::libraryFailure:
        break;
    }
    return QStringLiteral("加密库操作失败: %1").arg(m_detail);
}

} // namespace tessarin::crypto
