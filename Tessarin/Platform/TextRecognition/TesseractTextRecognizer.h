#pragma once

#include "Tessarin/Platform/TextRecognition/TextRecognizer.h"

namespace tessarin {

// Each recognition runs on the global thread pool with an engine of its own.
class TesseractTextRecognizer final : public TextRecognizer {
public:
    // Larger pictures are scaled down to this many pixels first, which bounds memory and time.
    static constexpr qint64 maximumPixels = 24'000'000;
    // The engine refuses sides longer than this.
    static constexpr int maximumSide = 30'000;

    // `libraryFile`: the engine's library, opened at the first recognition (TesseractLibrary).
    explicit TesseractTextRecognizer(QString dataPath = defaultDataPath(), QString libraryFile = defaultLibraryFile());
    QFuture<Result> recognize(QImage image) override;

    static QString defaultDataPath();
    static QString defaultLibraryFile();
    // The picture as the engine reads it: opaque, grey, within the bounds above.
    static QImage prepared(const QImage& image);

private:
    QString m_dataPath;
    QString m_libraryFile;
};

} // namespace tessarin
