#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace tessarin {

// A request for an author's epoch key, and the share that answers it (the request with mek).
// Travels as JSON in the body of a momentsKeyRequest or momentsKeyShare message.
struct MomentKeyRequest {
    QString requestId; // a message id in hexadecimal
    QString owner;     // the author's user id in hexadecimal
    qint64 epochId = 0;
    QString postId;
    std::optional<QString> mek; // standard base64 of the 32 key bytes; shares only

    bool operator==(const MomentKeyRequest&) const = default;

    // The three ids parse and the epoch fits 32 bits without sign.
    bool isValid() const;

    QByteArray encoded() const;
    // Throws payloadjson::MalformedError.
    static MomentKeyRequest decode(const QByteArray& bytes);
};

} // namespace tessarin
