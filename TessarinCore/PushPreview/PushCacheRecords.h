#pragma once

#include "TessarinCore/Identifiers/TypedID.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <cstdint>
#include <optional>

// The records of the push-preview cache, stored as JSON objects keyed by field name.
namespace tessarin {

// The signed-in account and the user's notification settings.
struct PushCacheAccount {
    enum class PreviewPolicy { full, names, hidden };

    QString userID;   // 32 lower-case hex characters
    QString deviceID; // 32 lower-case hex characters
    std::uint32_t prekeyID = 0;
    QList<std::uint32_t> retainedPrekeyIDs; // the current one included
    QString keychainService;
    bool enabled = true;
    PreviewPolicy previewPolicy = PreviewPolicy::full;
    std::optional<QString> sound;
    QSet<QString> mutedConversations;
    std::optional<QMap<QString, QString>> conversationNames; // keyed by conversation id hex

    friend bool operator==(const PushCacheAccount&, const PushCacheAccount&) = default;

    // The current prekey is the largest id given (0 for none).
    static PushCacheAccount make(const UserID& user, const DeviceID& device, const QList<std::uint32_t>& prekeyIDs,
                                 const QString& keychainService, bool enabled, PreviewPolicy previewPolicy,
                                 const std::optional<QString>& sound, const QSet<QString>& mutedConversations,
                                 const std::optional<QMap<QString, QString>>& conversationNames);

    QJsonObject toJson() const;
    // Throws pushjson::DecodingError.
    static PushCacheAccount fromJson(const QJsonObject& object);
};

// One device that may send to this account, with its user's identity keys.
struct PushCacheSender {
    QByteArray signingKey;   // Ed25519 public key of the sending user
    QByteArray agreementKey; // X25519 public key of the sending user
    QByteArray certificate;  // the sending device's certificate
    std::optional<QString> displayName;

    friend bool operator==(const PushCacheSender&, const PushCacheSender&) = default;

    QJsonObject toJson() const;
    static PushCacheSender fromJson(const QJsonObject& object);
};

// The current members of one group.
struct PushCacheGroup {
    QString conversationID; // 32 hex characters
    std::uint32_t epoch = 0;
    QSet<QString> members; // user ids, 32 lower-case hex characters each

    friend bool operator==(const PushCacheGroup&, const PushCacheGroup&) = default;

    static PushCacheGroup make(const ConversationID& conversation, std::uint32_t epoch, const QSet<UserID>& members);

    QJsonObject toJson() const;
    static PushCacheGroup fromJson(const QJsonObject& object);
};

} // namespace tessarin
