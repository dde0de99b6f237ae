#pragma once

#include <QFuture>
#include <QImage>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace tessarin {

// Reads the lines of text in a picture, off the main thread. Cancelling the returned future
// asks the recogniser to give up early; a cancelled future carries no result.
class TextRecognizer {
public:
    struct Result {
        // In reading order, one entry per line, none of them empty.
        QStringList lines;
        // Set when the picture could not be read; what went wrong, for the user.
        std::optional<QString> failure;
    };

    virtual ~TextRecognizer() = default;
    virtual QFuture<Result> recognize(QImage image) = 0;

    // Tesseract with the Simplified Chinese and English data of the system.
    static std::shared_ptr<TextRecognizer> system();
};

} // namespace tessarin
