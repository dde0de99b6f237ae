/*
 * Hashes the three fields that equality compares, so equal candidates hash alike.
 */
#include "Platform/CallMedia/CallICECandidate.h"

namespace tessarin {

size_t qHash(const CallICECandidate& candidate, size_t seed) noexcept
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, candidate.c);
    if (candidate.mid) {
        // The 1 or 0 records whether a mid is present.
        seed = combine(seed, 1);
        seed = combine(seed, *candidate.mid);
    } else {
        seed = combine(seed, 0);
    }
    return combine(seed, candidate.idx);
}

} // namespace tessarin
