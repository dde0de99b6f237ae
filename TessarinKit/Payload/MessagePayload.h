#pragma once

#include "TessarinCore/Identifiers/TypedID.h"
#include "TessarinKit/Payload/CallCandidate.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <exception>
#include <optional>

namespace tessarin {

// The plaintext of every end-to-end message: one JSON object with short keys, written with
// sorted keys. Other clients read and write the same bytes, so keys and types are fixed.
struct MessagePayload {
    enum class Kind {
        text,
        image,
        file,
        voice,
        recall,
        receipt,
        typing,
        groupMeta,
        momentsKey,
        momentsKeyRequest,
        momentsKeyShare,
        profile,
        syncBump,
        deviceAdded,
        callInvite,
        callAnswer,
        callHangup,
        callRinging,
        callCandidates,
        callNegotiate,
        callLog,
    };
    static QString rawValue(Kind kind);
    static std::optional<Kind> kindFromRawValue(const QString& raw);

    // The message a text replies to.
    struct Quote {
        QString mid;       // hex id of the quoted message
        QString senderUid; // hex id of its sender
        QString preview;   // the quoted text as the replier saw it
        bool operator==(const Quote&) const = default;
    };

    // A separately sealed thumbnail blob.
    struct Thumb {
        QString blobId;
        QString key;         // Base64 of the 32-byte blob key
        QString noncePrefix; // Base64 of the 4-byte nonce prefix
        QString sha256;      // Base64 of the digest of the sealed blob
        qint64 size = 0;
        qint64 chunkSize = 0;
        qint64 chunks = 0;
        std::optional<qint64> w;
        std::optional<qint64> h;
        bool operator==(const Thumb&) const = default;
    };

    // One sealed blob of a message.
    struct Attachment {
        QString blobId;
        QString key;
        QString noncePrefix;
        QString sha256;
        qint64 size = 0; // plaintext bytes
        qint64 chunkSize = 0;
        qint64 chunks = 0;
        std::optional<QString> mime;
        std::optional<QString> name;
        std::optional<qint64> w;
        std::optional<qint64> h;
        std::optional<qint64> durMs;
        std::optional<QString> waveform;
        std::optional<Thumb> thumb;
        bool operator==(const Attachment&) const = default;

        // The descriptor on its own, as other records embed it; reading throws
        // payloadjson::MalformedError.
        QJsonObject toJson() const;
        static Attachment fromJson(const QJsonObject& object);
    };

    // Decoding failures: an unknown kind (a newer peer's; consumed and ignored by the receiver)
    // or a malformed record.
    class DecodeError : public std::exception {
    public:
        enum class Kind { unknownKind, malformed };
        static DecodeError unknownKind(const QString& rawKind);
        static DecodeError malformed(const QString& description);
        Kind kind() const { return m_kind; }
        QString rawKind() const { return m_rawKind; }
        QString description() const { return m_description; }
        const char* what() const noexcept override { return m_utf8.constData(); }

    private:
        DecodeError(Kind kind, QString rawKind, QString description);
        Kind m_kind;
        QString m_rawKind;
        QString m_description;
        QByteArray m_utf8;
    };

    Kind t = Kind::text;
    std::optional<QString> b;
    std::optional<Quote> quote;
    std::optional<QStringList> mentions;
    std::optional<QList<Attachment>> att;
    std::optional<QString> target;
    std::optional<QString> upTo;
    std::optional<QString> name;
    std::optional<quint32> epochId;
    std::optional<QString> mek;
    std::optional<bool> active;
    std::optional<qint64> seq;
    std::optional<QStringList> viewedBlobs;
    std::optional<bool> requestViewed;
    std::optional<QString> callId;
    std::optional<QString> sdp;
    std::optional<QList<CallCandidate>> cands;
    std::optional<QString> sdpType;
    std::optional<qint64> expiresAt;
    std::optional<QString> reason;
    std::optional<QString> toDevice;
    std::optional<QString> outcome;
    std::optional<qint64> durationSec;

    bool operator==(const MessagePayload&) const = default;

    QByteArray encode() const;
    static MessagePayload decode(const QByteArray& bytes);

    static MessagePayload text(const QString& body, const std::optional<Quote>& quote = std::nullopt,
                               const std::optional<QStringList>& mentions = std::nullopt);
    static MessagePayload recall(const MessageID& target);

    std::optional<QString> previewText() const;
    std::optional<QString> storedBody() const;
    bool isControl() const;
    bool isViewedStateReceipt() const;
    int pushKind() const;
};

} // namespace tessarin
