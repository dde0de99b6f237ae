/*
 * Reads the release policy from JSON; all five keys are required, so an answer lacking even
 * updateURL throws instead of counting as not blocked.
 */
#include "TessarinKit/API/ClientReleasePolicy.h"

namespace tessarin {

ClientReleasePolicy ClientReleasePolicy::fromJson(const JsonReader& json)
{
    return ClientReleasePolicy{json.boolean(QStringLiteral("enabled")), json.boolean(QStringLiteral("blocked")),
                               json.string(QStringLiteral("requiredBuild")), json.string(QStringLiteral("version")),
                               json.string(QStringLiteral("updateURL"))};
}

} // namespace tessarin
