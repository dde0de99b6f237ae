/*
 * Converts an asset kind to its stored text and back; other text, including other letter case,
 * gives nothing.
 */
#include "TessarinStorage/ChatStore/Records/ProfileAssetRecord.h"

namespace tessarin {

QString ProfileAssetRecord::text(Kind kind)
{
    return kind == Kind::avatar ? QStringLiteral("avatar") : QStringLiteral("cover");
}

std::optional<ProfileAssetRecord::Kind> ProfileAssetRecord::kindFromText(const QString& text)
{
    // Compares against text() itself, so both directions share one spelling.
    for (Kind kind : allKinds) {
        if (ProfileAssetRecord::text(kind) == text)
            return kind;
    }
    return std::nullopt;
}

} // namespace tessarin
