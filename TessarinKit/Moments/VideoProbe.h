#pragma once

#include <QImage>
#include <QString>

#include <exception>
#include <string>

namespace tessarin {

// What the media library tells of a video file, through GStreamer: whether it plays, its
// duration and display size (orientation applied), and one frame. Every wait is bounded.
class VideoProbe {
public:
    class ProbeError : public std::exception {
    public:
        enum class Kind { notPlayable, noFrame };
        ProbeError(Kind kind, QString detail);
        Kind kind() const { return m_kind; }
        const QString& detail() const { return m_detail; }
        const char* what() const noexcept override { return m_what.c_str(); }

    private:
        Kind m_kind;
        QString m_detail;
        std::string m_what;
    };

    struct Info {
        double durationSeconds = 0;
        double displayWidth = 0;
        double displayHeight = 0;
    };

    // Throws ProbeError(notPlayable) for a file without a decodable video stream.
    static Info inspect(const QString& file);
    // The frame at `seconds` with the orientation applied, scaled down to fit `maxSide`
    // square; throws ProbeError(noFrame).
    static QImage frame(const QString& file, double seconds, int maxSide);
};

} // namespace tessarin
