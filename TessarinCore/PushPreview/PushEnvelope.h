#pragma once

#include <QByteArray>
#include <QJsonObject>

#include <optional>

namespace tessarin {

// What a remote notification carries so a device that is not connected can check the sender's
// signature and open the preview: JSON inside the push service's payload, at most 4 KB.
struct PushEnvelope {
    qint64 version = 1;                        // "v"
    QByteArray header;                         // "h": the message header as in the envelope
    QByteArray wrappedKey;                     // "w": the message key wrapped for this device
    std::optional<QByteArray> encryptedPreview; // "p": the envelope's push part, absent when none
    QByteArray signature;                      // "g"
    QByteArray ciphertextHash;                 // "ch": SHA-256 of the envelope's ciphertext

    friend bool operator==(const PushEnvelope&, const PushEnvelope&) = default;

    static constexpr qsizetype maxPayloadSize = 4096;

    // Throws ProtoError::malformed for a payload over 4 KB, pushjson::DecodingError for a
    // missing key, a wrong type or bad Base64. Other keys of the payload are ignored.
    static PushEnvelope fromApnsPayload(const QByteArray& payload);
    static PushEnvelope fromJson(const QJsonObject& object);
    QJsonObject toJson() const;
};

} // namespace tessarin
