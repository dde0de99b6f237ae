#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace tessarin {

// The one ICE server an engine is given: STUN/TURN URLs with their credentials.
struct IceServerConfig {
    QList<QString> urls;
    std::optional<QString> username;
    std::optional<QString> credential;

    bool operator==(const IceServerConfig&) const = default;
};

} // namespace tessarin
