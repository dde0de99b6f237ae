/*
 * Decides from the visible entries which page to load next, older before newer.
 */
#include "Tessarin/Chat/Conversation/HistoryPaging.h"

namespace tessarin::HistoryPaging {

namespace {
constexpr int olderThreshold = 7;
constexpr int newerMargin = 8;
} // namespace

Request request(int lower, int upper, const Window& window, bool active)
{
    if (!active || window.loading)
        return Request::none;
    if (lower <= olderThreshold && window.hasOlder)
        return Request::older;
    // With 50 entries the limit is 42: upper 42 asks for nothing, while 43 shows entry 42 and
    // asks.
    if (window.entryCount - newerMargin >= upper)
        return Request::none;
    return window.hasNewer ? Request::newer : Request::none;
}

} // namespace tessarin::HistoryPaging
