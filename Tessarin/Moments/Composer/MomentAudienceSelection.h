#pragma once

#include "TessarinCore/Identifiers/TypedID.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace tessarin {

// Who may see a new moments post.
enum class MomentAudienceMode { everyone, onlyMe, included, excluded };

namespace MomentAudience {
QString title(MomentAudienceMode mode);
QString subtitle(MomentAudienceMode mode);
} // namespace MomentAudience

// The author's choice for a draft. Both sets are kept whatever the mode, so returning to a
// mode finds its friends still chosen; only the set of the current mode takes effect.
struct MomentAudienceSelection {
    MomentAudienceMode mode = MomentAudienceMode::everyone;
    QSet<UserID> included;
    QSet<UserID> excluded;

    // None for everyone (every friend); otherwise the friends who may see the post, in the
    // order of `friends`.
    std::optional<QList<UserID>> audienceUserIDs(const QList<UserID>& friends) const;
};

} // namespace tessarin
