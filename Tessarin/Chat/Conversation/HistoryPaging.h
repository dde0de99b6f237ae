#pragma once

namespace tessarin::HistoryPaging {

enum class Request { none, older, newer };

struct Window {
    bool loading = false;
    bool hasOlder = false;
    bool hasNewer = false;
    int entryCount = 0;
};

// What a visible range [lower, upper) of timeline entries asks for: an older page when one of
// the first 8 entries shows, else a newer page when one of the last 8 shows. Nothing while a
// page loads or while the page is not on screen.
Request request(int lower, int upper, const Window& window, bool active);

} // namespace tessarin::HistoryPaging
