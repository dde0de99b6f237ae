/*
 * Computes the layout and does the painting for the video tile and the link card of a post. Both
 * classes hold only static functions that work from the item passed in, so the caller keeps the
 * sole lasting state, the wrapped lines in Texts. For a video, centre and click each read the file
 * and the state, and paint draws what centre chose before it adds the duration badge. For a link,
 * paint places the icon and the text column with iconRect and textRect, then shares the column's
 * height between headline and summary.
 */
#include "Tessarin/Moments/MomentMediaCards.h"

#include "Tessarin/Design/AppIconView.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/Typography.h"
#include "Tessarin/Moments/MomentCellText.h"
#include "Tessarin/Moments/MomentImageCache.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>

#include <algorithm>

namespace tessarin {
namespace {

constexpr int playGlyph = 23;
constexpr int playPadding = 14;
constexpr int labelGlyph = 15;
// Used both inside the badge around its text and as the badge's distance from the tile's edges.
constexpr int badgePadding = 5;

void drawGlyph(QPainter& painter, const QPointF& centre, double size, AppIcon icon, AppIconVariant variant, const QColor& color)
{
    AppIconView::paint(painter, QRectF(centre.x() - size / 2, centre.y() - size / 2, size, size), icon, variant, color);
}

// A glyph beside a text on one line when it fits, else the glyph over the wrapped text.
void drawCentredLabel(QPainter& painter, const QRect& box, AppIcon icon, const QString& text)
{
    painter.setFont(MomentCellText::captionFont());
    const QFontMetrics metrics(painter.font());
    const int textWidth = metrics.horizontalAdvance(text);
    // The row needs the glyph, a gap of 4 and the text: 15 + 4 + 61 = 80 for a text 61 wide, which
    // fits a box of 88 but not one of 78.
    if (labelGlyph + 4 + textWidth <= box.width()) {
        // QRect::center rounds down, so the 1 brings an even width to its true middle. In a box
        // from 0 that is 100 wide, a row of 80 starts at 49 + 1 - 40 = 10 and ends at 90.
        const int left = box.center().x() + 1 - (labelGlyph + 4 + textWidth) / 2;
        drawGlyph(painter, QPointF(left + labelGlyph / 2.0, box.center().y() + 0.5), labelGlyph, icon, AppIconVariant::outline,
                  Qt::white);
        painter.drawText(QRect(left + labelGlyph + 4, box.top(), textWidth + 1, box.height()), Qt::AlignLeft | Qt::AlignVCenter, text);
        return;
    }
    const QRect textBox = metrics.boundingRect(QRect(0, 0, box.width(), box.height()), Qt::AlignHCenter | Qt::TextWordWrap, text);
    // Glyph, gap and wrapped text are centred as one block. With a text 30 high the block is 49,
    // so in a box from 0 that is 100 high it starts at 50 - 24 = 26 and the text at 45.
    const int top = box.center().y() + 1 - (labelGlyph + 4 + textBox.height()) / 2;
    drawGlyph(painter, QPointF(box.center().x() + 0.5, top + labelGlyph / 2.0), labelGlyph, icon, AppIconVariant::outline, Qt::white);
    painter.drawText(QRect(box.left(), top + labelGlyph + 4, box.width(), textBox.height()), Qt::AlignHCenter | Qt::TextWordWrap, text);
}

void drawProgress(QPainter& painter, const QRect& box, const QString& text)
{
    painter.setFont(MomentCellText::captionFont());
    const QFontMetrics metrics(painter.font());
    const QRect textBox = metrics.boundingRect(QRect(0, 0, box.width(), box.height()), Qt::AlignHCenter | Qt::TextWordWrap, text);
    constexpr int ring = 16;
    const int top = box.center().y() + 1 - (ring + 6 + textBox.height()) / 2;
    // The font is set before the save and so still holds for the text, while the ring's pen and
    // brush are undone by the restore.
    painter.save();
    painter.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    // Qt counts angles in sixteenths of a degree, counterclockwise from three o'clock. The arc
    // starts at the top and runs 270 degrees, leaving the upper right quarter open. Its box is 1
    // smaller on each side, so the pen of width 2 stays within the 16 of the ring.
    painter.drawArc(QRectF(box.center().x() + 0.5 - ring / 2.0 + 1, top + 1, ring - 2, ring - 2), 90 * 16, 270 * 16);
    painter.restore();
    painter.drawText(QRect(box.left(), top + ring + 6, box.width(), textBox.height()), Qt::AlignHCenter | Qt::TextWordWrap, text);
}

} // namespace

// A local file decides first, whatever the state. States 3 and 4 give the failure label, and any
// other value falls to the progress ring.
MomentVideoCard::Centre MomentVideoCard::centre(const MomentVideoItem& video)
{
    if (video.localURL)
        return Centre::play;
    return video.state == 3 || video.state == 4 ? Centre::failure : Centre::progress;
}

// Reads the state apart from centre: only 1 blocks the click. A state other than 1, 3 and 4 is
// therefore drawn as progress and still returns retry.
MomentVideoCard::Click MomentVideoCard::click(const MomentVideoItem& video)
{
    if (video.localURL)
        return Click::open;
    return video.state == 1 ? Click::none : Click::retry;
}

QString MomentVideoCard::accessibleName(const MomentVideoItem& video)
{
    return video.localURL ? tr("播放朋友圈视频") : tr("下载朋友圈视频");
}

// Returns a null rectangle when the duration is unknown, which centreRect and paint both test for.
// QRect::right is left + width - 1, hence the 1 added back. In a tile of 100 by 100 at 0, a text
// of 30 by 14 makes a chip of 40 by 24 at 55, 71.
QRect MomentVideoCard::badgeRect(const QRect& tile, const MomentVideoItem& video)
{
    if (!video.durationMs)
        return {};
    const QFontMetrics metrics(MomentCellText::captionFont());
    const QString length = MomentCellText::videoDuration(*video.durationMs);
    const QSize chip(metrics.horizontalAdvance(length) + 2 * badgePadding, metrics.height() + 2 * badgePadding);
    return QRect(tile.right() + 1 - badgePadding - chip.width(), tile.bottom() + 1 - badgePadding - chip.height(), chip.width(),
                 chip.height());
}

QRect MomentVideoCard::centreRect(const QRect& tile, const MomentVideoItem& video)
{
    // The badge's band is kept free at the top too, so the centre stays in the middle.
    const QRect badge = badgeRect(tile, video);
    // With the badge's top at 71 in a tile 100 high the band is 29, which leaves a centre box 88
    // wide and 42 high. The play button is placed from the whole tile and does not use this box.
    const int band = badge.isNull() ? 0 : tile.bottom() + 1 - badge.top();
    return tile.adjusted(6, band, -6, -band);
}

// The order of drawing is the order of the layers: base, poster, centre, badge. The rounded clip
// holds for all of them and ends with the restore.
void MomentVideoCard::paint(QPainter& painter, const QRect& tile, const MomentVideoItem& video, const QImage* poster)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(tile), 5, 5);
    painter.setClipPath(clip);
    painter.fillRect(tile, QColor(0, 0, 0, 38));
    if (poster)
        MomentImageCache::drawCover(painter, tile, *poster);

    const QRect centreBox = centreRect(tile, video);
    painter.setPen(Qt::white);
    switch (centre(video)) {
    case Centre::play: {
        // 23 + 2 * 14 makes a disc 51 wide.
        const double diameter = playGlyph + 2 * playPadding;
        const QPointF middle = QRectF(tile).center();
        const QRectF circle(middle.x() - diameter / 2, middle.y() - diameter / 2, diameter, diameter);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 51));
        painter.drawEllipse(circle);
        painter.setPen(QPen(Qt::white, 1.5));
        painter.setBrush(Qt::NoBrush);
        // Half of the pen's 1.5 falls on each side of its path, so the inset of 0.75 keeps the
        // ring's outer edge on the disc's edge.
        painter.drawEllipse(circle.adjusted(0.75, 0.75, -0.75, -0.75));
        drawGlyph(painter, middle, playGlyph, AppIcon::play, AppIconVariant::filled, Qt::white);
        break;
    }
    case Centre::failure:
        drawCentredLabel(painter, centreBox, AppIcon::refresh, failureText());
        break;
    case Centre::progress:
        drawProgress(painter, centreBox, progressText());
        break;
    }

    const QRect badge = badgeRect(tile, video);
    // badgeRect is not null only with a duration, so durationMs can be dereferenced here.
    if (!badge.isNull()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 77));
        painter.drawRoundedRect(badge, 3, 3);
        painter.setFont(MomentCellText::captionFont());
        painter.setPen(Qt::white);
        painter.drawText(badge, Qt::AlignCenter, MomentCellText::videoDuration(*video.durationMs));
    }
    painter.restore();
}

QString MomentLinkCard::headline(const MomentLinkPayload& link)
{
    if (link.title && !link.title->isEmpty())
        return *link.title;
    // An address without a scheme, such as a bare name and path, parses as a path with no host, so
    // it is returned as written.
    const QUrl url(link.url);
    if (url.isValid() && !url.host().isEmpty())
        return url.host();
    return link.url;
}

// An empty summary counts as none, so paint keeps no line or gap for it.
std::optional<QString> MomentLinkCard::summary(const MomentLinkPayload& link)
{
    if (link.summary && !link.summary->isEmpty())
        return link.summary;
    return std::nullopt;
}

QString MomentLinkCard::toolTip(bool usesDefaultBrowser)
{
    return usesDefaultBrowser ? tr("在默认浏览器打开链接") : tr("在应用内打开链接");
}

// In a card of the standard height of 62 the box starts at 30 + 1 - 23 = 8, which equals the
// padding; in a taller card it stays centred.
QRect MomentLinkCard::iconRect(const QRect& card)
{
    return QRect(card.left() + padding, card.center().y() + 1 - iconBox / 2, iconBox, iconBox);
}

QRect MomentLinkCard::textRect(const QRect& card)
{
    // The text starts 8 + 46 + 10 = 64 from the card's left edge, so a card 300 wide and 62 high
    // leaves a column of 228 by 46.
    return card.adjusted(padding + iconBox + 10, padding, -padding, -padding);
}

void MomentLinkCard::paint(QPainter& painter, const QRect& card, const MomentLinkPayload& link, Appearance appearance,
                           const QColor& foreground, const QColor& secondary, Texts& texts)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(DesignTokens::cardSurface().resolve(appearance));
    painter.drawRoundedRect(card, 6, 6);
    QColor accent = DesignTokens::linkText().resolve(appearance);
    const QRect icon = iconRect(card);
    QColor tint = accent;
    tint.setAlphaF(0.08);
    painter.fillRect(icon, tint);
    drawGlyph(painter, QRectF(icon).center(), 24, AppIcon::link, AppIconVariant::outline, accent);

    // Two lines each at most, as many as the card's height holds; the summary keeps one.
    const QRect column = textRect(card);
    const QFont headlineFont = Typography::systemFont(14);
    const QFont captionFont = MomentCellText::captionFont();
    const int headlineLine = QFontMetrics(headlineFont).height();
    const int captionLine = QFontMetrics(captionFont).height();
    const std::optional<QString> shownSummary = summary(link);
    // One summary line and the gap of 4 are set aside first. With line heights of 18 and 15 in a
    // column of 46, the headline gets (46 - 4 - 15) / 18 = 1 line, or 46 / 18 = 2 without a
    // summary. The clamp keeps one line even where none would fit.
    const int headlineRoom = shownSummary ? (column.height() - 4 - captionLine) / headlineLine : column.height() / headlineLine;
    const WrappedText& headlineLines = texts.headline.text(headline(link), headlineFont, column.width(),
                                                           MomentCellText::wrapping(std::clamp(headlineRoom, 1, 2)));
    const qsizetype headlineCount = headlineLines.lines().size();
    const WrappedText* summaryLines = nullptr;
    if (shownSummary) {
        // Counts the lines the headline really took, not those it was allowed, so a short headline
        // leaves more room for the summary. One line of 18 uses 22 of 46, and 24 / 15 gives the
        // summary 1 line.
        const int used = int(headlineCount) * headlineLine + 4;
        summaryLines = &texts.summary.text(*shownSummary, captionFont, column.width(),
                                           MomentCellText::wrapping(std::clamp((column.height() - used) / captionLine, 1, 2)));
    }
    const qsizetype summaryCount = summaryLines ? summaryLines->lines().size() : 0;
    // The gap counts only when summary lines follow. One headline line and one summary line make
    // 18 + 4 + 15 = 37, and the block is centred in the column by that height.
    const int height = int(headlineCount) * headlineLine + (summaryCount == 0 ? 0 : 4 + int(summaryCount) * captionLine);
    int y = column.center().y() + 1 - height / 2;
    painter.setFont(headlineFont);
    painter.setPen(foreground);
    for (qsizetype n = 0; n < headlineCount; ++n) {
        headlineLines.drawLine(painter, n, QRect(column.left(), y, column.width(), headlineLine));
        y += headlineLine;
    }
    y += 4;
    painter.setFont(captionFont);
    painter.setPen(secondary);
    // summaryCount is 0 without a summary, so the null summaryLines is not dereferenced.
    for (qsizetype n = 0; n < summaryCount; ++n) {
        summaryLines->drawLine(painter, n, QRect(column.left(), y, column.width(), captionLine));
        y += captionLine;
    }
    painter.restore();
}

} // namespace tessarin
