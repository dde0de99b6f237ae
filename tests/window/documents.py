"""Small documents of each previewed format, each holding a token that OCR reads reliably."""

import zipfile
from pathlib import Path


def _zip(path, parts):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, text in parts.items():
            archive.writestr(name, text)


_XML = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
_RELATIONSHIPS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"


def _package(path, main_part, main_type, parts):
    """An Office package: its content types, the relationship to its main part, and parts."""
    types = "".join(f'<Override PartName="/{name}" ContentType="application/vnd.openxmlformats-officedocument.{kind}"/>'
                    for name, kind in [(main_part, main_type)] + [(n, k) for n, (k, _) in parts.items() if k])
    _zip(path, {
        "[Content_Types].xml":
            f'{_XML}<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
            '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
            f'<Default Extension="xml" ContentType="application/xml"/>{types}</Types>',
        "_rels/.rels":
            f'{_XML}<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            f'<Relationship Id="rId1" Type="{_RELATIONSHIPS}/officeDocument" Target="{main_part}"/></Relationships>',
        **{name: _XML + text for name, (_, text) in parts.items()},
    })


def docx(path, lines):
    body = "".join(f'<w:p><w:r><w:rPr><w:sz w:val="36"/></w:rPr><w:t xml:space="preserve">{line}</w:t></w:r></w:p>'
                   for line in lines)
    _package(path, "word/document.xml", "wordprocessingml.document.main+xml", {"word/document.xml": (
        None, '<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">'
              f'<w:body>{body}</w:body></w:document>')})


def xlsx(path, rows):
    def cell(ref, value):
        return f'<c r="{ref}" t="inlineStr"><is><t>{value}</t></is></c>'
    sheet_rows = "".join(
        f'<row r="{r + 1}">' + "".join(cell(f"{chr(65 + c)}{r + 1}", v) for c, v in enumerate(row)) + "</row>"
        for r, row in enumerate(rows))
    main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
    _package(path, "xl/workbook.xml", "spreadsheetml.sheet.main+xml", {
        "xl/workbook.xml": (None, f'<workbook xmlns="{main}" xmlns:r="{_RELATIONSHIPS}">'
                                  '<sheets><sheet name="Sheet1" sheetId="1" r:id="rId1"/></sheets></workbook>'),
        "xl/_rels/workbook.xml.rels": (
            None, '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                  f'<Relationship Id="rId1" Type="{_RELATIONSHIPS}/worksheet" Target="worksheets/sheet1.xml"/>'
                  '</Relationships>'),
        "xl/worksheets/sheet1.xml": ("spreadsheetml.worksheet+xml",
                                     f'<worksheet xmlns="{main}"><sheetData>{sheet_rows}</sheetData></worksheet>'),
    })


def pdf(path, lines):
    """One page in the standard Helvetica, large enough to read at any preview zoom."""
    text = "BT /F1 28 Tf 72 720 Td 36 TL " + " ".join(f"({line}) '" for line in lines) + " ET"
    objects = [
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
        "/Resources << /Font << /F1 5 0 R >> >> >>",
        f"<< /Length {len(text)} >>\nstream\n{text}\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    ]
    out = b"%PDF-1.4\n"
    offsets = []
    for number, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += f"{number} 0 obj\n{body}\nendobj\n".encode()
    xref = len(out)
    out += f"xref\n0 {len(objects) + 1}\n0000000000 65535 f \n".encode()
    out += "".join(f"{offset:010d} 00000 n \n" for offset in offsets).encode()
    out += f"trailer\n<< /Size {len(objects) + 1} /Root 1 0 R >>\nstartxref\n{xref}\n%%EOF\n".encode()
    Path(path).write_bytes(out)


def write_all(folder):
    """Writes one file of each format; returns {file name: the token its preview must show}."""
    folder = Path(folder)
    folder.mkdir(parents=True, exist_ok=True)
    tokens = {"report.docx": "DOCX-5821", "notes.md": "MARK-3907", "paper.pdf": "PDF-6143",
              "ledger.xlsx": "XLSX-2790", "table.csv": "CSV-8462"}
    docx(folder / "report.docx", [tokens["report.docx"] + " Quarterly", "Alpha beta gamma"])
    (folder / "notes.md").write_text(f"# {tokens['notes.md']} Heading\n\nSome *plain* words here.\n")
    pdf(folder / "paper.pdf", [tokens["paper.pdf"] + " Abstract", "Plain words in a PDF"])
    xlsx(folder / "ledger.xlsx", [["Item", "Code"], ["Widget", tokens["ledger.xlsx"]]])
    (folder / "table.csv").write_text(f"Name,Code\nGadget,{tokens['table.csv']}\n")
    return tokens
