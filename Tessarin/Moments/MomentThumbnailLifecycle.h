#pragma once

#include <QHashFunctions>
#include <QtGlobal>

namespace tessarin {

// The appearances of one thumbnail cell. Part of the identity of its load, so a load begun before
// the cell scrolled away and back is not applied.
struct MomentThumbnailLifecycle {
    quint64 generation = 0;
    bool isVisible = false;

    void appear()
    {
        if (!isVisible)
            ++generation;
        isVisible = true;
    }
    void disappear() { isVisible = false; }

    friend bool operator==(const MomentThumbnailLifecycle&, const MomentThumbnailLifecycle&) = default;
};

inline size_t qHash(const MomentThumbnailLifecycle& lifecycle, size_t seed = 0)
{
    return qHashMulti(seed, lifecycle.generation, lifecycle.isVisible);
}

} // namespace tessarin
