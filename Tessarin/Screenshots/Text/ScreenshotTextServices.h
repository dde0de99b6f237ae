#pragma once

#include <memory>

namespace tessarin {

class TextRecognizer;
class TranslationService;

// What a text window reads and translates with.
struct ScreenshotTextServices {
    std::shared_ptr<TextRecognizer> recognizer;
    std::shared_ptr<TranslationService> translation;

    // Tesseract, and the on-device translation, which this system does not have.
    static ScreenshotTextServices system();
};

} // namespace tessarin
