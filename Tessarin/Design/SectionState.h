#pragma once

#include "TessarinCore/Identifiers/TypedID.h"

#include <QHash>

#include <functional>
#include <optional>

namespace tessarin {

// What the root view hands down to every section (the sections live in their own cached
// widgets, so these values are passed explicitly).
struct SectionState {
    bool compact = false;
    bool compactShowsChatList = false;
    qint64 compactNavigationReset = 0;
    double textScale = 1.0;
};

// The root view's summary of everything it feeds into the section content; a change refreshes
// the shown section.
struct SectionContentRevision {
    bool compact = false;
    bool showsChatList = false;
    qint64 reset = 0;
    std::optional<ConversationID> conversation;
    double textScale = 1.0;

    bool operator==(const SectionContentRevision&) const = default;
    size_t hash() const
    {
        size_t seed = qHashMulti(0, compact, showsChatList, reset, conversation.has_value());
        if (conversation)
            seed = qHash(*conversation, seed);
        return qHashMulti(seed, textScale);
    }
};

} // namespace tessarin
