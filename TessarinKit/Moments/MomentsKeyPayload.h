#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace tessarin {

// An author's moments epoch key as sent to a friend, optionally with earlier epochs.
struct MomentsKeyPayload {
    struct Historical {
        quint32 epochId = 0;
        QString mek; // standard base64 of 32 bytes
        qint64 validFrom = 0;
        bool operator==(const Historical&) const = default;
    };

    quint32 epochId = 0;
    QString mek;
    qint64 validFrom = 0;
    std::optional<QList<Historical>> previous;

    bool operator==(const MomentsKeyPayload&) const = default;

    QByteArray encoded() const;
    // Throws payloadjson::MalformedError for a missing key, a wrong type or an epoch outside
    // 32 bits.
    static MomentsKeyPayload decode(const QByteArray& bytes);
};

} // namespace tessarin
