"use strict";
// A text file's bytes as text: UTF-8, else GB 18030. A cut through the last character of a
// file's beginning is no error: that character is left out.
function decodeText(bytes) {
    try {
        return new TextDecoder("utf-8", { fatal: true }).decode(bytes, { stream: true });
    } catch (error) {
        return new TextDecoder("gb18030").decode(bytes, { stream: true });
    }
}
