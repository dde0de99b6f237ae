#pragma once

namespace tessarin {

// What a control of the gallery toolbar or a shortcut asks the gallery view to do.
enum class MacMediaGalleryAction {
    previous,
    next,
    grid,
    zoomOut,
    zoomIn,
    actualSize,
    rotate,
    edit,
    translate,
    textScan,
    download,
    copy,
    forward,
    favorite,
    reveal,
    openExternal,
    pin,
};

} // namespace tessarin
