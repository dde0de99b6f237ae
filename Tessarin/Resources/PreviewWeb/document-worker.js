"use strict";
// Checks a Word document's package and cuts its body to what the page lays out, away from the
// page. A body of 30 MB (900,000 empty paragraphs in a file of 92 KB) would take the viewer
// gigabytes and minutes; the page gets at most `paragraphs` paragraphs and `characters`
// characters of it, closed where it was cut. Loaded after JSZip and package-check.js.

// The body's parts other than the text (headers, notes, styles) are rendered whole.
var largestOtherPart = 8 * 1024 * 1024;

// The main part named by the package's relationships.
function mainPart(zip) {
    var rels = zip.file("_rels/.rels");
    if (!rels)
        return Promise.resolve("word/document.xml");
    return rels.async("string").then(function (text) {
        var match = /<Relationship\b[^>]*\bType="[^"]*\/officeDocument"[^>]*>/.exec(text);
        var target = match && /\bTarget="\/?([^"]*)"/.exec(match[0]);
        return target ? target[1] : "word/document.xml";
    });
}

// The part's text cut after the paragraph that reaches a bound, with every element still open
// there closed, and the body's closing section properties kept; or null when nothing is cut.
function cutBody(xml, paragraphs, characters) {
    var open = /<([\w.-]+:)?body[\s>]/.exec(xml);
    if (!open)
        return null;
    var prefix = open[1] || "";
    var start = xml.indexOf(">", open.index) + 1;
    var end = xml.lastIndexOf("</" + prefix + "body>");
    if (start <= 0 || end < start)
        return null;
    var paragraph = prefix + "p";
    var stack = [];
    var count = 0;
    var at = start;
    while (at < end) {
        var lt = xml.indexOf("<", at);
        if (lt < 0 || lt >= end)
            return null;
        var next = xml.charCodeAt(lt + 1);
        if (next === 33 || next === 63) {
            // A comment, a CDATA section or an instruction.
            var close = xml.startsWith("<!--", lt) ? "-->" : xml.startsWith("<![CDATA[", lt) ? "]]>" : ">";
            var after = xml.indexOf(close, lt);
            if (after < 0)
                return null;
            at = after + close.length;
            continue;
        }
        var gt = xml.indexOf(">", lt);
        if (gt < 0)
            return null;
        var ended = null;
        if (next === 47) {
            ended = stack.pop();
        } else {
            var nameEnd = lt + 1;
            while (nameEnd < gt && !/[\s\/>]/.test(xml[nameEnd]))
                ++nameEnd;
            var name = xml.slice(lt + 1, nameEnd);
            if (xml.charCodeAt(gt - 1) === 47)
                ended = name;
            else
                stack.push(name);
        }
        if (ended === paragraph && (++count >= paragraphs || gt - start >= characters))
            break;
        at = gt + 1;
    }
    if (at >= end)
        return null;
    // Nothing is cut when no paragraph follows.
    var further = new RegExp("<" + paragraph.replace(/\./g, "\\.") + "[\\s/>]", "g");
    further.lastIndex = gt + 1;
    var following = further.exec(xml);
    if (!following || following.index >= end)
        return null;
    var cut = xml.slice(0, gt + 1);
    for (var k = stack.length - 1; k >= 0; --k)
        cut += "</" + stack[k] + ">";
    var section = xml.lastIndexOf("<" + prefix + "sectPr", end);
    if (section > gt && xml.indexOf("<" + paragraph + ">", section) < 0 && xml.indexOf("<" + paragraph + " ", section) < 0)
        cut += xml.slice(section, end);
    return cut + xml.slice(end);
}

self.onmessage = function (event) {
    var request = event.data;
    var buffer = request.bytes;
    var checked;
    checkPackage(buffer).then(function (result) {
        checked = result;
        return mainPart(checked.zip);
    }).then(function (main) {
        var part = checked.zip.file(main);
        if (!part)
            throw new Error("no document");
        Object.keys(checked.sizes).forEach(function (path) {
            if (path !== main && /\.xml$/i.test(path) && checked.sizes[path] > largestOtherPart)
                throw new Error("too large");
        });
        return part.async("string").then(function (xml) {
            var cut = cutBody(xml, request.paragraphs, request.characters);
            if (cut === null)
                return { bytes: buffer, cut: false };
            checked.zip.file(main, cut);
            return checked.zip.generateAsync({ type: "arraybuffer", compression: "STORE" }).then(function (bytes) {
                return { bytes: bytes, cut: true };
            });
        });
    }).then(function (result) {
        self.postMessage(result, [result.bytes]);
    }, function () {
        self.postMessage({ failed: true });
    });
};
