#pragma once

#include <QHashFunctions>
#include <QString>

#include <optional>

namespace tessarin {

// One ICE candidate of a call: the "candidate:" attribute value, its media stream id and the
// index of its media line.
struct CallICECandidate {
    QString c;
    std::optional<QString> mid;
    qint64 idx = 0;

    bool operator==(const CallICECandidate&) const = default;
};

// An absent mid and an empty one hash apart, as they compare apart.
size_t qHash(const CallICECandidate& candidate, size_t seed = 0) noexcept;

} // namespace tessarin

template <>
struct std::hash<tessarin::CallICECandidate> {
    size_t operator()(const tessarin::CallICECandidate& candidate) const noexcept
    {
        return tessarin::qHash(candidate);
    }
};
