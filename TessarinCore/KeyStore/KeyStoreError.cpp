/*
 * Builds key store errors through one factory per kind, each leaving the payload fields its kind
 * does not use at zero or empty. The text for what() is made once, during construction, so what()
 * only hands out a pointer.
 */
#include "TessarinCore/KeyStore/KeyStoreError.h"

namespace tessarin {

// m_what has to stay the last member: members are initialised in declaration order and
// description() reads the others.
KeyStoreError::KeyStoreError(Kind kind, QString account, int code, QString message, qint64 expected, qint64 actual)
    : m_kind(kind), m_account(std::move(account)), m_code(code), m_message(std::move(message)),
      m_expected(expected), m_actual(actual), m_what(description().toStdString())
{
}

KeyStoreError KeyStoreError::notFound(const QString& account)
{
    return KeyStoreError(Kind::notFound, account, 0, {}, 0, 0);
}

KeyStoreError KeyStoreError::status(int code, const QString& account, const QString& message)
{
    return KeyStoreError(Kind::status, account, code, message, 0, 0);
}

KeyStoreError KeyStoreError::unexpectedLength(qint64 expected, qint64 actual)
{
    return KeyStoreError(Kind::unexpectedLength, {}, 0, {}, expected, actual);
}

QString KeyStoreError::description() const
{
    switch (m_kind) {
    case Kind::notFound:
        return QStringLiteral("钥匙串中找不到条目: ") + m_account;
    case Kind::status: {
        // Without a keychain text, code -26275 reads "OSStatus -26275".
        const QString message = m_message.isEmpty() ? QStringLiteral("OSStatus %1").arg(m_code) : m_message;
        return QStringLiteral("钥匙串操作失败 [") + m_account + QStringLiteral("]: ") + message;
    }
    case Kind::unexpectedLength:
        break;
    }
    return QStringLiteral("密钥长度为 %1，期望 %2").arg(m_actual).arg(m_expected);
}

} // namespace tessarin
