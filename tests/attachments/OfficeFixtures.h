/*
 * Works in two layers: functions that return the named XML parts of a document, and a small zip
 * writer that turns such a list into bytes. Text goes from wordParts or sheetParts through a
 * function that wraps it in the fixed package parts, then through storedZip to zipOf. A test can
 * stop at the part list, change or add entries, and pack it itself, deflated if it likes.
 * Everything stays in memory, and the same input gives the same bytes because the entries' time
 * and date are constants.
 */
#pragma once

// Small Office documents built in the test: a zip holding the few parts a word processor or
// spreadsheet file needs, stored (uncompressed) or deflated.

#include <QByteArray>
#include <QList>
#include <QString>

#include <zlib.h>

namespace tessarin::test {

using ZipEntries = QList<std::pair<QString, QByteArray>>;

inline QByteArray rawDeflate(const QByteArray& data)
{
    z_stream stream{};
    // The negative window size asks for a raw deflate stream without zlib's header and checksum,
    // which is the form a zip entry of method 8 holds.
    deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // deflateBound gives the largest size the result can have, so one call with Z_FINISH is enough
    // and no output loop is needed. The array is cut to the bytes written afterwards.
    QByteArray out(qsizetype(deflateBound(&stream, uLong(data.size()))), Qt::Uninitialized);
    // zlib's input pointer is not const by default, but deflate only reads through it.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.truncate(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return out;
}

// Writes each entry's header and data into the archive and, in the same pass, its record into a
// separate directory, which is appended at the end with a closing record. Sizes and offsets are
// 32-bit and the entry count 16-bit, with no zip64 records, so the input must stay within these.
// An empty list gives just the closing record.
inline QByteArray zipOf(const ZipEntries& entries, bool deflated)
{
    // Zip numbers are stored low byte first: 0x1234 becomes 34 12.
    const auto u16 = [](QByteArray& out, quint16 v) { out.append(char(v & 0xff)).append(char(v >> 8)); };
    const auto u32 = [](QByteArray& out, quint32 v) {
        for (int i = 0; i < 4; ++i)
            out.append(char((v >> (8 * i)) & 0xff));
    };
    QByteArray zip, directory;
    for (const auto& [name, data] : entries) {
        const QByteArray path = name.toUtf8();
        // The checksum covers the data before compression, whichever method is used.
        const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef*>(data.constData()), uInt(data.size())));
        const QByteArray packed = deflated ? rawDeflate(data) : data;
        const quint16 method = deflated ? 8 : 0;
        // Must be taken before the header is written, as the directory points to the header's
        // first byte. The first entry has 0; a header is 30 bytes plus the path, so after
        // "[Content_Types].xml" (19 bytes) the next offset is 49 plus the packed size.
        const quint32 offset = quint32(zip.size());
        u32(zip, 0x04034b50);
        // Version 2.0, no flags, the method, then time and date. The date 0x21 is month 1 (1 << 5)
        // plus day 1 in year 0 of the format, 1 January 1980.
        u16(zip, 20), u16(zip, 0), u16(zip, method), u16(zip, 0), u16(zip, 0x21);
        // Packed size comes before original size; the two are equal for a stored entry.
        u32(zip, crc), u32(zip, quint32(packed.size())), u32(zip, quint32(data.size()));
        u16(zip, quint16(path.size())), u16(zip, 0);
        zip.append(path).append(packed);
        // The directory record repeats the header's fields and must agree with them. It has two
        // version fields where the header has one, and it ends with the offset taken above.
        u32(directory, 0x02014b50);
        u16(directory, 20), u16(directory, 20), u16(directory, 0), u16(directory, method), u16(directory, 0),
            u16(directory, 0x21);
        u32(directory, crc), u32(directory, quint32(packed.size())), u32(directory, quint32(data.size()));
        u16(directory, quint16(path.size())), u16(directory, 0), u16(directory, 0), u16(directory, 0),
            u16(directory, 0);
        u32(directory, 0), u32(directory, offset);
        directory.append(path);
    }
    // Read before the directory is appended, since the closing record must say where the directory
    // begins.
    const quint32 start = quint32(zip.size());
    zip.append(directory);
    u32(zip, 0x06054b50);
    u16(zip, 0), u16(zip, 0), u16(zip, quint16(entries.size())), u16(zip, quint16(entries.size()));
    u32(zip, quint32(directory.size())), u32(zip, start), u16(zip, 0);
    return zip;
}

// Stored entries keep their bytes as they are, so padding in a part makes the archive larger by
// the same amount.
inline QByteArray storedZip(const ZipEntries& entries)
{
    return zipOf(entries, false);
}

// The parts of a document whose body holds `body` (paragraphs, tables) before its page setup.
inline ZipEntries wordPartsWithBody(const QByteArray& body)
{
    // The body goes in unescaped, so it must be well-formed XML that uses the "w" prefix declared
    // on the root. A reader finds the document through the relationship's target, so that path,
    // the content type's part name and the entry name must change together. The section properties
    // have to come last in the body; lengths are twentieths of a point, giving A4 paper with
    // one-inch margins.
    return {
        {QStringLiteral("[Content_Types].xml"),
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
         "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
         "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
         "<Override PartName=\"/word/document.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
         "</Types>"},
        {QStringLiteral("_rels/.rels"),
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"word/document.xml\"/>"
         "</Relationships>"},
        {QStringLiteral("word/document.xml"),
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>"
             + body
             + "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:top=\"1440\" w:right=\"1440\" "
               "w:bottom=\"1440\" w:left=\"1440\"/></w:sectPr></w:body></w:document>"},
    };
}

// The parts of a document of `pages` pages, each a paragraph "第 n 页" and then `filler` further
// paragraphs of text, with page breaks between them, and `padding` spaces at the end of its body.
inline ZipEntries wordParts(int pages, int filler = 0, qsizetype padding = 0)
{
    QByteArray body;
    const QByteArray sentence = QStringLiteral("本季度收入同比增长，成本保持稳定，各部门按计划推进。").toUtf8();
    for (int page = 1; page <= pages; ++page) {
        // Three pages take two breaks, each in a paragraph of its own. `pages` counts these forced
        // pages only: enough filler runs over onto more when the document is laid out.
        if (page > 1)
            body += "<w:p><w:r><w:br w:type=\"page\"/></w:r></w:p>";
        body += "<w:p><w:r><w:t>" + QStringLiteral("第 %1 页").arg(page).toUtf8() + "</w:t></w:r></w:p>";
        for (int k = 0; k < filler; ++k)
            body += "<w:p><w:r><w:t>" + sentence.repeated(4) + "</w:t></w:r></w:p>";
    }
    // Spaces between elements are not part of any text run, so padding makes the part bigger
    // without changing what is shown.
    return wordPartsWithBody(body + QByteArray(padding, ' '));
}

inline QByteArray wordDocument(int pages, int filler = 0)
{
    return storedZip(wordParts(pages, filler));
}

// The parts of a workbook of one sheet whose sheet data holds `rows` (row elements) and is
// followed by `afterRows` (merged areas, say).
inline ZipEntries workbookParts(const QByteArray& rows, const QByteArray& afterRows = {})
{
    // A reader goes from the package relationships to the workbook, from the sheet's r:id "rId1"
    // to the workbook's own relationships, and from there to the sheet, whose target is relative
    // to xl/. A renamed part has to be changed at every step. `afterRows` stands outside
    // sheetData, where the format wants merged areas.
    return {
        {QStringLiteral("[Content_Types].xml"),
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
         "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
         "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
         "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
         "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
         "</Types>"},
        {QStringLiteral("_rels/.rels"),
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"xl/workbook.xml\"/>"
         "</Relationships>"},
        {QStringLiteral("xl/workbook.xml"),
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
         "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
         "<sheet name=\"预算\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {QStringLiteral("xl/_rels/workbook.xml.rels"),
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
         "</Relationships>"},
        {QStringLiteral("xl/worksheets/sheet1.xml"),
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
             + rows + "</sheetData>" + afterRows + "</worksheet>"},
    };
}

// The parts of one sheet with a header row and `rows` rows of two cells, and `padding` spaces
// after its rows.
inline ZipEntries sheetParts(int rows, qsizetype padding = 0)
{
    // Inline strings keep the text in the cells, so the workbook needs no shared strings part.
    QByteArray data = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>名称</t></is></c><c r=\"B1\" t=\"inlineStr\"><is><t>数量</t></is></c></row>";
    // Row 1 is the header, so data starts at row 2 and the item number is one less than the row.
    // With `rows` 2, A2 and B2 hold 项目1 and 20, A3 and B3 hold 项目2 and 30. With 0 only the header
    // remains.
    for (int row = 2; row <= rows + 1; ++row)
        data += "<row r=\"" + QByteArray::number(row) + "\"><c r=\"A" + QByteArray::number(row)
            + "\" t=\"inlineStr\"><is><t>项目" + QByteArray::number(row - 1) + "</t></is></c><c r=\"B"
            + QByteArray::number(row) + "\"><v>" + QByteArray::number(row * 10) + "</v></c></row>";
    return workbookParts(data + QByteArray(padding, ' '));
}

inline QByteArray spreadsheet(int rows)
{
    return storedZip(sheetParts(rows));
}

} // namespace tessarin::test
