"use strict";
// Renders one document read from the "src" address and reports to the application over the
// "qelvPreview" channel. Nothing of the document is ever run: its text goes in as text, and
// markup made from it is sanitised before it reaches the page.
(function () {
    var params = new URLSearchParams(window.location.search);
    var source = params.get("src") || "";
    var extension = (params.get("ext") || "").toLowerCase();
    var bridge = null;
    var pending = [];
    // A table is shown up to this size. A sheet's extent is what the file declares, not what it
    // holds: two cells of a two-kilobyte workbook can span millions of rows by thousands of
    // columns, and the table would be built cell by cell (a million cells already keep the page
    // busy for half a minute). 256 columns is all an .xls can hold.
    var largestRows = 5000;
    var largestColumns = 256;
    var largestCells = 200000;
    var largestMerges = 500;

    function post(message) {
        var body = JSON.stringify(message);
        if (bridge)
            bridge.postMessage(body);
        else
            pending.push(body);
    }

    function fail(reason) {
        post({ type: "error", reason: reason });
    }

    function sanitise(html, options) {
        return window.DOMPurify.sanitize(html, Object.assign({ FORBID_TAGS: ["form", "input", "button", "textarea", "select"] }, options || {}));
    }

    function output() {
        return document.getElementById("document");
    }

    function read(done) {
        var request = new XMLHttpRequest();
        request.open("GET", source);
        request.responseType = "arraybuffer";
        request.onload = function () {
            if (request.status !== 0 && request.status !== 200)
                return fail("corrupt");
            done(request.response);
        };
        request.onerror = function () { fail("corrupt"); };
        request.send();
    }

    function decodeText(buffer) {
        try {
            return new TextDecoder("utf-8", { fatal: true }).decode(buffer);
        } catch (error) {
            return new TextDecoder("gb18030").decode(buffer);
        }
    }

    function showText(buffer) {
        var pre = document.createElement("pre");
        pre.className = "text";
        pre.textContent = decodeText(buffer);
        output().appendChild(pre);
        post({ type: "ready" });
    }

    // RFC 4180: quoted fields may hold commas, line breaks and doubled quotes.
    function parseCSV(text) {
        var rows = [], row = [], field = "", quoted = false, cells = 0;
        for (var i = 0; i < text.length; ++i) {
            var c = text[i];
            if (quoted) {
                if (c === '"' && text[i + 1] === '"') { field += '"'; ++i; }
                else if (c === '"') quoted = false;
                else field += c;
            } else if (c === '"') quoted = true;
            else if (c === ",") { if (row.length < largestColumns) row.push(field); field = ""; }
            else if (c === "\n" || c === "\r") {
                if (c === "\r" && text[i + 1] === "\n") ++i;
                if (row.length < largestColumns) row.push(field);
                rows.push(row); cells += row.length; row = []; field = "";
                if (rows.length >= largestRows || cells >= largestCells) return rows;
            } else field += c;
        }
        if (field !== "" || row.length > 0) {
            if (row.length < largestColumns) row.push(field);
            rows.push(row);
        }
        return rows;
    }

    function showCSV(buffer) {
        var table = document.createElement("table");
        table.className = "sheet";
        parseCSV(decodeText(buffer)).forEach(function (cells) {
            var tr = document.createElement("tr");
            cells.forEach(function (cell) {
                var td = document.createElement("td");
                td.textContent = cell;
                tr.appendChild(td);
            });
            table.appendChild(tr);
        });
        output().appendChild(table);
        post({ type: "ready" });
    }

    // Real Markdown is parsed at about a megabyte a second, a little slower the longer it is;
    // some short texts make the parser's work grow with the square of their length and would
    // keep it busy for minutes. The parser runs in a worker that is ended after 10 seconds and
    // 3 more for each million characters.
    function longestMarkdown(text) {
        return 10000 + Math.round(text.length / 1000) * 3;
    }

    function showMarkdown(buffer) {
        if (!window.Worker || !window.DOMPurify)
            return fail("unsupported");
        // The page's origin is opaque, so the worker is made from a script of its own origin
        // that loads ours.
        var worker;
        try {
            var scripts = ["vendor/marked.min.js", "markdown-worker.js"].map(function (path) {
                return JSON.stringify(new URL(path, document.baseURI).href);
            });
            worker = new Worker(URL.createObjectURL(new Blob(["importScripts(" + scripts.join(", ") + ");"],
                                                             { type: "text/javascript" })));
        } catch (error) {
            return fail("unsupported");
        }
        var text = decodeText(buffer);
        var finished = false;
        function finish() {
            finished = true;
            clearTimeout(timer);
            worker.terminate();
        }
        var timer = setTimeout(function () {
            if (finished)
                return;
            finish();
            fail("corrupt");
        }, longestMarkdown(text));
        worker.onmessage = function (event) {
            if (finished)
                return;
            finish();
            var html = event.data && event.data.html;
            if (typeof html !== "string")
                return fail("corrupt");
            try {
                var div = document.createElement("div");
                div.className = "markdown";
                div.innerHTML = sanitise(html, { FORBID_TAGS: ["style", "form", "input", "button", "textarea", "select"], FORBID_ATTR: ["style"] });
                output().appendChild(div);
            } catch (error) {
                return fail("corrupt");
            }
            post({ type: "ready" });
        };
        worker.onerror = function () {
            if (finished)
                return;
            finish();
            fail("corrupt");
        };
        worker.postMessage(text);
    }

    // The viewers unpack a zipped document's parts without a bound of their own, so a file of a
    // few megabytes could make them unpack gigabytes. Every part is unpacked here once first,
    // its bytes counted and dropped, and the document is refused at the first part or the
    // whole beyond what real documents reach: their largest part, the body's text, is a few
    // megabytes for hundreds of pages, and pictures and fonts unpack to about their own size.
    var largestPart = 32 * 1024 * 1024;
    var largestPackage = 128 * 1024 * 1024;
    // Real documents hold dozens of parts, a few thousand with many pictures or sheets; a
    // package of millions of empty parts costs the viewers seconds for every hundred thousand.
    var mostParts = 10000;

    // The number of parts the package's end record declares, or -1 without one. The record is
    // in the last 22 bytes, before a comment of at most 65,535 bytes.
    function declaredParts(bytes) {
        for (var at = bytes.length - 22; at >= 0 && at >= bytes.length - 22 - 65535; --at) {
            if (bytes[at] === 0x50 && bytes[at + 1] === 0x4b && bytes[at + 2] === 0x05 && bytes[at + 3] === 0x06)
                return bytes[at + 10] | (bytes[at + 11] << 8);
        }
        return -1;
    }

    function checkPackage(buffer) {
        // A count of 65,535 stands for more, in a larger record.
        if (declaredParts(new Uint8Array(buffer)) >= mostParts)
            return Promise.reject(new Error("too many parts"));
        return window.JSZip.loadAsync(buffer).then(function (zip) {
            var parts = [];
            zip.forEach(function (path, part) {
                if (!part.dir)
                    parts.push(part);
            });
            // The end record may understate what the package holds.
            if (parts.length > mostParts)
                throw new Error("too many parts");
            var unpacked = 0;
            return parts.reduce(function (previous, part) {
                return previous.then(function () {
                    return new Promise(function (resolve, reject) {
                        var size = 0;
                        var stream = part.internalStream("uint8array");
                        stream.on("data", function (chunk) {
                            size += chunk.length;
                            unpacked += chunk.length;
                            if (size > largestPart || unpacked > largestPackage) {
                                stream.pause();
                                reject(new Error("too large"));
                            }
                        }).on("error", reject).on("end", resolve).resume();
                    });
                });
            }, Promise.resolve());
        });
    }

    function showWord(buffer) {
        if (!window.docx || !window.JSZip || !window.DOMPurify)
            return fail("unsupported");
        var scratch = document.createElement("div");
        checkPackage(buffer)
            .then(function () {
                return window.docx.renderAsync(buffer, scratch, scratch, { inWrapper: true, useBase64URL: true, experimental: false });
            })
            .then(function () {
                output().classList.add("pages");
                output().innerHTML = sanitise(scratch.innerHTML, { ADD_TAGS: ["style"], FORCE_BODY: true });
                var pages = output().querySelectorAll("section").length;
                if (pages > 0)
                    post({ type: "page", current: 1, total: pages });
                post({ type: "ready" });
            }, function () { fail("corrupt"); });
    }

    function showSheets(buffer) {
        if (!window.XLSX || !window.DOMPurify)
            return fail("unsupported");
        // The reader takes almost anything for a sheet of text: a workbook must look like one.
        var bytes = new Uint8Array(buffer);
        var zipped = bytes[0] === 0x50 && bytes[1] === 0x4b && bytes[2] === 0x03 && bytes[3] === 0x04;
        var compound = bytes[0] === 0xd0 && bytes[1] === 0xcf && bytes[2] === 0x11 && bytes[3] === 0xe0;
        if (!(zipped || (extension === "xls" && compound)))
            return fail("corrupt");
        if (!zipped)
            return showWorkbook(bytes);
        if (!window.JSZip)
            return fail("unsupported");
        checkPackage(buffer).then(function () {
            try {
                showWorkbook(bytes);
            } catch (error) {
                fail("corrupt");
            }
        }, function () { fail("corrupt"); });
    }

    // The table is built of nodes whose text is set as text: nothing of the workbook becomes
    // markup, so no sanitiser has to read a table of 200,000 cells again (most of its cost).
    function sheetTable(sheet) {
        var table = document.createElement("table");
        table.className = "sheet";
        if (!sheet || !sheet["!ref"])
            return table;
        var range = window.XLSX.utils.decode_range(sheet["!ref"]);
        var columns = range.e.c - range.s.c + 1;
        var starts = {};
        var covered = {};
        (Array.isArray(sheet["!merges"]) ? sheet["!merges"] : []).forEach(function (merge) {
            var lastRow = Math.min(merge.e.r, range.e.r), lastColumn = Math.min(merge.e.c, range.e.c);
            var key = merge.s.r * columns + merge.s.c;
            if (starts[key] || covered[key] || lastRow < merge.s.r || lastColumn < merge.s.c)
                return;
            starts[key] = { rows: lastRow - merge.s.r + 1, columns: lastColumn - merge.s.c + 1 };
            for (var r = merge.s.r; r <= lastRow; ++r)
                for (var c = merge.s.c; c <= lastColumn; ++c)
                    if (r !== merge.s.r || c !== merge.s.c)
                        covered[r * columns + c] = true;
        });
        for (var r = range.s.r; r <= range.e.r; ++r) {
            var tr = document.createElement("tr");
            for (var c = range.s.c; c <= range.e.c; ++c) {
                var key = r * columns + c;
                if (covered[key])
                    continue;
                var td = document.createElement("td");
                var span = starts[key];
                if (span && span.rows > 1)
                    td.rowSpan = span.rows;
                if (span && span.columns > 1)
                    td.colSpan = span.columns;
                var cell = sheet[window.XLSX.utils.encode_cell({ r: r, c: c })];
                if (cell)
                    td.textContent = window.XLSX.utils.format_cell(cell);
                tr.appendChild(td);
            }
            table.appendChild(tr);
        }
        return table;
    }

    function showWorkbook(bytes) {
        var workbook;
        try {
            workbook = window.XLSX.read(bytes, { type: "array", cellFormula: false, cellHTML: false, sheetRows: largestRows });
        } catch (error) {
            return fail("corrupt");
        }
        if (!workbook.SheetNames || workbook.SheetNames.length === 0)
            return fail("corrupt");
        var tabs = document.createElement("div");
        tabs.className = "sheet-tabs";
        var holder = document.createElement("div");
        function show(index) {
            var sheet = workbook.Sheets[workbook.SheetNames[index]];
            if (sheet && sheet["!ref"]) {
                var range = window.XLSX.utils.decode_range(sheet["!ref"]);
                var columns = Math.min(range.e.c - range.s.c + 1, largestColumns);
                var rows = Math.min(range.e.r - range.s.r + 1, largestRows, Math.floor(largestCells / columns));
                if (columns > 0 && rows > 0) {
                    range.e.c = range.s.c + columns - 1;
                    range.e.r = range.s.r + rows - 1;
                    sheet["!ref"] = window.XLSX.utils.encode_range(range);
                }
                // Every cell is checked against every merged area.
                if (Array.isArray(sheet["!merges"])) {
                    sheet["!merges"] = sheet["!merges"].filter(function (merge) {
                        return merge && merge.s && merge.s.r >= range.s.r && merge.s.r <= range.e.r
                            && merge.s.c >= range.s.c && merge.s.c <= range.e.c;
                    }).slice(0, largestMerges);
                }
            }
            holder.textContent = "";
            holder.appendChild(sheetTable(sheet));
            Array.prototype.forEach.call(tabs.children, function (button, k) { button.classList.toggle("current", k === index); });
        }
        workbook.SheetNames.forEach(function (name, index) {
            var button = document.createElement("button");
            button.textContent = name;
            button.addEventListener("click", function () { show(index); });
            tabs.appendChild(button);
        });
        if (workbook.SheetNames.length > 1)
            output().appendChild(tabs);
        output().appendChild(holder);
        show(0);
        post({ type: "ready" });
    }

    var renderers = {
        txt: showText, log: showText, csv: showCSV, md: showMarkdown,
        docx: showWord, xlsx: showSheets, xls: showSheets
    };

    function start() {
        var render = renderers[extension];
        if (!render)
            return fail("unsupported");
        read(function (buffer) {
            try {
                render(buffer);
            } catch (error) {
                fail("corrupt");
            }
        });
    }

    function showFind() {
        var bar = document.getElementById("find");
        var input = document.getElementById("find-text");
        bar.hidden = false;
        input.focus();
        input.select();
    }

    window.qelvPreview = {
        command: function (command) {
            if (!command || typeof command.type !== "string")
                return;
            if (command.type === "find")
                showFind();
            else if (command.type === "copy")
                document.execCommand("copy");
        }
    };

    document.addEventListener("DOMContentLoaded", function () {
        if (params.get("chrome") === "mobile")
            document.body.classList.add("mobile");
        var input = document.getElementById("find-text");
        input.addEventListener("keydown", function (event) {
            if (event.key === "Enter")
                window.find(input.value, false, event.shiftKey, true);
            else if (event.key === "Escape")
                document.getElementById("find").hidden = true;
        });
        if (window.QWebChannel && window.qt && window.qt.webChannelTransport) {
            new window.QWebChannel(window.qt.webChannelTransport, function (channel) {
                bridge = channel.objects.qelvPreview;
                pending.splice(0).forEach(function (body) { bridge.postMessage(body); });
            });
        }
        start();
    });
})();
