#pragma once

#include "TessarinKit/Payload/MessagePayload.h"

#include <QByteArray>
#include <QString>

#include <exception>
#include <optional>

namespace tessarin {

// A profile broadcast that does not decode.
class ProfileBroadcastError : public std::exception {
public:
    explicit ProfileBroadcastError(QString description);
    QString description() const { return m_description; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_description;
    QByteArray m_utf8;
};

// The body of a profile message: the sender's current avatar and cover descriptors, or that it
// removed one. Travels as the JSON text in the payload's `b`.
struct ProfileBroadcastPayload {
    qint64 v = 1;
    std::optional<MessagePayload::Attachment> avatar;
    std::optional<MessagePayload::Attachment> cover;
    std::optional<bool> avatarCleared;
    std::optional<bool> coverCleared;
    qint64 changedAt = 0;

    QByteArray toJson() const;
    // "v" and "changedAt" are required integers; throws ProfileBroadcastError.
    static ProfileBroadcastPayload fromJson(const QByteArray& json);
    bool operator==(const ProfileBroadcastPayload&) const = default;
};

} // namespace tessarin
