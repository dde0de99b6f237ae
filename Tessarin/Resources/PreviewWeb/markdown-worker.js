"use strict";
// Turns Markdown into markup away from the page: a text built to keep the parser busy for
// minutes can then be given up on, and the page stays free to say so. A long note is cut to
// its first `characters` characters, at the end of a paragraph. The parser and
// text-decoding.js are loaded before this script.
function cutMarkdown(text, characters) {
    if (text.length <= characters)
        return { text: text, cut: false };
    var end = text.lastIndexOf("\n\n", characters);
    return { text: text.slice(0, end > characters / 2 ? end : characters), cut: true };
}

self.onmessage = function (event) {
    var request = event.data;
    var shown = cutMarkdown(decodeText(new Uint8Array(request.bytes)), request.characters);
    var html;
    try {
        html = self.marked.parse(shown.text, { mangle: false, headerIds: false });
    } catch (error) {
        html = null;
    }
    self.postMessage(typeof html === "string" ? { html: html, cut: shown.cut || request.more } : { failed: true });
};
