/*
 * Builds a TrueType font in memory, field by field, whose glyphs draw nothing but still take up
 * width and height. Each table is written as a chain of big-endian fields and collected under its
 * four-letter tag; a last pass pads the tables, fills the directory with their checksums and
 * offsets, and joins everything. The tables depend on each other: the glyph count and the width of
 * the "loca" offsets must agree with what "maxp" and "head" announce.
 */
#include "Tessarin/Design/StandInFont.h"

#include <QtEndian>

#include <array>
#include <utility>
#include <vector>

namespace tessarin {

namespace {

// Big-endian fields, as TrueType stores them.
class Table {
public:
    Table& u16(quint32 value)
    {
        // Only the low 16 bits are kept, so a negative number cast to quint32 comes out as its
        // 16-bit two's complement: -200 is stored as 0xFF38.
        const quint16 field = qToBigEndian(quint16(value));
        m_bytes.append(reinterpret_cast<const char*>(&field), 2);
        return *this;
    }
    Table& u32(quint32 value)
    {
        const quint32 field = qToBigEndian(value);
        m_bytes.append(reinterpret_cast<const char*>(&field), 4);
        return *this;
    }
    Table& zeros(int count)
    {
        m_bytes.append(count, '\0');
        return *this;
    }
    Table& bytes(const QByteArray& bytes)
    {
        m_bytes.append(bytes);
        return *this;
    }
    const QByteArray& data() const { return m_bytes; }

private:
    QByteArray m_bytes;
};

quint32 checksum(QByteArray data)
{
    // Works on its own copy, since it pads to whole 32-bit words: 54 bytes get 2 zeros, 56 get
    // none. The sum wraps modulo 2^32, as the format defines it.
    data.append((4 - data.size() % 4) % 4, '\0');
    quint32 sum = 0;
    for (qsizetype at = 0; at < data.size(); at += 4)
        sum += qFromBigEndian<quint32>(data.constData() + at);
    return sum;
}

QByteArray utf16BigEndian(const QString& text)
{
    Table out;
    for (const QChar c : text)
        out.u16(c.unicode());
    return out.data();
}

QByteArray nameTable(const QString& family)
{
    const QString postScript = QString(family).remove(QLatin1Char(' '));
    const std::array<std::pair<int, QString>, 4> names{{
        {1, family},
        {2, QStringLiteral("Regular")},
        {4, family},
        {6, postScript},
    }};
    Table records;
    QByteArray strings;
    for (const auto& [id, text] : names) {
        const QByteArray encoded = utf16BigEndian(text);
        // The last field is the size of the strings so far, so it must be read before the append:
        // after a family of 8 UTF-16 units (16 bytes) the second record gets 16.
        records.u16(3).u16(1).u16(0x409).u16(quint32(id)).u16(quint32(encoded.size())).u16(quint32(strings.size()));
        strings.append(encoded);
    }
    Table table;
    // The strings start after a header of 6 bytes and four records of 12, at 54.
    table.u16(0).u16(quint32(names.size())).u16(quint32(6 + records.data().size()));
    return table.bytes(records.data()).bytes(strings).data();
}

} // namespace

QByteArray standInFont(const QString& family, const GlyphRoom& room, char32_t first, int count)
{
    // Glyph 0 is the one for characters the font lacks, hence one more than `count`.
    const int glyphs = count + 1;
    std::vector<std::pair<const char*, QByteArray>> tables;

    Table cmap;
    cmap.u16(0).u16(1).u16(3).u16(10).u32(12);
    // One format 12 group maps the whole range to consecutive glyphs from 1 on. `count` must be at
    // least 1, or the group would end before it starts.
    cmap.u16(12).u16(0).u32(16 + 12).u32(0).u32(1).u32(first).u32(first + char32_t(count) - 1).u32(1);
    tables.emplace_back("cmap", cmap.data());
    // Every glyph is empty: each offset in "loca" is where "glyf" starts.
    tables.emplace_back("glyf", Table().zeros(4).data());
    Table head;
    head.u32(0x00010000).u32(0x00010000).u32(0).u32(0x5F0F3CF5).u16(0x0003).u16(quint32(room.unitsPerEm));
    head.zeros(16);
    head.u16(0).u16(quint32(-room.descent)).u16(quint32(room.advance)).u16(quint32(room.ascent));
    // The 1 announces 4-byte offsets in "loca", which is written that way below.
    head.u16(0).u16(8).u16(2).u16(1).u16(0);
    tables.emplace_back("head", head.data());
    Table hhea;
    hhea.u32(0x00010000).u16(quint32(room.ascent)).u16(quint32(-room.descent)).u16(quint32(room.leading));
    hhea.u16(quint32(room.advance)).u16(0).u16(0).u16(quint32(room.advance)).u16(1).u16(0).u16(0).zeros(8);
    hhea.u16(0).u16(1);
    tables.emplace_back("hhea", hhea.data());
    // One advance for all; the other glyphs repeat it and give only their left side bearing.
    tables.emplace_back("hmtx", Table().u16(quint32(room.advance)).u16(0).zeros(2 * (glyphs - 1)).data());
    // One offset more than there are glyphs: a glyph's length is the next offset minus its own,
    // here 0.
    tables.emplace_back("loca", Table().zeros(4 * (glyphs + 1)).data());
    Table maxp;
    maxp.u32(0x00010000).u16(quint32(glyphs)).u16(0).u16(0).u16(0).u16(0).u16(2).zeros(16);
    tables.emplace_back("maxp", maxp.data());
    tables.emplace_back("name", nameTable(family));
    Table post;
    post.u32(0x00030000).u32(0).u16(0).u16(0).zeros(20);
    tables.emplace_back("post", post.data());

    const auto numTables = quint32(tables.size());
    quint32 power = 1;
    quint32 selector = 0;
    while (power * 2 <= numTables) {
        power *= 2;
        ++selector;
    }
    Table font;
    // With nine tables the loop ends at power 8 and selector 3, so the search fields are 128, 3
    // and 16.
    font.u32(0x00010000).u16(numTables).u16(power * 16).u16(selector).u16(numTables * 16 - power * 16);
    quint32 offset = 12 + 16 * numTables;
    QByteArray body;
    // The directory has to be sorted by tag, so the order in which the tables were added matters.
    // It records the unpadded size, while the offset advances by the padded one to keep each table
    // on a 4-byte boundary.
    for (const auto& [tag, data] : tables) {
        font.bytes(QByteArray(tag, 4)).u32(checksum(data)).u32(offset).u32(quint32(data.size()));
        QByteArray padded = data;
        padded.append((4 - padded.size() % 4) % 4, '\0');
        body.append(padded);
        offset += quint32(padded.size());
    }
    return font.bytes(body).data();
}

} // namespace tessarin
