#pragma once

#include "TessarinCore/Json/JsonReader.h"

#include <QString>

namespace tessarin {

// The server's verdict on this build: while `blocked`, the client must be updated first.
struct ClientReleasePolicy {
    bool enabled = false;
    bool blocked = false;
    QString requiredBuild;
    QString version;
    QString updateURL; // kept as text; not checked

    static ClientReleasePolicy fromJson(const JsonReader& json);
    bool operator==(const ClientReleasePolicy&) const = default;
};

} // namespace tessarin
