#pragma once

#include "TessarinCore/Identifiers/TypedID.h"
#include "TessarinKit/Payload/MessagePayload.h"
#include "TessarinStorage/Social/FavoriteRecord.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <exception>
#include <optional>

namespace tessarin {

// A sync payload, settings or favorite snapshot that does not decode: not a JSON object, a
// member of the wrong type, or a required favorite member missing.
class SyncPayloadError : public std::exception {
public:
    explicit SyncPayloadError(QString description);
    QString description() const { return m_description; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_description;
    QByteArray m_utf8;
};

// The account settings that follow the account to every device; absent members are unset.
struct AccountSettings {
    std::optional<bool> momentsReminders;
    std::optional<bool> momentsOnlyDirectInteractions;
    std::optional<qint64> momentsHistoryEpochs;
    std::optional<bool> translateReceivedMessages;
    std::optional<QString> translationLanguage;
    std::optional<bool> transcribeVoiceMessages;
    std::optional<QString> voiceRecognitionLanguage;

    // Each member of this one when present, else the base's.
    AccountSettings merged(const AccountSettings& over) const;
    bool operator==(const AccountSettings&) const = default;
};

// A favorite as it travels between the user's devices; its local path never does.
struct FavoriteSnapshot {
    QString kind;
    std::optional<QString> title;
    std::optional<QString> body;
    std::optional<QByteArray> sourceMsgID;
    std::optional<QByteArray> sourceConvID;
    std::optional<QByteArray> sourceSenderID;
    std::optional<qint64> sourceSentAt;
    std::optional<QByteArray> blobID;
    std::optional<qint64> sizeBytes;
    std::optional<MessagePayload::Attachment> pin; // never with a thumbnail
    std::optional<QString> tags;
    qint64 createdAt = 0;
    qint64 updatedAt = 0;

    static FavoriteSnapshot fromRecord(const FavoriteRecord& record);
    // None for an unknown kind; ids of another length than 16 bytes are left out.
    std::optional<FavoriteRecord> record(const SyncItemID& favID) const;
    bool operator==(const FavoriteSnapshot&) const = default;
};

// The plaintext of one account-sync item.
struct SyncPayload {
    std::optional<QString> note;
    std::optional<bool> verified;
    std::optional<qint64> verifiedAt;
    std::optional<bool> starred;
    std::optional<QStringList> tags;
    std::optional<bool> pinned;
    std::optional<bool> muted;
    std::optional<QString> draft;
    std::optional<qint64> readWatermark;
    std::optional<FavoriteSnapshot> favorite;
    std::optional<QString> deviceName;
    std::optional<AccountSettings> settings;
    std::optional<bool> deleted;
    std::optional<qint64> changedAt;

    QByteArray toJson() const;
    // Throws SyncPayloadError; unknown keys and nulls are ignored.
    static SyncPayload fromJson(const QByteArray& json);
    // The primary (first when preferFirst) wins member by member; see the merge rules.
    static SyncPayload merge(const SyncPayload& first, const SyncPayload& second, bool preferFirst);
    bool operator==(const SyncPayload&) const = default;
};

// The item id of the account's settings item: 16 zero bytes, the same on every device.
const SyncItemID& accountItemID();

} // namespace tessarin
