#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace tessarin {

// The compact preview sealed into the push part of an envelope.
struct PushPayload {
    QString s;                // sender name shown with the preview
    std::optional<QString> g; // group name
    std::optional<QString> b; // one-line preview, at most 120 characters
    QString c;                // hex id of the conversation
    QString m;                // hex id of the message
    int k = 1;                // preview kind code, 1 to 7

    bool operator==(const PushPayload&) const = default;

    QByteArray encode() const;
    // Throws MessagePayload::DecodeError (malformed) on bad input.
    static PushPayload decode(const QByteArray& bytes);
};

} // namespace tessarin
