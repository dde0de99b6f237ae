#pragma once

#include "TessarinKit/Messaging/ImageSniffer.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

class QImageReader;

namespace tessarin {

// One picture file opened for reading, with its size, frames and alpha known from the header.
// Only the formats the sniffer recognises are decoded, and only within fixed bounds of file size
// and pixel count, checked before any pixel memory is taken: peers send us pictures too.
class PictureSource {
public:
    static constexpr qint64 maxFileBytes = 209715200;
    static constexpr qint64 maxPixels = 100'000'000;

    // Why open() gave none.
    enum class Refusal { unreadable, tooLarge };

    // None for a file that is missing, not a picture we read, or beyond the bounds; `refusal`,
    // when given, says which.
    static std::optional<PictureSource> open(const QString& path, Refusal* refusal = nullptr);

    ImageSniffer::Format format() const { return m_format; }
    // The size as displayed: a quarter-turn orientation swaps width and height.
    QSize displayedSize() const { return m_displayed; }
    int frameCount() const { return m_frames; }
    bool hasAlpha() const { return m_alpha; }

    // Makes `reader` decode only the format it was given (Qt would otherwise hand bytes that no
    // plug-in of that format takes to every other installed one) and refuse, before allocating,
    // pixels beyond what maxPixels needs.
    static void confine(QImageReader& reader);

    // The first frame, upright, with its longest side at most `maxSide` (never enlarged);
    // a null image when decoding fails.
    QImage decode(int maxSide) const;

private:
    PictureSource() = default;
    QImage decodeWithQt(int maxSide) const;
    QImage decodeHeif(int maxSide) const;

    QString m_path;
    ImageSniffer::Format m_format = ImageSniffer::Format::unknown;
    QSize m_stored;
    QSize m_displayed;
    int m_frames = 1;
    bool m_alpha = false;
};

} // namespace tessarin
