#pragma once

#include <algorithm>
#include <array>

// Marks, embeddings, overrides and isolates: they reorder the text around them, so a peer's
// "a\u202Efdp.exe" reads as "aexe.pdf". Shown and saved file names leave them out.
namespace tessarin::DirectionControls {

inline constexpr std::array<char32_t, 11> codePoints{0x200E, 0x200F, 0x202A, 0x202B, 0x202C, 0x202D,
                                                     0x202E, 0x2066, 0x2067, 0x2068, 0x2069};

constexpr bool contains(char32_t codePoint)
{
    return std::ranges::find(codePoints, codePoint) != codePoints.end();
}

// The five embeddings and overrides (U+202A to U+202E), without the marks and isolates.
constexpr bool isEmbeddingOrOverride(char32_t codePoint)
{
    return codePoint >= 0x202A && codePoint <= 0x202E;
}

} // namespace tessarin::DirectionControls
