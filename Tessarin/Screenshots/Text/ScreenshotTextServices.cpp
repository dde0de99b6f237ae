/*
 * Pairs the recogniser and translation service that a text window gets when its opener passes
 * none.
 */
#include "Tessarin/Screenshots/Text/ScreenshotTextServices.h"

#include "Tessarin/Platform/TextRecognition/TextRecognizer.h"
#include "Tessarin/Platform/Translation/TranslationService.h"

namespace tessarin {

ScreenshotTextServices ScreenshotTextServices::system()
{
    return {TextRecognizer::system(), TranslationService::unavailable()};
}

} // namespace tessarin
