#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// The key, nonce and six-digit confirmation code of a device link, from the X25519 secret both
// devices share, the new device's id and the offer's nonce.
namespace tessarin::DeviceLink {

struct Derived {
    QByteArray key;   // 32 bytes
    QByteArray nonce; // 12 bytes
    QString code;     // six decimal digits

    friend bool operator==(const Derived&, const Derived&) = default;
};

Derived derive(QByteArrayView secret, QByteArrayView deviceID, QByteArrayView nonce);

} // namespace tessarin::DeviceLink
