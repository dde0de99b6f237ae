#include "Tessarin/Design/EmojiStandIns.h"

#include "Tessarin/Design/LazyShaping.h"
#include "Tessarin/Design/StandInFont.h"

#include <QFontDatabase>
#include <QGlyphRun>
#include <QHash>
#include <QMutex>
#include <QPainter>
#include <QRawFont>
#include <QRectF>
#include <QTextBoundaryFinder>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <optional>

namespace tessarin {

namespace {

// As many stand-ins as there are characters in the colour emoji planes, from an unassigned
// stretch of the third plane: no font has them, and lines break around them as around
// ideographs, as around emoji. Stand-in glyph 1 + n stands for emoji firstColourEmoji + n.
constexpr char32_t firstEmoji = firstColourEmoji;
constexpr char32_t firstStandIn = 0x3F000;
constexpr int emojiCount = int(lastColourEmoji - firstColourEmoji + 1);
// The size the stand-ins' font is measured at: the emoji font's pictures are drawn for it.
constexpr int referencePixels = 109;

QString standInFamily()
{
    return QStringLiteral("Tessarin Emoji Stand-In");
}

std::optional<char32_t> pairAt(const QString& text, qsizetype at)
{
    if (at + 1 >= text.size() || !text.at(at).isHighSurrogate() || !text.at(at + 1).isLowSurrogate())
        return std::nullopt;
    return QChar::surrogateToUcs4(text.at(at), text.at(at + 1));
}

bool isStandIn(char32_t c)
{
    return c >= firstStandIn && c < firstStandIn + emojiCount;
}

// The glyph `font` maps `c` to.
std::optional<quint32> glyphOf(const QRawFont& font, char32_t c)
{
    const QString character = QString::fromUcs4(&c, 1);
    quint32 glyphs[2] = {0, 0};
    int count = 2;
    if (!font.glyphIndexesForChars(character.constData(), int(character.size()), glyphs, &count) || count != 1)
        return std::nullopt;
    return glyphs[0];
}

template<typename Matches>
bool holdsPair(const QString& text, Matches matches)
{
    for (qsizetype at = 0; at + 1 < text.size(); ++at) {
        if (const std::optional<char32_t> c = pairAt(text, at); c && matches(*c))
            return true;
    }
    return false;
}

// A stand-in's format: its advance is its glyph's and `spacing`, whatever the font's spacing.
QTextCharFormat standInFormat(double spacing = 0)
{
    QTextCharFormat format;
    format.setFontFamilies({standInFamily()});
    // Design metrics: a hinted advance would be rounded to whole pixels, the emoji's is not.
    format.setFontHintingPreference(QFont::PreferNoHinting);
    format.setFontLetterSpacingType(QFont::AbsoluteSpacing);
    format.setFontLetterSpacing(spacing);
    return format;
}

struct LaidOutCharacter {
    double ascent = 0;
    double descent = 0;
    double advance = 0;
    QGlyphRun run;
};

std::optional<LaidOutCharacter> laidOut(char32_t c, const QFont& font, const QTextCharFormat& format)
{
    QTextLayout layout(QString::fromUcs4(&c, 1), font);
    if (format.isValid())
        layout.setFormats({{0, int(layout.text().size()), format}});
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(1e6);
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    if (runs.size() != 1 || runs.front().glyphIndexes().size() != 1)
        return std::nullopt;
    return LaidOutCharacter{line.ascent(), line.descent(), line.naturalTextWidth(), runs.front()};
}

// What the fonts make of emoji and stand-ins, learnt once for the process: a memo of the fonts.
class StandIns {
public:
    static StandIns& ofProcess()
    {
        // Never destroyed: its raw fonts hold font engines, which must not outlive the application.
        static auto* standIns = new StandIns;
        return *standIns;
    }

    // The format of the stand-in for `emoji` under `font`; none where Qt is to lay the emoji out.
    std::optional<QTextCharFormat> formatFor(const QFont& font, char32_t emoji)
    {
        const QMutexLocker lock(&m_mutex);
        // The families too: another list of them may fall back to another emoji font.
        const QString key = font.key() + QLatin1Char('\x1f') + font.families().join(QLatin1Char(','))
            + QLatin1Char('\x1f') + QString::number(uint(emoji));
        if (const auto known = m_spacings.constFind(key); known != m_spacings.constEnd())
            return formatWithSpacing(*known);
        const std::optional<double> spacing = spacingFor(font, emoji);
        m_spacings.insert(key, spacing);
        return formatWithSpacing(spacing);
    }

    // The emoji font drawn where `standIn` lays out stand-ins.
    std::optional<QRawFont> emojiFontFor(const QRawFont& standIn)
    {
        const QMutexLocker lock(&m_mutex);
        const auto found = m_emojiFonts.constFind(keyOf(standIn));
        if (found == m_emojiFonts.constEnd())
            return std::nullopt;
        return *found;
    }

private:
    using RawFontKey = QString;

    static RawFontKey keyOf(const QRawFont& font)
    {
        return QString::number(font.pixelSize(), 'g', 17) + QLatin1Char(' ') + QString::number(font.weight())
            + QLatin1Char(' ') + QString::number(int(font.style()));
    }

    static std::optional<QTextCharFormat> formatWithSpacing(const std::optional<double>& spacing)
    {
        if (!spacing)
            return std::nullopt;
        return standInFormat(*spacing);
    }

    // The letter spacing that gives a stand-in the emoji's advance under `font`, where the
    // emoji is one glyph of a font that takes a stand-in's height.
    std::optional<double> spacingFor(const QFont& font, char32_t emoji)
    {
        if (!isRegistered(font))
            return std::nullopt;
        const std::optional<LaidOutCharacter> standIn =
            laidOut(firstStandIn + (emoji - firstEmoji), font, standInFormat());
        const std::optional<LaidOutCharacter> drawn = laidOut(emoji, font, QTextCharFormat());
        if (!standIn || !drawn || standIn->run.rawFont().familyName() != standInFamily())
            return std::nullopt;
        constexpr double unit = 1.0 / 64;
        if (std::abs(standIn->ascent - drawn->ascent) > unit || std::abs(standIn->descent - drawn->descent) > unit)
            return std::nullopt;
        // Drawn by its glyph for its code point: the same glyph the layout chose.
        const QRawFont emojiFont = drawn->run.rawFont();
        if (glyphOf(emojiFont, emoji) != drawn->run.glyphIndexes().front())
            return std::nullopt;
        // One emoji font for each size of stand-ins.
        const RawFontKey key = keyOf(standIn->run.rawFont());
        const auto known = m_emojiFonts.constFind(key);
        if (known == m_emojiFonts.constEnd())
            m_emojiFonts.insert(key, emojiFont);
        else if (known->familyName() != emojiFont.familyName() || known->pixelSize() != emojiFont.pixelSize())
            return std::nullopt;
        return drawn->advance - standIn->advance;
    }

    // The stand-ins' font, made the first time with the room of the emoji `font` draws.
    bool isRegistered(const QFont& font)
    {
        if (m_registered)
            return *m_registered;
        m_registered = false;
        QFont reference = font;
        reference.setPixelSize(referencePixels);
        const std::optional<LaidOutCharacter> emoji = laidOut(0x1F600, reference, QTextCharFormat());
        if (!emoji)
            return false;
        // In 1/64 of a pixel at the reference size, as Qt measures the emoji.
        const auto units = [](double pixels) { return int(std::lround(pixels * 64)); };
        const GlyphRoom room{referencePixels * 64, units(emoji->ascent), units(emoji->descent), 0,
                             units(emoji->advance)};
        const int id = QFontDatabase::addApplicationFontFromData(
            standInFont(standInFamily(), room, firstStandIn, emojiCount));
        m_registered = id >= 0 && QFontDatabase::applicationFontFamilies(id).contains(standInFamily());
        return *m_registered;
    }

    QMutex m_mutex;
    std::optional<bool> m_registered;
    QHash<QString, std::optional<double>> m_spacings;
    QHash<RawFontKey, QRawFont> m_emojiFonts;
};

} // namespace

void layOutEmojiAsStandIns(QTextLayout& layout, const QList<QTextLayout::FormatRange>& formats)
{
    const QString& text = layout.text();
    if (!holdsPair(text, isColourEmojiCharacter)) {
        if (!formats.isEmpty())
            layout.setFormats(formats);
        return;
    }
    if (!isPlainLeftToRight(text)) {
        shapeEmojiApart(layout, formats);
        return;
    }
    const auto underFormat = [&](qsizetype from, qsizetype to) {
        return std::any_of(formats.begin(), formats.end(), [&](const QTextLayout::FormatRange& range) {
            return range.start < to && from < range.start + range.length;
        });
    };
    QString standIns = text;
    QList<QTextLayout::FormatRange> items;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype at = 0; at + 1 < text.size(); ++at) {
        const std::optional<char32_t> c = pairAt(text, at);
        if (!c || !isColourEmojiCharacter(*c))
            continue;
        graphemes.setPosition(int(at));
        // Inside a sequence begun before it (a joined one): made an item with it.
        if (!graphemes.isAtBoundary())
            continue;
        qsizetype next = graphemes.toNextBoundary();
        if (next <= at)
            next = text.size();
        const bool single = next == at + 2 && !underFormat(at, next);
        const std::optional<QTextCharFormat> standIn =
            single ? StandIns::ofProcess().formatFor(layout.font(), *c) : std::nullopt;
        if (standIn) {
            const char32_t code = firstStandIn + (*c - firstEmoji);
            standIns[at] = QChar::highSurrogate(code);
            standIns[at + 1] = QChar::lowSurrogate(code);
            // A run of stand-ins is one item: cheap to shape whole, and drawn as one glyph run.
            QTextLayout::FormatRange* last = items.isEmpty() ? nullptr : &items.last();
            if (last && last->start + last->length == at && last->format == *standIn)
                last->length += 2;
            else
                items.append({int(at), 2, *standIn});
        } else {
            items.append({int(at), int(next - at), QTextCharFormat()});
        }
        at = next - 1;
    }
    layout.setText(standIns);
    // Formats given later win where they overlap the empty ones.
    layout.setFormats(items + formats);
}

QString withoutStandIns(QString text)
{
    for (qsizetype at = 0; at + 1 < text.size(); ++at) {
        const std::optional<char32_t> c = pairAt(text, at);
        if (!c || !isStandIn(*c))
            continue;
        const char32_t emoji = firstEmoji + (*c - firstStandIn);
        text[at] = QChar::highSurrogate(emoji);
        text[at + 1] = QChar::lowSurrogate(emoji);
        ++at;
    }
    return text;
}

void drawStandInEmoji(QPainter& painter, const QPointF& position, const QGlyphRun& run)
{
    if (run.rawFont().familyName() != standInFamily())
        return;
    const std::optional<QRawFont> emojiFont = StandIns::ofProcess().emojiFontFor(run.rawFont());
    if (!emojiFont)
        return;
    QList<quint32> glyphs = run.glyphIndexes();
    for (quint32& glyph : glyphs)
        glyph = glyphOf(*emojiFont, firstEmoji + glyph - 1).value_or(0);
    QGlyphRun emoji = run;
    emoji.setRawFont(*emojiFont);
    emoji.setGlyphIndexes(glyphs);
    // A picture is drawn at the whole pixel left of its place, but Qt keeps it apart for each of
    // four places within a pixel and loads it again for each: placed on the pixel it is drawn at,
    // it is loaded once (where the painter only moves what it draws).
    const QTransform& device = painter.deviceTransform();
    if (device.type() <= QTransform::TxTranslate) {
        QList<QPointF> places = emoji.positions();
        for (QPointF& place : places) {
            const double x = position.x() + place.x() + device.dx();
            place.setX(std::floor(x) + 1.0 / 64 - device.dx() - position.x());
        }
        emoji.setPositions(places);
    }
    painter.drawGlyphRun(position, emoji);
}

void drawStandInEmoji(QPainter& painter, const QPointF& position, const QTextLayout& layout, const QRectF& clip)
{
    if (!holdsPair(layout.text(), isStandIn))
        return;
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        if (clip.isValid() && line.y() > clip.bottom())
            break;
        if (clip.isValid() && line.y() + line.height() < clip.top())
            continue;
        for (const QGlyphRun& run : line.glyphRuns())
            drawStandInEmoji(painter, position, run);
    }
}

} // namespace tessarin
