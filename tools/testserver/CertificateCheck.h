#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace tessarin::testserver {

// The signature checks the server makes before it lists a device or a prekey, and at login.
namespace CertificateCheck {

struct Certified {
    QString userId;
    QString deviceId;
    QByteArray dkSigPub;
    QByteArray dkDhPub;
    int platform = 0;
};

// Parses a device certificate and checks it against the account's identity signing key.
std::optional<Certified> certificate(const QByteArray& cert, const QByteArray& identityKey);

bool prekey(const QByteArray& deviceSigningKey, const QString& deviceId, quint32 prekeyId, const QByteArray& pub,
            qint64 expiresAt, const QByteArray& sig);

// The login signature: the authentication label, the nonce bytes and the device id bytes.
bool login(const QByteArray& deviceSigningKey, const QByteArray& nonce, const QString& deviceId, const QByteArray& sig);

} // namespace CertificateCheck

} // namespace tessarin::testserver
