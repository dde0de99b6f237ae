#pragma once

#include <QHashFunctions>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace tessarin {

// One ICE candidate as it travels inside the call payloads.
struct CallCandidate {
    QString c;                  // the attribute line, "candidate:..."
    std::optional<QString> mid; // media stream identification tag
    qint64 idx = 0;             // index of the media line

    bool operator==(const CallCandidate&) const = default;

    QJsonObject toJson() const;
    static CallCandidate fromJson(const QJsonObject& object);

    // The acceptable candidates of a received list, in order; a list that is empty or longer
    // than 20 is refused as a whole.
    static QList<CallCandidate> sanitized(const QList<CallCandidate>& candidates);
};

size_t qHash(const CallCandidate& candidate, size_t seed = 0) noexcept;

} // namespace tessarin
