#pragma once

#include "TessarinCore/Text/IsolatedText.h"
#include "TessarinStorage/ChatStore/UserCharacters.h"

#include <QString>

namespace tessarin {

// A peer's name inside a banner's sentence. The banner shows three lines: a long name pushed the
// warning after it out of sight, so the name is cut, and it stands in its own direction.
inline QString bannerName(const QString& name)
{
    constexpr qsizetype shownCharacters = 20;
    // The boundaries are found over the whole text given: a name of megabytes is cut to a head first.
    const QString head = UserCharacters::headWithin(name, 2000);
    QString shown = UserCharacters::left(head, shownCharacters);
    if (shown.size() < name.size())
        shown += QChar(0x2026);
    return isolated(shown);
}

} // namespace tessarin
