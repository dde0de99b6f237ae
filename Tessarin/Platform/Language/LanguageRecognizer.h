#pragma once

#include <QString>

#include <optional>

namespace tessarin {

// The dominant language of a text by CLD2: "en", "ja", "ko", "zh-Hans", "zh-Hant" and the
// other ISO codes CLD2 knows; none when it finds no reliable language.
std::optional<QString> dominantLanguage(const QString& text);

} // namespace tessarin
