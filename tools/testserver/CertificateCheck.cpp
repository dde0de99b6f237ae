#include "tools/testserver/CertificateCheck.h"

#include "TessarinCore/Protocol/Proto.h"

#include "Platform/Crypto/CryptoError.h"
#include "Platform/Crypto/Ed25519.h"

#include <QtEndian>

namespace tessarin::testserver {

namespace {

QByteArray label(std::string_view text)
{
    return QByteArray(text.data(), qsizetype(text.size()));
}

bool verify(const QByteArray& key, const QByteArray& sig, const QByteArray& message)
{
    try {
        return crypto::Ed25519PublicKey::fromRaw(key).verify(sig, message);
    } catch (const crypto::CryptoError&) {
        return false;
    }
}

} // namespace

// TEMPORARY local parse until the certificate codec lands.
std::optional<CertificateCheck::Certified> CertificateCheck::certificate(const QByteArray& cert, const QByteArray& identityKey)
{
    if (cert.size() != Proto::deviceCertSize || cert.at(0) != 1)
        return std::nullopt;
    const QByteArray body = cert.left(Proto::deviceCertBodySize);
    if (!verify(identityKey, cert.mid(Proto::deviceCertBodySize), label(Proto::DS::deviceCert) + body))
        return std::nullopt;
    return Certified{QString::fromLatin1(cert.mid(1, 16).toHex()), QString::fromLatin1(cert.mid(17, 16).toHex()),
                     cert.mid(33, 32), cert.mid(65, 32), int(quint8(cert.at(97)))};
}

bool CertificateCheck::prekey(const QByteArray& deviceSigningKey, const QString& deviceId, quint32 prekeyId,
                              const QByteArray& pub, qint64 expiresAt, const QByteArray& sig)
{
    QByteArray message = label(Proto::DS::signedPrekey) + QByteArray::fromHex(deviceId.toLatin1());
    QByteArray number(4, '\0');
    qToBigEndian<quint32>(prekeyId, number.data());
    message += number + pub;
    QByteArray expiry(8, '\0');
    qToBigEndian<qint64>(expiresAt, expiry.data());
    message += expiry;
    return verify(deviceSigningKey, sig, message);
}

bool CertificateCheck::login(const QByteArray& deviceSigningKey, const QByteArray& nonce, const QString& deviceId,
                             const QByteArray& sig)
{
    return verify(deviceSigningKey, sig, label(Proto::DS::auth) + nonce + QByteArray::fromHex(deviceId.toLatin1()));
}

} // namespace tessarin::testserver
