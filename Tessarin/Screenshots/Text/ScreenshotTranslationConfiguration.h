#pragma once

#include <QString>

#include <optional>

namespace tessarin {

// The language pair a text window translates with; none on a side means "detect" or "any".
struct ScreenshotTranslationConfiguration {
    std::optional<QString> source;
    std::optional<QString> target;
    // Raised in place to run the same pair again on an edited text.
    int revision = 0;

    friend bool operator==(const ScreenshotTranslationConfiguration&, const ScreenshotTranslationConfiguration&) = default;
};

} // namespace tessarin
