#pragma once

#include "Platform/Crypto/Ed25519.h"
#include "Platform/Crypto/X25519.h"
#include "TessarinCore/Crypto/DeviceLink.h"
#include "TessarinCore/Identifiers/TypedID.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <exception>
#include <optional>

// The key exchange by which a new device joins an account: the new device shows an offer as a
// QR code, the signed-in device answers with a hello, both derive one key and show the same
// six-digit code, and only after the user has confirmed that code on the signed-in device is
// the account hand-over sealed under that key.
namespace tessarin::DeviceLinkSession {

using Derived = DeviceLink::Derived;

// The content of the QR code.
struct Offer {
    std::uint8_t version = 1;
    SyncItemID sessionID;
    DeviceID deviceID;
    QByteArray dkSigPub;  // Ed25519, 32 bytes
    QByteArray dkDhPub;   // X25519, 32 bytes
    QByteArray spkPub;    // X25519, 32 bytes: the new device's first signed prekey (id 0)
    QByteArray spkSig;    // 64 bytes, by dkSig
    qint64 spkExpiresAt = 0; // milliseconds since 1970
    QByteArray nonce;     // 16 bytes

    // "tessarin-link:1:<session hex>:<device hex>:<four base64url keys and signature>:<expiry>:<nonce>"
    QString qrString() const;
    // Throws ProtoError (malformed, unsupportedVersion) with the texts of a bad QR text.
    static Offer parse(const QString& text);
    // The server-side session that carries the hello.
    SyncItemID helloSessionID() const;
    // The associated data of the sealed hand-over: label and every field of the offer.
    QByteArray transcript() const;

    friend bool operator==(const Offer&, const Offer&) = default;
};

// The new device's pending link; holds its new private keys in memory only.
struct Attempt {
    Offer offer;
    crypto::Ed25519PrivateKey dkSig;
    crypto::X25519PrivateKey dkDh;
    crypto::X25519PrivateKey spk;
    std::optional<QByteArray> hello; // the signed-in device's ephemeral key, once received
};

// The signed-in device's side of one link.
class Authorization {
public:
    Authorization(Offer offer, crypto::X25519PrivateKey ephemeral, Derived derived);

    const Offer& offer() const { return m_offer; }
    const Derived& derived() const { return m_derived; }
    // What is posted to the hello session: the ephemeral public key, 32 bytes.
    QByteArray hello() const { return m_ephemeral.publicKey().raw(); }
    QString code() const { return m_derived.code; }

    // Called once the user has seen the same code on both screens; until then nothing is sealed.
    void confirmCode() { m_confirmed = true; }
    bool isConfirmed() const { return m_confirmed; }

private:
    Offer m_offer;
    crypto::X25519PrivateKey m_ephemeral;
    Derived m_derived;
    bool m_confirmed = false;
};

// Sealing was asked for before the user confirmed the code.
class CodeNotConfirmed : public std::exception {
public:
    const char* what() const noexcept override;
};

struct Opened {
    QByteArray payload;
    QString code;
};

// New device: fresh keys, a prekey valid for `prekeyLifetimeSeconds` signed by the new signing
// key, a random session id and nonce.
Attempt makeOffer(const QDateTime& now, qint64 prekeyLifetimeSeconds);
// First 16 bytes of SHA-256(hello label ‖ session id).
SyncItemID helloSessionID(QByteArrayView sessionID);

// Signed-in device: checks the offer's prekey signature (ProtoError::signatureInvalid), then
// agrees on the link key with a fresh ephemeral key.
Authorization authorize(const Offer& offer);
// New device: the same code as the signed-in device shows; remembers the hello.
// Throws ProtoError::badKeyLength(32, n) for a hello of another length.
QString acceptHello(QByteArrayView hello, Attempt& attempt);
// hello ‖ ciphertext ‖ tag with the offer transcript as associated data. Throws
// CodeNotConfirmed unless the authorization's code was confirmed.
QByteArray sealPayload(QByteArrayView payload, const Authorization& authorization);
// Throws ProtoError::truncated (under 49 bytes), linkHelloMismatch (no hello seen yet, or the
// payload's key is not that hello) or decryptionFailed.
Opened openPayload(QByteArrayView sealed, const Attempt& attempt);

Derived derive(QByteArrayView secret, QByteArrayView deviceID, QByteArrayView nonce);

} // namespace tessarin::DeviceLinkSession
