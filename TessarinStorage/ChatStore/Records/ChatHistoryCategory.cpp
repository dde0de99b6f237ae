/*
 * Converts history categories to text and back; the reverse direction searches the forward one, so
 * the spellings stand in one place.
 */
#include "TessarinStorage/ChatStore/Records/ChatHistoryCategory.h"

namespace tessarin {

QString chatHistoryCategoryText(ChatHistoryCategory category)
{
    switch (category) {
    case ChatHistoryCategory::all:
        return QStringLiteral("all");
    case ChatHistoryCategory::files:
        return QStringLiteral("files");
    case ChatHistoryCategory::media:
        return QStringLiteral("media");
    case ChatHistoryCategory::links:
        return QStringLiteral("links");
    }
    // Reached only by a value that is none of the enumerators.
    return {};
}

std::optional<ChatHistoryCategory> chatHistoryCategoryFromText(const QString& text)
{
    for (ChatHistoryCategory category : allChatHistoryCategories) {
        // The match is exact and case-sensitive: "Files" gives nothing.
        if (chatHistoryCategoryText(category) == text)
            return category;
    }
    return std::nullopt;
}

} // namespace tessarin
