/*
 * Finds how far a page moved between two frames and appends just the newly shown rows. append()
 * runs simple checks first, then scores vertical offsets on coarse row profiles, scores again
 * around the best ones and those from image registration, and finally confirms the winner on fine
 * profiles. The last accepted frame, its profile and the header height are what the next frame is
 * measured against, so they change together and only on acceptance. composedImage() stacks the
 * kept strips.
 */
#include "Tessarin/Screenshots/Scrolling/ScreenshotScrollStitcher.h"

#include "Tessarin/Platform/ImageRegistration/TranslationalImageRegistration.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <set>

namespace tessarin {

namespace {

// Rows whose profile difference stays at or below this count as the same row.
constexpr double sameRowDifference = 1.5;
constexpr double unchangedDifference = 0.35;
constexpr double inlierRowError = 7.0;
constexpr double acceptedError = 4.0;
constexpr double fineAcceptedError = 5.0;
constexpr double minimumInliers = 0.7;
constexpr int minimumHeight = 32;
constexpr int minimumWidth = 24;
constexpr int headerChangeLimit = 9;

// Divides instead of multiplying, which the check for height >= 1 makes possible. At the full
// height of 20000 rows a width of up to 2000 still fits, since 40,000,000 / 20000 = 2000.
bool withinLimits(qint64 width, qint64 height)
{
    return width >= 1 && height >= 1 && height <= ScreenshotScrollStitcher::maximumOutputHeight
           && width <= ScreenshotScrollStitcher::maximumOutputArea / height;
}

} // namespace

// A first frame outside the limits leaves m_strips empty, so composedImage() returns nothing and
// append() reports the limit for later frames.
ScreenshotScrollStitcher::ScreenshotScrollStitcher(const QImage& firstImage)
    : m_previous(firstImage), m_outputHeight(firstImage.height())
{
    if (!withinLimits(firstImage.width(), firstImage.height())) {
        m_limited = true;
        return;
    }
    m_previousProfile = ScrollFrameProfile::make(firstImage, ScrollFrameProfile::coarseWidth);
    m_strips = {firstImage};
}

QString ScreenshotScrollStitcher::sizeChangedText() { return tr("截图区域或屏幕缩放已变化，请重新开始"); }
QString ScreenshotScrollStitcher::tooSmallText() { return tr("截图区域太小，无法可靠拼接"); }
QString ScreenshotScrollStitcher::headerTooLargeText() { return tr("固定顶部占比过大，请缩小截图区域避开顶部"); }
QString ScreenshotScrollStitcher::noOverlapText() { return tr("未找到可靠重叠，请慢一点滚动并保留更多重叠区域"); }
QString ScreenshotScrollStitcher::repeatedContentText() { return tr("内容重复，无法确定滚动距离，请调整截图区域"); }
QString ScreenshotScrollStitcher::scrolledUpText() { return tr("检测到向上滚动，请回到上次位置后继续向下"); }
QString ScreenshotScrollStitcher::pixelsInconsistentText() { return tr("重叠区域像素不一致，请等待页面稳定后再试"); }
QString ScreenshotScrollStitcher::bottomBarText() { return tr("检测到固定底栏，请将底栏移出截图区域后重新开始"); }
QString ScreenshotScrollStitcher::headerChangedText() { return tr("页面顶部布局发生变化，请重新选择稳定区域"); }

// A refusal or an exception leaves before the stitch is touched, so the caller may go on with a
// later frame. The one change outside an acceptance is m_limited, which stays set.
ScreenshotScrollStitcher::AppendResult ScreenshotScrollStitcher::append(const QImage& frame)
{
    if (m_limited)
        return AppendResult::limitReached();
    if (frame.size() != m_previous.size())
        return AppendResult::rejected(sizeChangedText());
    const std::optional<ScrollFrameProfile> current = ScrollFrameProfile::make(frame, ScrollFrameProfile::coarseWidth);
    if (!m_previousProfile || !current)
        throw StitchError(StitchError::Kind::unreadableImage);
    const ScrollFrameProfile& previous = *m_previousProfile;
    if (isUnchanged(*current, previous))
        return AppendResult::unchanged();
    const int height = frame.height();
    if (height < minimumHeight || frame.width() < minimumWidth)
        return AppendResult::rejected(tooSmallText());

    const int header = fixedHeader(*current, previous);
    if (header > height / 3)
        return AppendResult::rejected(headerTooLargeText());

    // At least a fifth of the frame has to overlap. For 1050 rows maxDelta is 840 and every third
    // offset from -840 to 840 is tried first.
    const int maxDelta = int(0.8 * height);
    const int step = height > 349 ? height / 350 : 1;
    // The trimmed mean ignores the worst fifth of the rows, so an offset a row or two off can
    // tie with the true one on content of thick, flat bands; among equal errors the offset
    // whose rows all agree wins.
    auto byError = [](const Match& a, const Match& b) {
        if (a.error != b.error)
            return a.error < b.error;
        if (a.inlierFraction != b.inlierFraction)
            return a.inlierFraction > b.inlierFraction;
        return a.meanError < b.meanError;
    };
    std::vector<Match> coarse;
    for (int d = -maxDelta; d <= maxDelta; d += step) {
        // Offsets -1, 0 and 1 are left out here and in consider(), so an accepted frame adds two
        // rows or more.
        if (std::abs(d) < 2)
            continue;
        if (const std::optional<Match> match = score(d, *current, previous, header))
            coarse.push_back(*match);
    }
    std::stable_sort(coarse.begin(), coarse.end(), byError);

    // The coarse pass and the registration only seed the offsets scored row by row.
    std::set<int> candidates;
    auto consider = [&](int from, int to) {
        for (int d = from; d <= to; ++d)
            if (std::abs(d) >= 2 && std::abs(d) <= maxDelta)
                candidates.insert(d);
    };
    for (int offset : registrationCandidates(frame, m_previous))
        consider(offset - 2, offset + 2);
    // One step to either side covers the offsets the coarse pass skipped: with step 3, a coarse
    // hit at 120 adds 117 to 123.
    for (size_t i = 0; i < std::min<size_t>(10, coarse.size()); ++i)
        consider(std::max(-maxDelta, coarse[i].delta - step), std::min(maxDelta, coarse[i].delta + step));
    std::vector<Match> refined;
    for (int d : candidates)
        if (const std::optional<Match> match = score(d, *current, previous, header))
            refined.push_back(*match);
    std::stable_sort(refined.begin(), refined.end(), byError);

    if (refined.empty() || refined.front().error > acceptedError || refined.front().inlierFraction < minimumInliers)
        return AppendResult::rejected(noOverlapText());
    const Match best = refined.front();
    // Offsets close to the best describe the same match; one further off with nearly the same
    // error means the content repeats. refined is sorted, so the first far one is the strongest.
    // With a best error of 1.0 a rival up to 1.8 refuses the frame; with 3.0 the bound is 4.05.
    const int farAway = step > 1 ? 2 * step : 3;
    const auto rival = std::find_if(refined.begin(), refined.end(),
                                    [&](const Match& m) { return std::abs(m.delta - best.delta) > farAway; });
    if (rival != refined.end() && rival->error <= best.error + std::max(0.35 * best.error, 0.8))
        return AppendResult::rejected(repeatedContentText());
    if (best.delta < 1)
        return AppendResult::rejected(scrolledUpText());

    const std::optional<ScrollFrameProfile> previousFine = ScrollFrameProfile::make(m_previous, ScrollFrameProfile::fineWidth);
    const std::optional<ScrollFrameProfile> currentFine = ScrollFrameProfile::make(frame, ScrollFrameProfile::fineWidth);
    if (!previousFine || !currentFine)
        throw StitchError(StitchError::Kind::unreadableImage);
    const std::optional<Match> fine = score(best.delta, *currentFine, *previousFine, header);
    if (!fine || fine->error > fineAcceptedError || fine->inlierFraction < minimumInliers)
        return AppendResult::rejected(pixelsInconsistentText());

    // Strips are cut from the bottom of the frame, so a bar that stays there would appear again in
    // each strip.
    if (hasFixedBottomBar(*current, previous))
        return AppendResult::rejected(bottomBarText());
    // Compared only after a header was recorded: from 40 rows, 48 still passes and 49 is refused.
    if (m_fixedHeaderRows >= 1 && std::abs(header - m_fixedHeaderRows) >= headerChangeLimit)
        return AppendResult::rejected(headerChangedText());

    const int newHeight = m_outputHeight + best.delta;
    if (m_frameCount >= maximumFrames || !withinLimits(frame.width(), newHeight)) {
        m_limited = true;
        return AppendResult::limitReached();
    }
    // New row r shows old row r + delta. With 900 rows and a delta of 200 the old last row 899 is
    // now row 699, so rows 700 to 899 are new.
    const std::optional<QImage> strip = detachedCopy(frame.copy(0, height - best.delta, frame.width(), best.delta));
    if (!strip)
        throw StitchError(StitchError::Kind::unreadableImage);

    m_strips.append(*strip);
    m_previous = frame;
    m_previousProfile = current;
    m_fixedHeaderRows = header;
    m_outputHeight = newHeight;
    ++m_frameCount;
    return AppendResult::accepted();
}

std::optional<QImage> ScreenshotScrollStitcher::composedImage() const
{
    if (m_strips.isEmpty())
        return std::nullopt;
    if (m_strips.size() == 1)
        return m_strips.first();
    QImage composed(m_strips.first().width(), m_outputHeight, QImage::Format_ARGB32_Premultiplied);
    if (composed.isNull())
        return std::nullopt;
    composed.fill(Qt::transparent);
    QPainter painter(&composed);
    // Copies the strip's pixels with their alpha instead of blending them onto the cleared image.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    int top = 0;
    for (const QImage& strip : m_strips) {
        painter.drawImage(QPoint(0, top), strip);
        top += strip.height();
    }
    painter.end();
    return composed;
}

bool ScreenshotScrollStitcher::isUnchanged(const ScrollFrameProfile& current, const ScrollFrameProfile& previous)
{
    const int step = current.height > 99 ? current.height / 100 : 1;
    double total = 0;
    int rows = 0;
    for (int r = 0; r < current.height; r += step) {
        total += current.rowDifference(r, previous, r);
        ++rows;
    }
    return total / rows < unchangedDifference;
}

// Counts rows from the top that did not move. Fewer than three textured ones mean a blank margin,
// which says nothing about a header, so the result is 0.
int ScreenshotScrollStitcher::fixedHeader(const ScrollFrameProfile& current, const ScrollFrameProfile& previous)
{
    int rows = 0;
    int textured = 0;
    for (; rows < current.height; ++rows) {
        if (current.rowDifference(rows, previous, rows) > sameRowDifference)
            break;
        if (current.textured[size_t(rows)])
            ++textured;
    }
    return textured > 2 ? rows : 0;
}

bool ScreenshotScrollStitcher::hasFixedBottomBar(const ScrollFrameProfile& current, const ScrollFrameProfile& previous)
{
    int rows = 0;
    int textured = 0;
    for (int r = current.height - 1; r >= 0; --r, ++rows) {
        if (current.rowDifference(r, previous, r) > sameRowDifference)
            break;
        if (current.textured[size_t(r)])
            ++textured;
    }
    return rows >= 12 && textured >= 3;
}

// Compares the overlap for one offset, without the header rows. For 900 rows and a header of 50,
// delta 200 compares new rows 50 to 699 with old 250 to 899, and delta -200 compares 250 to 899
// with 50 to 699. No result means too little to judge by.
std::optional<ScreenshotScrollStitcher::Match> ScreenshotScrollStitcher::score(int delta, const ScrollFrameProfile& current,
                                                                               const ScrollFrameProfile& previous,
                                                                               int headerRows) const
{
    const int height = current.height;
    const int top = std::max(headerRows, m_fixedHeaderRows);
    const int start = std::max(top, top - delta);
    const int end = std::min(height - delta, height);
    const int count = end - start;
    if ((height < 96 && count < 16) || (height >= 96 && count < height / 6))
        return std::nullopt;
    const int rowStep = count > 71 ? count / 72 : 1;
    std::vector<double> errors;
    errors.reserve(size_t(count / rowStep + 1));
    for (int r = start; r < end; r += rowStep) {
        // A row flat in both frames fits at many offsets and would only flatter the error.
        if (!current.textured[size_t(r)] && !previous.textured[size_t(r + delta)])
            continue;
        errors.push_back(current.rowDifference(r, previous, r + delta));
    }
    const size_t used = errors.size();
    if (used < 10)
        return std::nullopt;
    const auto inliers = std::count_if(errors.begin(), errors.end(), [](double e) { return e <= inlierRowError; });
    std::sort(errors.begin(), errors.end());
    // After the sort the worst fifth is at the end: of 73 errors the lowest 58 make up the trimmed
    // mean.
    const size_t kept = std::max<size_t>(1, 4 * used / 5);
    double sum = 0;
    for (size_t i = 0; i < kept; ++i)
        sum += errors[i];
    double all = sum;
    for (size_t i = kept; i < used; ++i)
        all += errors[i];
    return Match{delta, sum / double(kept), double(inliers) / double(used), all / double(used)};
}

// Estimates the shift on three centred bands; for 1000 rows they start at 0, 75 and 175. The
// smaller ones leave out the edges, where bars that do not scroll may sit. A sideways shift above
// 3 pixels drops the estimate, as the page is taken to move vertically.
QList<int> ScreenshotScrollStitcher::registrationCandidates(const QImage& current, const QImage& previous)
{
    QList<int> offsets;
    for (const double fraction : {1.0, 0.85, 0.65}) {
        const int band = int(fraction * current.height());
        const int top = (current.height() - band) / 2;
        if (band < 1)
            continue;
        const QImage currentBand = current.copy(0, top, current.width(), band);
        const QImage previousBand = previous.copy(0, top, previous.width(), band);
        if (currentBand.isNull() || previousBand.isNull())
            continue;
        const std::optional<ImageTranslation> shift = TranslationalImageRegistration::estimate(previousBand, currentBand);
        if (!shift || std::abs(shift->dx) > 3.0)
            continue;
        offsets.append(int(std::lround(shift->dy)));
    }
    return offsets;
}

std::optional<QImage> ScreenshotScrollStitcher::detachedCopy(const QImage& image)
{
    if (image.isNull())
        return std::nullopt;
    // Its own pixels: a running stitch holds only the new rows of each frame, not the frames.
    QImage copy = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    copy.detach();
    if (copy.isNull())
        return std::nullopt;
    return copy;
}

} // namespace tessarin
