/*
 * Opens a shared library at run time and fills a table of Tesseract's C functions from it. Each
 * take() pairs an exported name with the field that receives it, and complete() decides at the
 * end, so one check covers all the names.
 */
#include "Tessarin/Platform/TextRecognition/TesseractLibrary.h"

#include "Platform/Library/OpenedLibrary.h"

namespace tessarin {

std::optional<TesseractLibrary> TesseractLibrary::open(const QString& file)
{
    OpenedLibrary library(file);
    TesseractLibrary api{};
    // The names are plain strings that the compiler cannot match to the fields: a wrong pair would
    // call a function through another one's signature.
    library.take("TessBaseAPICreate", api.create);
    library.take("TessBaseAPIDelete", api.destroy);
    library.take("TessBaseAPIInit2", api.init);
    library.take("TessBaseAPISetImage", api.setImage);
    library.take("TessBaseAPISetSourceResolution", api.setSourceResolution);
    library.take("TessBaseAPIRecognize", api.recognize);
    library.take("TessBaseAPIGetIterator", api.iterator);
    library.take("TessResultIteratorDelete", api.deleteIterator);
    library.take("TessResultIteratorNext", api.next);
    library.take("TessResultIteratorGetUTF8Text", api.text);
    library.take("TessDeleteText", api.deleteText);
    library.take("TessMonitorCreate", api.createMonitor);
    library.take("TessMonitorDelete", api.deleteMonitor);
    library.take("TessMonitorSetCancelFunc", api.setCancel);
    library.take("TessMonitorSetCancelThis", api.setCancelThis);
    return library.complete() ? std::optional(api) : std::nullopt;
}

} // namespace tessarin
