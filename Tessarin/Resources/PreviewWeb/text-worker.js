"use strict";
// Cuts the beginning of a text file to what the page lays out, and reads a CSV file's rows,
// away from the page. Loaded after text-decoding.js.

// At most `characters` characters and `lines` lines.
function cutText(text, characters, lines) {
    var cut = false;
    if (text.length > characters) {
        text = text.slice(0, characters);
        cut = true;
    }
    var at = -1;
    for (var line = 0; line < lines; ++line) {
        at = text.indexOf("\n", at + 1);
        if (at < 0)
            break;
    }
    if (at >= 0 && at < text.length - 1) {
        text = text.slice(0, at + 1);
        cut = true;
    }
    return { text: text, cut: cut };
}

// RFC 4180: quoted fields may hold commas, line breaks and doubled quotes. Rows while the table
// holds fewer than `cells` cells, each of at most `columns` cells.
function parseCSV(text, rowsAtMost, columns, cells) {
    var rows = [], row = [], field = "", quoted = false, count = 0, cut = false;
    for (var i = 0; i < text.length; ++i) {
        var c = text[i];
        if (quoted) {
            if (c === '"' && text[i + 1] === '"') { field += '"'; ++i; }
            else if (c === '"') quoted = false;
            else field += c;
        } else if (c === '"') quoted = true;
        else if (c === ",") { if (row.length < columns) row.push(field); else cut = true; field = ""; }
        else if (c === "\n" || c === "\r") {
            if (c === "\r" && text[i + 1] === "\n") ++i;
            if (row.length < columns) row.push(field); else cut = true;
            rows.push(row); count += row.length; row = []; field = "";
            if (rows.length >= rowsAtMost || count >= cells)
                return { rows: rows, cut: cut || i < text.length - 1 };
        } else field += c;
    }
    if (field !== "" || row.length > 0) {
        if (row.length < columns) row.push(field); else cut = true;
        rows.push(row);
    }
    return { rows: rows, cut: cut };
}

self.onmessage = function (event) {
    var request = event.data;
    var text = decodeText(new Uint8Array(request.bytes));
    if (request.kind === "csv") {
        var table = parseCSV(text, request.rows, request.columns, request.cells);
        self.postMessage({ rows: table.rows, cut: table.cut || request.more });
        return;
    }
    var shown = cutText(text, request.characters, request.lines);
    self.postMessage({ text: shown.text, cut: shown.cut || request.more });
};
