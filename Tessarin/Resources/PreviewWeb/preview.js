"use strict";
// Renders one document read from the "src" address and reports to the application over the
// "qelvPreview" channel. Nothing of the document is ever run: its text goes in as text, and
// markup made from it is sanitised in a document of its own before it reaches the page.
// A peer chooses the file (up to 256 MB): every format is read in a worker that is ended at
// its time limit, and only the beginning of a large document is laid out, under a note.
(function () {
    var params = new URLSearchParams(window.location.search);
    var source = params.get("src") || "";
    var extension = (params.get("ext") || "").toLowerCase();
    var bridge = null;
    var pending = [];
    // Set by a document that draws only what is near the view: draws every page for printing.
    var preparePrint = null;

    // What is laid out at most. A text of a million characters lays out in well under a
    // second, a table of 200,000 cells in about one (the 256 columns are all an .xls holds),
    // a Word body of 5,000 paragraphs (some 80 pages) in about two.
    var bounds = {
        textBytes: 4 * 1024 * 1024, textCharacters: 1000000, textLines: 50000,
        markdownBytes: 2 * 1024 * 1024, markdownCharacters: 500000,
        sheet: { rows: 5000, columns: 256, cells: 200000, workbookCells: 400000, merges: 500 },
        wordParagraphs: 5000, wordCharacters: 4 * 1024 * 1024,
        // Beyond it a package unpacks to more than the package check admits.
        packageBytes: 128 * 1024 * 1024,
        // What the server takes; pages are drawn only near the view.
        pdfBytes: 256 * 1024 * 1024, pdfPages: 2000
    };
    // How long a worker may take, in milliseconds. Markdown is parsed at about a megabyte a
    // second; some short texts make the parser's work grow with the square of their length.
    var timeLimits = { text: 5000, markdown: 12000, word: 20000, sheet: 20000, pdf: 20000 };
    var cutNote = "文件较大，仅预览开头部分";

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

    function ready(cut) {
        if (cut) {
            var note = document.getElementById("note");
            note.textContent = cutNote;
            note.hidden = false;
        }
        post({ type: "ready" });
    }

    function sanitise(dirty, options) {
        return window.DOMPurify.sanitize(dirty, Object.assign({ FORBID_TAGS: ["form", "input", "button", "textarea", "select"] }, options || {}));
    }

    function output() {
        return document.getElementById("document");
    }

    // The document's first `limit` bytes, and whether it holds more; with `refuse`, a longer
    // document is refused. The application reads no more of it than asked for.
    function read(limit, refuse) {
        return new Promise(function (resolve, reject) {
            var request = new XMLHttpRequest();
            request.open("GET", source + "&bytes=" + (limit + 1));
            request.responseType = "arraybuffer";
            request.onload = function () {
                var bytes = request.response;
                if ((request.status !== 0 && request.status !== 200) || !bytes)
                    return reject(new Error("unreadable"));
                var more = bytes.byteLength > limit;
                if (more && refuse)
                    return reject(new Error("too large"));
                resolve({ bytes: more ? bytes.slice(0, limit) : bytes, more: more });
            };
            request.onerror = function () { reject(new Error("unreadable")); };
            request.send();
        });
    }

    // Runs the page's `scripts` in a worker on one message and settles with its answer; the
    // worker is ended when it answers, fails or runs past `limit` milliseconds. The page's
    // origin cannot start a worker from its own scripts' addresses, so the worker is made from
    // a script that loads them.
    function inWorker(scripts, message, transfer, limit) {
        return new Promise(function (resolve, reject) {
            var urls = scripts.map(function (path) {
                return JSON.stringify(new URL(path, document.baseURI).href);
            });
            var worker = new Worker(URL.createObjectURL(new Blob(["importScripts(" + urls.join(", ") + ");"],
                                                                 { type: "text/javascript" })));
            var timer = setTimeout(function () { settle(null); }, limit);
            function settle(answer) {
                clearTimeout(timer);
                worker.terminate();
                if (answer && !answer.failed)
                    resolve(answer);
                else
                    reject(new Error("not read"));
            }
            worker.onmessage = function (event) { settle(event.data); };
            worker.onerror = function () { settle(null); };
            worker.postMessage(message, transfer);
        });
    }

    // Long content in blocks that are laid out only when scrolled to.
    function block(height, child) {
        var div = document.createElement("div");
        div.className = "block";
        div.style.containIntrinsicSize = "auto " + Math.max(height, 1) + "px";
        div.appendChild(child);
        return div;
    }

    function showText() {
        return read(bounds.textBytes, false).then(function (file) {
            return inWorker(["text-decoding.js", "text-worker.js"],
                            { kind: "text", bytes: file.bytes, more: file.more, characters: bounds.textCharacters, lines: bounds.textLines },
                            [file.bytes], timeLimits.text);
        }).then(function (shown) {
            var text = shown.text;
            var linesPerBlock = 500;
            for (var start = 0; start < text.length;) {
                var end = start;
                for (var line = 0; line < linesPerBlock && end >= 0 && end < text.length; ++line)
                    end = text.indexOf("\n", end) + 1 || text.length;
                var pre = document.createElement("pre");
                pre.className = "text";
                pre.textContent = text.slice(start, end);
                output().appendChild(block(line * 20, pre));
                start = end;
            }
            ready(shown.cut);
        });
    }

    // Column widths from the longest text in each column's first rows: with them fixed, the
    // blocks of a table line up and none has to be measured before it is shown.
    function columnWidths(rows, columns) {
        var widths = [];
        for (var c = 0; c < columns; ++c) {
            var longest = 4;
            for (var r = 0; r < rows.length && r < 200; ++r)
                longest = Math.max(longest, Math.min(40, (rows[r][c] || "").length * ((/[^\x00-\xff]/.test(rows[r][c] || "")) ? 2 : 1)));
            widths.push(Math.round(longest * 7.5 + 18));
        }
        return widths;
    }

    // A table of text cells, `merges` spanning cells, in blocks of rows. An area that runs past
    // its block ends with it. Nothing of the sheet becomes markup.
    function sheetTable(rows, merges) {
        var holder = document.createElement("div");
        holder.className = "sheet";
        var columns = rows.reduce(function (widest, row) { return Math.max(widest, row.length); }, 0);
        if (columns === 0)
            return holder;
        var widths = columnWidths(rows, columns);
        var width = widths.reduce(function (sum, w) { return sum + w; }, 0);
        var starts = {};
        merges.forEach(function (m) { starts[m.r * columns + m.c] = m; });
        var rowsPerBlock = 50;
        function makeBlock(first) {
            var last = Math.min(rows.length, first + rowsPerBlock);
            var covered = {};
            var table = document.createElement("table");
            table.className = "sheet";
            table.style.width = width + "px";
            var group = document.createElement("colgroup");
            widths.forEach(function (w) {
                var col = document.createElement("col");
                col.style.width = w + "px";
                group.appendChild(col);
            });
            table.appendChild(group);
            for (var r = first; r < last; ++r) {
                var tr = document.createElement("tr");
                for (var c = 0; c < columns; ++c) {
                    var key = r * columns + c;
                    if (covered[key])
                        continue;
                    var td = document.createElement("td");
                    var span = starts[key];
                    if (span) {
                        var spanRows = Math.min(span.rows, last - r);
                        if (spanRows > 1)
                            td.rowSpan = spanRows;
                        if (span.columns > 1)
                            td.colSpan = span.columns;
                        for (var y = r; y < r + spanRows; ++y)
                            for (var x = c; x < c + span.columns; ++x)
                                if (y !== r || x !== c)
                                    covered[y * columns + x] = true;
                    }
                    td.textContent = rows[r][c] || "";
                    tr.appendChild(td);
                }
                table.appendChild(tr);
            }
            var div = block((last - first) * 23, table);
            div.style.width = width + "px";
            holder.appendChild(div);
            return last;
        }
        // The first rows at once, the rest a few blocks at a time while the page stays free to
        // paint and scroll; a sheet shown in its place stops them.
        var next = 0;
        while (next < rows.length && next < 100)
            next = makeBlock(next);
        function more() {
            if (!holder.isConnected)
                return finished();
            for (var k = 0; k < 1 && next < rows.length; ++k)
                next = makeBlock(next);
            if (next < rows.length)
                return setTimeout(more, 0);
            finished();
        }
        function finished() {
            delete output().dataset.building;
        }
        if (next < rows.length) {
            output().dataset.building = "1";
            setTimeout(more, 0);
        }
        return holder;
    }

    function showCSV() {
        return read(bounds.textBytes, false).then(function (file) {
            return inWorker(["text-decoding.js", "text-worker.js"],
                            { kind: "csv", bytes: file.bytes, more: file.more, rows: bounds.sheet.rows,
                              columns: bounds.sheet.columns, cells: bounds.sheet.cells },
                            [file.bytes], timeLimits.text);
        }).then(function (table) {
            output().appendChild(sheetTable(table.rows, []));
            ready(table.cut);
        });
    }

    function showMarkdown() {
        return read(bounds.markdownBytes, false).then(function (file) {
            return inWorker(["vendor/marked.min.js", "text-decoding.js", "markdown-worker.js"],
                            { bytes: file.bytes, more: file.more, characters: bounds.markdownCharacters },
                            [file.bytes], timeLimits.markdown);
        }).then(function (shown) {
            if (typeof shown.html !== "string")
                throw new Error("not parsed");
            var clean = sanitise(shown.html, { FORBID_TAGS: ["style", "form", "input", "button", "textarea", "select"],
                                               FORBID_ATTR: ["style"], RETURN_DOM_FRAGMENT: true });
            var div = document.createElement("div");
            div.className = "markdown";
            div.appendChild(clean);
            output().appendChild(div);
            ready(shown.cut);
        });
    }

    // The viewer's element maker, making every element in a document of its own that shows
    // nothing and runs nothing: what the viewer or a crafted document writes there reaches the
    // page only through the sanitiser.
    function elementMaker(scratch) {
        var own = ["ns", "tagName", "className", "style", "children"];
        function make(spec) {
            if (typeof spec === "string")
                return scratch.createTextNode(spec);
            if (spec instanceof Node)
                return spec;
            var children = spec.children || [];
            if (spec.tagName === "#fragment") {
                var fragment = scratch.createDocumentFragment();
                children.forEach(function (child) { fragment.appendChild(make(child)); });
                return fragment;
            }
            if (spec.tagName === "#comment")
                return scratch.createComment(children.length ? String(children[0]) : "");
            var element = spec.ns ? scratch.createElementNS(spec.ns, spec.tagName) : scratch.createElement(spec.tagName);
            if (spec.className)
                element.setAttribute("class", spec.className);
            if (typeof spec.style === "string")
                element.setAttribute("style", spec.style);
            else if (spec.style)
                Object.assign(element.style, spec.style);
            Object.keys(spec).forEach(function (key) {
                if (own.indexOf(key) < 0 && spec[key] !== undefined)
                    element[key] = spec[key];
            });
            children.forEach(function (child) { element.appendChild(make(child)); });
            return element;
        }
        return make;
    }

    function showWord() {
        if (!window.docx || !window.JSZip || !window.DOMPurify)
            return Promise.resolve(fail("unsupported"));
        var cut = false;
        var scratch = document.implementation.createHTMLDocument("");
        var options = { inWrapper: true, useBase64URL: true, experimental: false, renderAltChunks: false,
                        renderComments: false, renderChanges: false, h: elementMaker(scratch) };
        return read(bounds.packageBytes, true).then(function (file) {
            return inWorker(["vendor/jszip.min.js", "package-check.js", "document-worker.js"],
                            { bytes: file.bytes, paragraphs: bounds.wordParagraphs, characters: bounds.wordCharacters },
                            [file.bytes], timeLimits.word);
        }).then(function (checked) {
            cut = checked.cut;
            return window.docx.parseAsync(checked.bytes, options);
        }).then(function (parsed) {
            return window.docx.renderDocument(parsed, options);
        }).then(function (nodes) {
            var holder = scratch.createElement("div");
            nodes.forEach(function (node) { holder.appendChild(node); });
            var clean = sanitise(holder, { ADD_TAGS: ["style"], RETURN_DOM_FRAGMENT: true });
            output().classList.add("pages");
            output().appendChild(clean);
            // Pages away from the view are laid out when scrolled to, at their own size till then.
            var pages = output().querySelectorAll("section");
            Array.prototype.forEach.call(pages, function (page) {
                page.classList.add("page");
                page.style.containIntrinsicSize = (page.style.width || "auto") + " " + (page.style.minHeight || "auto");
            });
            if (pages.length > 0)
                post({ type: "page", current: 1, total: pages.length });
            ready(cut);
        });
    }

    function showSheets() {
        return read(bounds.packageBytes, true).then(function (file) {
            return inWorker(["vendor/xlsx.full.min.js", "vendor/jszip.min.js", "package-check.js", "sheet-worker.js"],
                            { bytes: file.bytes, extension: extension, bounds: bounds.sheet }, [file.bytes], timeLimits.sheet);
        }).then(function (workbook) {
            var sheets = workbook.sheets;
            var tabs = document.createElement("div");
            tabs.className = "sheet-tabs";
            var holder = document.createElement("div");
            function show(index) {
                holder.textContent = "";
                holder.appendChild(sheetTable(sheets[index].rows, sheets[index].merges));
                Array.prototype.forEach.call(tabs.children, function (button, k) { button.classList.toggle("current", k === index); });
            }
            sheets.forEach(function (sheet, index) {
                var button = document.createElement("button");
                button.textContent = sheet.name;
                button.addEventListener("click", function () { show(index); });
                tabs.appendChild(button);
            });
            if (sheets.length > 1)
                output().appendChild(tabs);
            output().appendChild(holder);
            show(0);
            ready(sheets.some(function (sheet) { return sheet.cut; }));
        });
    }

    // Loads one of the page's scripts into the page, once.
    function loadScript(path) {
        return new Promise(function (resolve, reject) {
            var script = document.createElement("script");
            script.src = path;
            script.onload = resolve;
            script.onerror = reject;
            document.head.appendChild(script);
        });
    }

    // A PDF is parsed by the viewer's worker in this sandboxed renderer, never by the
    // application. Its scripts, forms and links are not run or shown. Pages are drawn when
    // they come near the view and dropped again when they go far from it; the text of every
    // page is laid out over it, so that find and copy reach the whole document.
    function showPDF() {
        var worker = null;
        var loading = null;
        return read(bounds.pdfBytes, true).then(function (file) {
            return loadScript("vendor/pdf.min.js").then(function () { return file; });
        }).then(function (file) {
            var lib = window.pdfjsLib;
            if (!lib)
                throw new Error("no viewer");
            var url = JSON.stringify(new URL("vendor/pdf.worker.min.js", document.baseURI).href);
            worker = new Worker(URL.createObjectURL(new Blob(["importScripts(" + url + ");"], { type: "text/javascript" })));
            lib.GlobalWorkerOptions.workerPort = worker;
            loading = lib.getDocument({ data: new Uint8Array(file.bytes), isEvalSupported: false, enableXfa: false,
                                        disableAutoFetch: true, disableStream: true, disableRange: true,
                                        stopAtErrors: false, useSystemFonts: true });
            var timer;
            var late = new Promise(function (resolve, reject) {
                timer = setTimeout(function () { reject(new Error("too slow")); }, timeLimits.pdf);
            });
            return Promise.race([loading.promise, late]).then(function (pdf) {
                clearTimeout(timer);
                return pdf;
            });
        }).then(function (pdf) {
            return pdf.getPage(1).then(function (first) {
                layOutPDF(pdf, first);
            });
        }).catch(function (error) {
            if (loading)
                loading.destroy();
            if (worker)
                worker.terminate();
            throw error;
        });
    }

    function layOutPDF(pdf, first) {
        var lib = window.pdfjsLib;
        var total = Math.min(pdf.numPages, bounds.pdfPages);
        var natural = first.getViewport({ scale: 1 });
        // Pages fit the width of the view, and again when it changes.
        function fitting() {
            return Math.max(0.5, Math.min(2, (document.documentElement.clientWidth - 48) / natural.width));
        }
        var scale = fitting();
        output().classList.add("pdf");
        var pages = [];
        for (var n = 1; n <= total; ++n) {
            var div = document.createElement("div");
            div.className = "pdf-page";
            div.style.width = Math.floor(natural.width * scale) + "px";
            div.style.height = Math.floor(natural.height * scale) + "px";
            div.dataset.page = String(n);
            output().appendChild(div);
            pages.push({ number: n, div: div, page: null, canvas: null, text: false });
        }
        function pageOf(entry) {
            if (!entry.page)
                entry.page = pdf.getPage(entry.number).then(function (page) {
                    var viewport = page.getViewport({ scale: scale });
                    if (viewport.scale === scale) {
                        entry.div.style.width = Math.floor(viewport.width) + "px";
                        entry.div.style.height = Math.floor(viewport.height) + "px";
                    }
                    return { page: page, viewport: viewport };
                });
            return entry.page;
        }
        function drawText(entry) {
            if (entry.text)
                return Promise.resolve();
            entry.text = true;
            return pageOf(entry).then(function (shown) {
                // Drawn for a width the view no longer has.
                if (shown.viewport.scale !== scale)
                    return;
                var layer = document.createElement("div");
                layer.className = "textLayer";
                layer.style.setProperty("--scale-factor", String(shown.viewport.scale));
                entry.div.appendChild(layer);
                return lib.renderTextLayer({ textContentSource: shown.page.streamTextContent(), container: layer,
                                             viewport: shown.viewport }).promise;
            });
        }
        function draw(entry) {
            if (entry.canvas)
                return Promise.resolve();
            var canvas = document.createElement("canvas");
            entry.canvas = canvas;
            return pageOf(entry).then(function (shown) {
                if (entry.canvas !== canvas || shown.viewport.scale !== scale)
                    return;
                var ratio = window.devicePixelRatio || 1;
                canvas.width = Math.floor(shown.viewport.width * ratio);
                canvas.height = Math.floor(shown.viewport.height * ratio);
                canvas.style.width = Math.floor(shown.viewport.width) + "px";
                canvas.style.height = Math.floor(shown.viewport.height) + "px";
                entry.div.insertBefore(canvas, entry.div.firstChild);
                drawText(entry);
                return shown.page.render({ canvasContext: canvas.getContext("2d"), viewport: shown.viewport,
                                           transform: ratio !== 1 ? [ratio, 0, 0, ratio, 0, 0] : null }).promise.then(function () {
                    if (entry.canvas === canvas)
                        entry.div.classList.add("drawn");
                });
            });
        }
        function forget(entry) {
            if (entry.canvas && entry.canvas.parentNode)
                entry.canvas.parentNode.removeChild(entry.canvas);
            entry.canvas = null;
            entry.div.classList.remove("drawn");
        }
        var near = new IntersectionObserver(function (changes) {
            changes.forEach(function (change) {
                var entry = pages[Number(change.target.dataset.page) - 1];
                if (change.isIntersecting)
                    draw(entry);
                else
                    forget(entry);
            });
        }, { rootMargin: "1500px 0px" });
        pages.forEach(function (entry) { near.observe(entry.div); });
        function drawAllText() {
            pages.reduce(function (previous, entry) {
                return previous.then(function () { return drawText(entry); });
            }, Promise.resolve()).catch(function () {});
        }
        window.addEventListener("resize", function () {
            var next = fitting();
            if (Math.abs(next - scale) < 0.02)
                return;
            scale = next;
            pages.forEach(function (entry) {
                near.unobserve(entry.div);
                forget(entry);
                entry.page = null;
                entry.text = false;
                entry.div.textContent = "";
                entry.div.style.width = Math.floor(natural.width * scale) + "px";
                entry.div.style.height = Math.floor(natural.height * scale) + "px";
                near.observe(entry.div);
            });
            drawAllText();
        });
        // The current page is the one at the top of the view.
        var current = 1;
        window.addEventListener("scroll", function () {
            var top = window.scrollY + 1;
            var shown = 1;
            for (var k = 0; k < pages.length && pages[k].div.offsetTop <= top; ++k)
                shown = k + 1;
            if (shown !== current) {
                current = shown;
                post({ type: "page", current: current, total: pdf.numPages });
            }
        }, { passive: true });
        post({ type: "page", current: 1, total: pdf.numPages });
        // Printing takes the document as laid out, where only the pages near the view are
        // drawn: every page is drawn once more as a picture that only the print shows, one at
        // a time, each canvas given back before the next.
        preparePrint = function () {
            var sheet = document.getElementById("print");
            sheet.textContent = "";
            document.body.classList.add("print-pictures");
            var printScale = 150 / 72;
            return pages.reduce(function (previous, entry) {
                return previous.then(function () {
                    return pdf.getPage(entry.number).then(function (page) {
                        var viewport = page.getViewport({ scale: printScale });
                        var canvas = document.createElement("canvas");
                        canvas.width = Math.floor(viewport.width);
                        canvas.height = Math.floor(viewport.height);
                        // Drawn for print, which waits for no animation frame.
                        return page.render({ canvasContext: canvas.getContext("2d"), viewport: viewport, intent: "print" }).promise.then(function () {
                            // A data address: the page's policy admits no other kind of picture.
                            var picture = new Image();
                            picture.src = canvas.toDataURL("image/jpeg", 0.92);
                            canvas.width = 0;
                            canvas.height = 0;
                            sheet.appendChild(picture);
                            return picture.decode().catch(function () {});
                        });
                    });
                });
            }, Promise.resolve());
        };
        // The viewer draws in animation frames, which a page not yet shown does not get: the
        // first page is drawn once the view shows, the text of every page from now on.
        draw(pages[0]);
        drawAllText();
        ready(pdf.numPages > total);
    }

    var renderers = {
        txt: showText, log: showText, csv: showCSV, md: showMarkdown,
        docx: showWord, xlsx: showSheets, xls: showSheets, pdf: showPDF
    };

    function start() {
        var render = renderers[extension];
        if (!render)
            return fail("unsupported");
        if (!window.Worker || !window.DOMPurify)
            return fail("unsupported");
        try {
            render().catch(function () { fail("corrupt"); });
        } catch (error) {
            fail("corrupt");
        }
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
            else if (command.type === "preparePrint")
                (preparePrint ? preparePrint() : Promise.resolve()).catch(function () {}).then(function () {
                    post({ type: "printReady" });
                });
            else if (command.type === "printDone") {
                document.body.classList.remove("print-pictures");
                document.getElementById("print").textContent = "";
            }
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
