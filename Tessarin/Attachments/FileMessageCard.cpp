/*
 * Lays out and draws the card of a file message. Sizing and painting both go through laidOut(),
 * which wraps the name once and keeps the result until the name, width or fonts differ. The
 * height, the icon's frame and the text positions derive from that one result, so they agree with
 * each other. The transfer state changes only the state line's text and colour and the icon's
 * look, never the layout.
 */
#include "Tessarin/Attachments/FileMessageCard.h"

#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/LineBreaks.h"
#include "Tessarin/Design/ShownMessageBody.h"
#include "Tessarin/Design/Typography.h"
#include "Tessarin/Design/WrappedLines.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>
#include <utility>

namespace tessarin {

namespace {
constexpr int horizontalPadding = 14;
constexpr int verticalPadding = 10;
constexpr int rowSpacing = 12;
constexpr int columnSpacing = 2;
constexpr int iconWidth = 37;
constexpr int iconPadding = 6;
// Shared by the early return and the search in layOutName, which must use the same limit.
constexpr int nameLineLimit = 2;

// The name on at most two lines, the middle left out of a longer one.
QStringList layOutName(const QString& text, const QFont& font, double available)
{
    QStringList lines = wrappedLines(text, font, available);
    if (lines.size() <= nameLineLimit)
        return lines;
    // Keep as many characters of the beginning and the end as still fit on two lines.
    const QString ellipsis(QChar(0x2026));
    // Binary search over the number of characters kept. The full text is already known not to fit,
    // so the upper bound starts one below its length.
    qsizetype low = 0, high = text.size() - 1;
    // The result when not even one kept character fits, as in a very narrow card.
    QStringList best = wrappedLines(ellipsis, font, available);
    while (low <= high) {
        const qsizetype keep = (low + high) / 2;
        // The odd character goes to the beginning: of 100 characters the first try keeps 49, the
        // first 25 and the last 24, with the ellipsis between them.
        const qsizetype tail = keep / 2;
        const QString candidate = text.left(keep - tail) + ellipsis + text.right(tail);
        QStringList candidateLines = wrappedLines(candidate, font, available);
        if (candidateLines.size() <= nameLineLimit) {
            best = candidateLines;
            // A fit is remembered and a longer one tried, so the last fit stored is the longest
            // found.
            low = keep + 1;
        } else {
            high = keep - 1;
        }
    }
    return best;
}
} // namespace

FileMessageCard::FileMessageCard(std::optional<QString> name, qint64 sizeBytes, AttachmentState state, int width)
    : name(std::move(name)), sizeBytes(sizeBytes), state(state), width(width)
{
}

QString FileMessageCard::formatBytes(qint64 bytes)
{
    constexpr qint64 kib = 1024, mib = kib * 1024, gib = mib * 1024;
    if (bytes <= 0)
        return QStringLiteral("0B");
    if (bytes < kib)
        return QString::number(bytes) + QStringLiteral("B");
    // std::llround rounds halves away from zero.
    if (bytes < mib)
        return QString::number(std::llround(double(bytes) / kib)) + QStringLiteral("KB");
    if (bytes < gib)
        return QString::number(std::llround(double(bytes) / mib)) + QStringLiteral("MB");
    return QString::asprintf("%.1fGB", double(bytes) / gib);
}

QString FileMessageCard::stateText(qint64 bytes, AttachmentState state)
{
    const QString size = formatBytes(bytes);
    switch (state) {
    case AttachmentState::pending: return tr("%1 未下载").arg(size);
    case AttachmentState::transferring: return tr("%1 下载中…").arg(size);
    case AttachmentState::ready: return size;
    case AttachmentState::failed: return tr("%1 下载失败，点击重试").arg(size);
    // The one state that leaves the size out.
    case AttachmentState::expired: return tr("已过期");
    }
    return size;
}

QString FileMessageCard::oneLineName(const QString& name)
{
    return withoutLineBreaks(shownName(name));
}

QString FileMessageCard::unnamedFile()
{
    return tr("未命名文件");
}

QString FileMessageCard::accessibilityText() const
{
    // Both values go into one arg() call, so a "%2" inside a peer's file name is not taken for the
    // state's place, as it would be with chained calls.
    return tr("文件 %1，%2").arg(shownName(displayName()), stateText(sizeBytes, state));
}

FileTypeIcon FileMessageCard::icon() const
{
    // Uses the name as stored, not the displayed substitute, so a file without a name gets the
    // unknown kind.
    return FileTypeIcon{fileKind(name), state == AttachmentState::ready, double(iconWidth)};
}

QFont FileMessageCard::nameFont()
{
    return Typography::systemFont(17);
}

QFont FileMessageCard::stateFont()
{
    return Typography::systemFont(13);
}

const FileMessageCard::LaidOut& FileMessageCard::laidOut() const
{
    const QString shown = displayName();
    const QFont font = nameFont();
    const QFont small = stateFont();
    // The fields are public and can change between calls, so the kept layout is checked against
    // them on each call. The state is not compared because its text always takes one line. The
    // returned reference holds only until a later call lays out anew.
    if (!m_laidOut || m_laidOut->name != shown || m_laidOut->width != width || m_laidOut->nameFont != font
        || m_laidOut->stateFont != small) {
        // The text column is what the paddings, the gap and the icon leave: a width of 260 gives
        // 260 - 28 - 12 - 37 = 183.
        const double available = width - 2 * horizontalPadding - rowSpacing - iconWidth;
        LaidOut laid{shown, width, font, small, layOutName(oneLineName(shown), font, available),
                     QFontMetricsF(font).lineSpacing(), QFontMetricsF(small).lineSpacing()};
        const double column = laid.lines.size() * laid.nameLineSpacing + columnSpacing + laid.stateLineSpacing;
        const double icon = FileTypeIcon{FileKind::unknown, false, double(iconWidth)}.height() + 2 * iconPadding;
        // The taller of text column and padded icon decides. Rounding up keeps fractional line
        // spacings from being cut off.
        laid.height = qCeil(std::max(column, icon)) + 2 * verticalPadding;
        m_laidOut = std::move(laid);
    }
    return *m_laidOut;
}

QStringList FileMessageCard::nameLines() const
{
    return laidOut().lines;
}

int FileMessageCard::height() const
{
    return laidOut().height;
}

QRectF FileMessageCard::iconRect() const
{
    const FileTypeIcon drawn = icon();
    // At a width of 260 the icon starts at 209, which is 12 past the text column's end at 14 + 183
    // = 197.
    const double left = width - horizontalPadding - drawn.width;
    return QRectF(left, (height() - drawn.height()) / 2, drawn.width, drawn.height());
}

void FileMessageCard::paint(QPainter& painter, const QPointF& topLeft, const QWidget* context) const
{
    painter.save();
    painter.translate(topLeft);
    const LaidOut& laid = laidOut();
    const double columnHeight = laid.lines.size() * laid.nameLineSpacing + columnSpacing + laid.stateLineSpacing;
    const double columnWidth = width - 2 * horizontalPadding - rowSpacing - iconWidth;
    // Centres the text when the icon is the taller side; otherwise this comes to about the
    // vertical padding.
    double y = (laid.height - columnHeight) / 2;
    painter.setFont(laid.nameFont);
    painter.setPen(DesignTokens::primaryLabel().in(context));
    // The lines are already broken to the column's width, so each is drawn as a single line and
    // the painter must not wrap again.
    for (const QString& line : laid.lines) {
        painter.drawText(QRectF(horizontalPadding, y, columnWidth, laid.nameLineSpacing),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, line);
        y += laid.nameLineSpacing;
    }
    y += columnSpacing;
    painter.setFont(laid.stateFont);
    painter.setPen(state == AttachmentState::failed ? DesignTokens::alertRed().in(context)
                                                    : DesignTokens::secondaryLabel().in(context));
    // The state text was never measured against the column, so it is shortened here; a long
    // translation ends in an ellipsis instead of running into the icon.
    painter.drawText(QRectF(horizontalPadding, y, columnWidth, laid.stateLineSpacing),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     QFontMetricsF(laid.stateFont).elidedText(stateText(sizeBytes, state), Qt::ElideRight, columnWidth));
    icon().paint(painter, iconRect().topLeft());
    painter.restore();
}

} // namespace tessarin
