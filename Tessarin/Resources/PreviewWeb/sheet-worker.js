"use strict";
// Reads a workbook away from the page: the reader has a known prototype pollution and a
// pattern that can run for minutes on a crafted file. Here a polluted prototype reaches
// nothing (the prototypes are frozen, and the page gets only strings and numbers back) and
// the page ends the worker at its time limit. Loaded after the reader, JSZip and
// package-check.js.
// (A frozen RegExp or String prototype would take the engine off its fast paths: the read
// then runs three times as long.)
[Object, Array, Function].forEach(function (type) {
    Object.freeze(type.prototype);
});
Object.freeze(Object);

// A sheet's extent is what the file declares, not what it holds: two cells of a two-kilobyte
// workbook can span millions of rows by thousands of columns. Each sheet is cut to its first
// rows and columns within the bounds, the whole workbook to `cells` cells.
function sheetTable(sheet, bounds, budget) {
    var result = { rows: [], merges: [], cut: false };
    if (!sheet || !sheet["!ref"])
        return result;
    var range = self.XLSX.utils.decode_range(sheet["!ref"]);
    var declaredColumns = range.e.c - range.s.c + 1;
    var declaredRows = range.e.r - range.s.r + 1;
    var columns = Math.min(declaredColumns, bounds.columns);
    var rows = Math.min(declaredRows, bounds.rows, Math.floor(Math.min(bounds.cells, budget) / Math.max(columns, 1)));
    result.cut = columns < declaredColumns || rows < declaredRows;
    for (var r = 0; r < rows; ++r) {
        var row = new Array(columns);
        row.fill("");
        result.rows.push(row);
    }
    if (Array.isArray(sheet)) {
        // Read densely, a row of cells a row: only the rows and columns in the table are visited.
        for (var dr = 0; dr < rows; ++dr) {
            var line = sheet[range.s.r + dr];
            if (!Array.isArray(line))
                continue;
            for (var dc = 0; dc < columns; ++dc) {
                var cell = line[range.s.c + dc];
                if (cell)
                    result.rows[dr][dc] = String(self.XLSX.utils.format_cell(cell));
            }
        }
    } else {
        // The reader tells a package's format by its contents, and not every format it may find
        // under the name reads densely: those keep their cells under their addresses.
        // The cells the sheet holds, which are often far fewer than those it spans.
        Object.keys(sheet).forEach(function (ref) {
            if (ref[0] === "!")
                return;
            var at = self.XLSX.utils.decode_cell(ref);
            var r = at.r - range.s.r, c = at.c - range.s.c;
            if (r >= 0 && r < rows && c >= 0 && c < columns)
                result.rows[r][c] = String(self.XLSX.utils.format_cell(sheet[ref]));
        });
    }
    // Every cell is checked against every merged area: the areas that start in the table, cut to it.
    (Array.isArray(sheet["!merges"]) ? sheet["!merges"] : []).some(function (merge) {
        if (!merge || !merge.s || !merge.e)
            return false;
        var top = merge.s.r - range.s.r, left = merge.s.c - range.s.c;
        if (top < 0 || left < 0 || top >= rows || left >= columns)
            return false;
        var bottom = Math.min(merge.e.r - range.s.r, rows - 1), right = Math.min(merge.e.c - range.s.c, columns - 1);
        if (bottom >= top && right >= left)
            result.merges.push({ r: top, c: left, rows: bottom - top + 1, columns: right - left + 1 });
        return result.merges.length >= bounds.merges;
    });
    return result;
}

function read(bytes, bounds) {
    // Dense sheets read in about half the time of keyed ones, and are walked without decoding
    // a cell's address.
    var workbook = self.XLSX.read(bytes, { type: "array", cellFormula: false, cellHTML: false, sheetRows: bounds.rows, dense: true });
    if (!workbook.SheetNames || workbook.SheetNames.length === 0)
        throw new Error("no sheets");
    var budget = bounds.workbookCells;
    return workbook.SheetNames.map(function (name) {
        var table = sheetTable(workbook.Sheets[name], bounds, budget);
        budget = Math.max(0, budget - table.rows.length * (table.rows[0] ? table.rows[0].length : 0));
        return { name: String(name), rows: table.rows, merges: table.merges, cut: table.cut };
    });
}

self.onmessage = function (event) {
    var request = event.data;
    var bytes = new Uint8Array(request.bytes);
    // The reader takes almost anything for a sheet of text: a workbook must look like one.
    var zipped = bytes[0] === 0x50 && bytes[1] === 0x4b && bytes[2] === 0x03 && bytes[3] === 0x04;
    var compound = bytes[0] === 0xd0 && bytes[1] === 0xcf && bytes[2] === 0x11 && bytes[3] === 0xe0;
    if (!(zipped || (request.extension === "xls" && compound)))
        return self.postMessage({ failed: true });
    (zipped ? checkPackage(request.bytes) : Promise.resolve()).then(function () {
        return read(bytes, request.bounds);
    }).then(function (sheets) {
        self.postMessage({ sheets: sheets });
    }, function () {
        self.postMessage({ failed: true });
    });
};
