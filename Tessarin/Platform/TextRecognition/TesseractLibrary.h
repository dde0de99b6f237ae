#pragma once

#include <QString>

#include <tesseract/capi.h>

#include <optional>

namespace tessarin {

// Tesseract's C interface, opened when a picture is first read instead of linked: linked, the
// engine and the libraries it needs (Leptonica and its image formats, libarchive, libcurl,
// OpenMP) were loaded and bound before the first window, about 20 ms of every start.
struct TesseractLibrary {
    static inline const QString defaultFile = QStringLiteral("libtesseract.so.5");

    decltype(&TessBaseAPICreate) create;
    decltype(&TessBaseAPIDelete) destroy;
    decltype(&TessBaseAPIInit2) init;
    decltype(&TessBaseAPISetImage) setImage;
    decltype(&TessBaseAPISetSourceResolution) setSourceResolution;
    decltype(&TessBaseAPIRecognize) recognize;
    decltype(&TessBaseAPIGetIterator) iterator;
    decltype(&TessResultIteratorDelete) deleteIterator;
    decltype(&TessResultIteratorNext) next;
    decltype(&TessResultIteratorGetUTF8Text) text;
    decltype(&TessDeleteText) deleteText;
    decltype(&TessMonitorCreate) createMonitor;
    decltype(&TessMonitorDelete) deleteMonitor;
    decltype(&TessMonitorSetCancelFunc) setCancel;
    decltype(&TessMonitorSetCancelThis) setCancelThis;

    // The library `file` (a name the dynamic loader looks up, or a path) with every function
    // above; none when it or one of them is missing.
    static std::optional<TesseractLibrary> open(const QString& file = defaultFile);
};

} // namespace tessarin
