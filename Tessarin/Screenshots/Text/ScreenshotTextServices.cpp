#include "Tessarin/Screenshots/Text/ScreenshotTextServices.h"

#include "Tessarin/Chat/Translation/TranslationService.h"
#include "Tessarin/Platform/TextRecognition/TextRecognizer.h"

namespace tessarin {

ScreenshotTextServices ScreenshotTextServices::system()
{
    return {TextRecognizer::system(), TranslationService::unavailable()};
}

} // namespace tessarin
