#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace tessarin {

// The account hand-over a signed-in device seals for a newly linked one: every secret of the
// account. Kept in memory only; never written to a file, a log or the store.
struct LinkPayload {
    // Where the sealed chat-history archive lies on the server and how to open it.
    struct HistoryRef {
        QString blobId;
        QString key;         // base64 of the 32-byte blob key
        QString noncePrefix; // base64
        QString sha256;      // base64 of the digest of the sealed file
        qint64 chunkSize = 0;
        qint64 chunks = 0;
        bool operator==(const HistoryRef&) const = default;
    };

    QString userId;
    QString username;
    QString serverURL;
    QString ikSigPriv; // base64 of the raw identity keys and the account data key
    QString ikDhPriv;
    QString adk;
    std::optional<HistoryRef> history;

    QByteArray toJson() const;
    // Throws JsonDecodeError naming what is missing or of the wrong type.
    static LinkPayload fromJson(const QByteArray& json);
    bool operator==(const LinkPayload&) const = default;
};

} // namespace tessarin
