"use strict";
// Turns Markdown into markup away from the page: a text built to keep the parser busy for
// minutes can then be given up on, and the page stays free to say so. The parser is loaded
// before this script.
self.onmessage = function (event) {
    var html;
    try {
        html = self.marked.parse(String(event.data), { mangle: false, headerIds: false });
    } catch (error) {
        html = null;
    }
    self.postMessage(typeof html === "string" ? { html: html } : { failed: true });
};
