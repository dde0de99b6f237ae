#pragma once

#include <QString>

#include <libheif/heif.h>

#include <optional>

namespace tessarin {

// libheif's functions for reading a picture, opened when a HEIC or HEIF picture is first read
// instead of linked: linked, libheif and its codecs (x265, libde265, libaom, dav1d) were loaded
// and set up before the first window of every start.
struct HeifLibrary {
    static inline const QString defaultFile = QStringLiteral("libheif.so.1");

    decltype(&heif_context_alloc) contextAlloc;
    decltype(&heif_context_free) contextFree;
    decltype(&heif_context_set_maximum_image_size_limit) setMaximumImageSize;
    decltype(&heif_context_read_from_file) readFromFile;
    decltype(&heif_context_get_primary_image_handle) primaryImageHandle;
    decltype(&heif_context_get_number_of_top_level_images) topLevelImages;
    decltype(&heif_image_handle_release) handleRelease;
    decltype(&heif_image_handle_get_width) handleWidth;
    decltype(&heif_image_handle_get_height) handleHeight;
    decltype(&heif_image_handle_has_alpha_channel) handleHasAlpha;
    decltype(&heif_decode_image) decodeImage;
    decltype(&heif_image_release) imageRelease;
    decltype(&heif_image_get_plane_readonly) planeReadonly;
    decltype(&heif_image_get_width) imageWidth;
    decltype(&heif_image_get_height) imageHeight;

    // The library `file` with every function above; none when it or one of them is missing.
    static std::optional<HeifLibrary> open(const QString& file = defaultFile);
};

} // namespace tessarin
