/*
 * Declares the history filter's categories and their conversion to and from text.
 */
#pragma once

#include <QString>

#include <array>
#include <optional>

namespace tessarin {

// The filter of the history window.
enum class ChatHistoryCategory { all, files, media, links };

// Parsing walks this list, so a category missing here would convert to text but never back.
constexpr std::array<ChatHistoryCategory, 4> allChatHistoryCategories{
    ChatHistoryCategory::all, ChatHistoryCategory::files, ChatHistoryCategory::media, ChatHistoryCategory::links};

QString chatHistoryCategoryText(ChatHistoryCategory category);
std::optional<ChatHistoryCategory> chatHistoryCategoryFromText(const QString& text);

} // namespace tessarin
