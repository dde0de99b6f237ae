#include "Tessarin/Platform/TextRecognition/TesseractLibrary.h"

#include <QLibrary>

namespace tessarin {

namespace {
template<typename Function>
bool resolveInto(QLibrary& library, const char* name, Function& function)
{
    function = reinterpret_cast<Function>(library.resolve(name));
    return function != nullptr;
}
} // namespace

std::optional<TesseractLibrary> TesseractLibrary::open(const QString& file)
{
    QLibrary library(file);
    if (!library.load())
        return std::nullopt;
    TesseractLibrary api{};
    const bool complete = resolveInto(library, "TessBaseAPICreate", api.create)
        && resolveInto(library, "TessBaseAPIDelete", api.destroy) && resolveInto(library, "TessBaseAPIInit2", api.init)
        && resolveInto(library, "TessBaseAPISetImage", api.setImage)
        && resolveInto(library, "TessBaseAPISetSourceResolution", api.setSourceResolution)
        && resolveInto(library, "TessBaseAPIRecognize", api.recognize)
        && resolveInto(library, "TessBaseAPIGetIterator", api.iterator)
        && resolveInto(library, "TessResultIteratorDelete", api.deleteIterator)
        && resolveInto(library, "TessResultIteratorNext", api.next)
        && resolveInto(library, "TessResultIteratorGetUTF8Text", api.text)
        && resolveInto(library, "TessDeleteText", api.deleteText)
        && resolveInto(library, "TessMonitorCreate", api.createMonitor)
        && resolveInto(library, "TessMonitorDelete", api.deleteMonitor)
        && resolveInto(library, "TessMonitorSetCancelFunc", api.setCancel)
        && resolveInto(library, "TessMonitorSetCancelThis", api.setCancelThis);
    // Never unloaded: a recognition on another thread may be using it.
    return complete ? std::optional(api) : std::nullopt;
}

} // namespace tessarin
