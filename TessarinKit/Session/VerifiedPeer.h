#pragma once

#include "Platform/Crypto/Ed25519.h"
#include "Platform/Crypto/X25519.h"
#include "TessarinCore/Crypto/DeviceCert.h"
#include "TessarinCore/Identifiers/TypedID.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <exception>

namespace tessarin {

// One device of a peer whose certificate the peer's identity key signed and whose signed
// prekey the device key signed.
struct VerifiedDevice {
    DeviceID deviceID;
    DeviceCert cert;
    std::uint32_t spkID = 0;
    crypto::X25519PublicKey spkPub;
    qint64 spkExpiresAt = 0;
};

// A peer's key directory after verification: only devices that passed are kept.
struct VerifiedPeer {
    struct Rejected {
        QString deviceID; // exactly as the directory wrote it
        QString reason;
        bool operator==(const Rejected&) const = default;
    };

    UserID userID;
    QString username;
    crypto::Ed25519PublicKey ikSigPub;
    crypto::X25519PublicKey ikDhPub;
    QList<VerifiedDevice> devices; // directory order
    qint64 dirVersion = 0;
    QByteArray dirHead;
    QList<Rejected> rejected;
};

// Why a directory or one of its devices is unusable.
class DirectoryError : public std::exception {
public:
    enum class Kind { malformed, noVerifiableDevice };
    static DirectoryError malformed(const QString& text);
    static DirectoryError noVerifiableDevice(const QStringList& rejected);

    Kind kind() const { return m_kind; }
    QString text() const { return m_text; }
    QStringList rejected() const { return m_rejected; }
    QString description() const;
    const char* what() const noexcept override { return m_what.constData(); }

private:
    DirectoryError(Kind kind, QString text, QStringList rejected);
    Kind m_kind;
    QString m_text;
    QStringList m_rejected;
    QByteArray m_what;
};

} // namespace tessarin
