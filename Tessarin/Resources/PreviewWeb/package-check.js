"use strict";
// The viewers unpack a zipped document's parts without a bound of their own, so a file of a
// few megabytes could make them unpack gigabytes. Every part is unpacked here once first, its
// bytes counted and dropped, and the document is refused at the first part or the whole
// beyond what real documents reach: their largest part, the body's text, is a few megabytes
// for hundreds of pages, and pictures and fonts unpack to about their own size. Loaded into
// the workers after JSZip.
var largestPart = 32 * 1024 * 1024;
var largestPackage = 128 * 1024 * 1024;
// Real documents hold dozens of parts, a few thousand with many pictures or sheets; a package
// of millions of empty parts costs the viewers seconds for every hundred thousand.
var mostParts = 10000;

// The number of parts the package's end record declares, or -1 without one. The record is in
// the last 22 bytes, before a comment of at most 65,535 bytes.
function declaredParts(bytes) {
    for (var at = bytes.length - 22; at >= 0 && at >= bytes.length - 22 - 65535; --at) {
        if (bytes[at] === 0x50 && bytes[at + 1] === 0x4b && bytes[at + 2] === 0x05 && bytes[at + 3] === 0x06)
            return bytes[at + 10] | (bytes[at + 11] << 8);
    }
    return -1;
}

// The opened package, with the unpacked size of each part by path.
function checkPackage(buffer) {
    // A count of 65,535 stands for more, in a larger record.
    if (declaredParts(new Uint8Array(buffer)) >= mostParts)
        return Promise.reject(new Error("too many parts"));
    return self.JSZip.loadAsync(buffer).then(function (zip) {
        var parts = [];
        zip.forEach(function (path, part) {
            if (!part.dir)
                parts.push(part);
        });
        // The end record may understate what the package holds.
        if (parts.length > mostParts)
            throw new Error("too many parts");
        var unpacked = 0;
        var sizes = {};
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
                    }).on("error", reject).on("end", function () {
                        sizes[part.name] = size;
                        resolve();
                    }).resume();
                });
            });
        }, Promise.resolve()).then(function () {
            return { zip: zip, sizes: sizes };
        });
    });
}
