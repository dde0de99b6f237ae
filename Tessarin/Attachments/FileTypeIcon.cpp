/*
 * Draws a file icon as a page with a folded corner and a mark on it, and wraps it in a small
 * widget. The kind picks the mark: a zipper for archives, an app icon for pictures, sound and
 * film, and a short label for the rest. All measures are fractions of the icon's width or height,
 * so it scales freely. The page, fold and mark colours come from colors().
 */
#include "Tessarin/Attachments/FileTypeIcon.h"

#include "Tessarin/Design/AppIconView.h"
#include "Tessarin/Design/Typography.h"

#include <QFontMetricsF>
#include <QPainter>

namespace tessarin {

namespace {
QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

std::optional<AppIcon> glyphIcon(FileKind kind)
{
    switch (kind) {
    case FileKind::image: return AppIcon::photo;
    case FileKind::audio: return AppIcon::waveform;
    case FileKind::video: return AppIcon::film;
    default: return std::nullopt;
    }
}
} // namespace

// A downloaded file gets a solid page with a white mark; one not yet downloaded gets a pale tint
// of the same colour with the mark in full colour. The unknown kind looks the same in both cases.
FileTypeIcon::Colors FileTypeIcon::colors() const
{
    const QColor base = fileKindColor(kind);
    if (kind == FileKind::unknown)
        return {base, withAlpha(Qt::white, 0.55), QColor(140, 148, 170)};
    if (downloaded)
        return {base, withAlpha(Qt::white, 0.35), Qt::white};
    return {withAlpha(base, 0.18), withAlpha(base, 0.28), base};
}

QString FileTypeIcon::label() const
{
    switch (kind) {
    case FileKind::pdf: return QStringLiteral("PDF");
    case FileKind::word: return QStringLiteral("W");
    case FileKind::excel: return QStringLiteral("X");
    case FileKind::powerpoint: return QStringLiteral("P");
    case FileKind::text: return QStringLiteral("TXT");
    case FileKind::unknown: return QStringLiteral("?");
    // Archive, image, audio and video have no text, because paint() draws a shape for them before
    // it would ask for a label.
    default: return QString();
    }
}

double FileTypeIcon::labelSize() const
{
    // A single letter can be larger than a word: at a width of 37, "W" gets about 17 pixels and
    // "PDF" about 11.
    return (label().size() == 1 ? 0.46 : 0.30) * width;
}

// Runs clockwise from the top left, with three rounded corners and the top right one cut off
// diagonally. `fold` must match the one given to foldPath, or the flap will not meet the cut.
QPainterPath FileTypeIcon::pagePath(const QRectF& rect, double fold)
{
    const double r = 0.08 * std::min(rect.width(), rect.height());
    QPainterPath path;
    path.moveTo(rect.left() + r, rect.top());
    path.lineTo(rect.right() - fold, rect.top());
    path.lineTo(rect.right(), rect.top() + fold);
    path.lineTo(rect.right(), rect.bottom() - r);
    path.quadTo(rect.bottomRight(), QPointF(rect.right() - r, rect.bottom()));
    path.lineTo(rect.left() + r, rect.bottom());
    path.quadTo(rect.bottomLeft(), QPointF(rect.left(), rect.bottom() - r));
    path.lineTo(rect.left(), rect.top() + r);
    path.quadTo(rect.topLeft(), QPointF(rect.left() + r, rect.top()));
    path.closeSubpath();
    return path;
}

QPainterPath FileTypeIcon::foldPath(const QRectF& rect, double fold)
{
    QPainterPath path;
    path.moveTo(rect.right() - fold, rect.top());
    path.lineTo(rect.right() - fold, rect.top() + 0.85 * fold);
    // Rounds the flap's inner corner over the last 15 % of each side.
    path.quadTo(QPointF(rect.right() - fold, rect.top() + fold), QPointF(rect.right() - 0.85 * fold, rect.top() + fold));
    path.lineTo(rect.right(), rect.top() + fold);
    path.closeSubpath();
    return path;
}

QPainterPath FileTypeIcon::zipperPath(const QRectF& rect)
{
    // Six teeth share the upper 62 % of the height. For a height of 100 a step is about 10.3, the
    // last tooth ends near 61 and the tab fills from 65 to the bottom.
    const double step = 0.62 * rect.height() / 6;
    const double half = rect.width() / 2;
    QPainterPath path;
    // Even teeth lie in the left half and odd ones in the right, each a tenth shorter than its
    // step to leave a gap.
    for (int i = 0; i < 6; ++i)
        path.addRect(QRectF(rect.left() + (i % 2 ? half : 0), rect.top() + i * step, half, 0.9 * step));
    const double tabTop = rect.top() + 6.3 * step;
    const double corner = 0.2 * rect.width();
    path.addRoundedRect(QRectF(rect.left(), tabTop, rect.width(), rect.bottom() - tabTop), corner, corner);
    return path;
}

void FileTypeIcon::paint(QPainter& painter, const QPointF& topLeft) const
{
    const QRectF frame(topLeft, QSizeF(width, height()));
    const double fold = 0.3 * width;
    const Colors colours = colors();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.fillPath(pagePath(frame, fold), colours.page);
    painter.fillPath(foldPath(frame, fold), colours.fold);
    // The mark sits a little below the page's centre, away from the folded corner.
    const QRectF glyph = frame.translated(0, 0.08 * frame.height());
    if (kind == FileKind::archive) {
        const QSizeF size(0.22 * width, 0.62 * frame.height());
        QRectF zipper(QPointF(), size);
        // The tall zipper is moved back up, to 4 % of the height above the page's centre.
        zipper.moveCenter(glyph.center() - QPointF(0, 0.12 * frame.height()));
        painter.fillPath(zipperPath(zipper), colours.glyph);
    } else if (const std::optional<AppIcon> icon = glyphIcon(kind)) {
        const double side = 0.46 * width;
        QRectF square(QPointF(), QSizeF(side, side));
        square.moveCenter(glyph.center());
        AppIconView::paint(painter, square, *icon, AppIconVariant::outline, colours.glyph);
    } else {
        QFont font = Typography::systemFont(1, QFont::Bold);
        const QString text = label();
        const double full = labelSize();
        // Qt needs a pixel size above zero, so a tiny icon still gets 1.
        font.setPixelSize(std::max(1, qRound(full)));
        // Shrinks to at most 60 % of its size to stay on the page on one line.
        const double available = 0.84 * width;
        const double natural = QFontMetricsF(font).horizontalAdvance(text);
        // At a width of 37 the room is about 31: a label 40 wide at size 11.1 shrinks to 11.1 * 31
        // / 40, about 9 pixels. The floor wins over fitting, so an even wider one may pass the
        // margin.
        if (natural > available)
            font.setPixelSize(std::max(1, qRound(std::max(0.6 * full, full * available / natural))));
        painter.setFont(font);
        painter.setPen(colours.glyph);
        painter.drawText(glyph, Qt::AlignCenter | Qt::TextSingleLine, text);
    }
    painter.restore();
}

FileTypeIconView::FileTypeIconView(FileTypeIcon icon, QWidget* parent) : QWidget(parent), m_icon(icon)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void FileTypeIconView::setIcon(FileTypeIcon icon)
{
    m_icon = icon;
    // The size hint follows the icon's width, so layouts must ask again; the repaint is requested
    // separately because a new kind may have the same size.
    updateGeometry();
    update();
}

QSize FileTypeIconView::sizeHint() const
{
    // Rounded up so that a fractional icon size is not clipped at the widget's edge.
    return {qCeil(m_icon.width), qCeil(m_icon.height())};
}

void FileTypeIconView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Centred, which also splits the part of a pixel that rounding up the size hint adds.
    m_icon.paint(painter, QPointF((width() - m_icon.width) / 2, (height() - m_icon.height()) / 2));
}

} // namespace tessarin
