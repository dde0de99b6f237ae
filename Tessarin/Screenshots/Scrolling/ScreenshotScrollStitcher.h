#pragma once

#include "Tessarin/Screenshots/Scrolling/ScrollFrameProfile.h"

#include <QCoreApplication>
#include <QImage>
#include <QList>
#include <QString>

#include <exception>
#include <optional>

namespace tessarin {

// Turns the frames of a scrolling capture (the same region, photographed while the page is
// scrolled down by hand) into one tall image. Each frame is matched against the last accepted
// one on narrow grey profiles; only the rows that scrolled into view are kept. A frame is refused
// whenever the match is not reliable, and a refusal leaves the stitch as it was. Geometry is in
// frame pixels, rows counted from the top. Not thread-safe: its owner makes one call at a time,
// on any one thread.
class ScreenshotScrollStitcher {
    Q_DECLARE_TR_FUNCTIONS(ScreenshotScrollStitcher)
public:
    static constexpr int maximumOutputHeight = 20000;
    static constexpr qint64 maximumOutputArea = 40'000'000;
    static constexpr int maximumFrames = 60;

    // A profile could not be made or a strip not cut out of a frame.
    class StitchError : public std::exception {
    public:
        enum class Kind { unreadableImage };
        explicit StitchError(Kind kind) : m_kind(kind) {}
        Kind kind() const { return m_kind; }
        const char* what() const noexcept override { return "the frame could not be read"; }

    private:
        Kind m_kind;
    };

    struct AppendResult {
        enum class Kind { rejected, accepted, unchanged, limitReached };
        Kind kind = Kind::accepted;
        QString reason; // why a frame was rejected, for the user; empty otherwise

        static AppendResult rejected(QString reason) { return {Kind::rejected, std::move(reason)}; }
        static AppendResult accepted() { return {Kind::accepted, {}}; }
        static AppendResult unchanged() { return {Kind::unchanged, {}}; }
        static AppendResult limitReached() { return {Kind::limitReached, {}}; }
        friend bool operator==(const AppendResult&, const AppendResult&) = default;
    };

    // A first frame beyond the limits (or empty) leaves the stitcher limited from the start.
    explicit ScreenshotScrollStitcher(const QImage& firstImage);

    // Throws StitchError.
    AppendResult append(const QImage& frame);
    // The first frame and every kept strip, top to bottom; nothing before a first frame was kept.
    std::optional<QImage> composedImage() const;

    int frameCount() const { return m_frameCount; }
    int outputHeight() const { return m_outputHeight; }
    // The width of the last accepted frame.
    int frameWidth() const { return m_previous.width(); }
    int fixedHeaderRows() const { return m_fixedHeaderRows; }
    bool isLimited() const { return m_limited; }

    // The user texts of a rejection, in the order the checks run.
    static QString sizeChangedText();
    static QString tooSmallText();
    static QString headerTooLargeText();
    static QString noOverlapText();
    static QString repeatedContentText();
    static QString scrolledUpText();
    static QString pixelsInconsistentText();
    static QString bottomBarText();
    static QString headerChangedText();

private:
    struct Match {
        int delta = 0; // new row r shows what row r + delta of the previous frame showed
        double error = 0; // trimmed mean of the row errors: the best four fifths
        double inlierFraction = 0;
        double meanError = 0; // of every row compared
    };

    static bool isUnchanged(const ScrollFrameProfile& current, const ScrollFrameProfile& previous);
    std::optional<Match> score(int delta, const ScrollFrameProfile& current, const ScrollFrameProfile& previous,
                               int headerRows) const;
    static QList<int> registrationCandidates(const QImage& current, const QImage& previous);
    static std::optional<QImage> detachedCopy(const QImage& image);
    static int fixedHeader(const ScrollFrameProfile& current, const ScrollFrameProfile& previous);
    static bool hasFixedBottomBar(const ScrollFrameProfile& current, const ScrollFrameProfile& previous);

    QImage m_previous;
    std::optional<ScrollFrameProfile> m_previousProfile;
    QList<QImage> m_strips;
    bool m_limited = false;
    int m_fixedHeaderRows = 0;
    int m_frameCount = 1;
    int m_outputHeight = 0;
};

} // namespace tessarin
