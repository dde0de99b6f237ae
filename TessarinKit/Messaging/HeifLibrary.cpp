/*
 * Resolves the libheif functions into a plain struct of function pointers at run time, and hands
 * it out only when the whole set was found. A caller that gets a value can therefore call each
 * member without checking it.
 */
#include "TessarinKit/Messaging/HeifLibrary.h"

#include "Platform/Library/OpenedLibrary.h"

namespace tessarin {

std::optional<HeifLibrary> HeifLibrary::open(const QString& file)
{
    OpenedLibrary library(file);
    HeifLibrary api{};
    // Each name must be the exported C symbol whose declaration gave the member its type, or calls
    // would go through a wrong signature.
    library.take("heif_context_alloc", api.contextAlloc);
    library.take("heif_context_free", api.contextFree);
    library.take("heif_context_set_maximum_image_size_limit", api.setMaximumImageSize);
    library.take("heif_context_read_from_file", api.readFromFile);
    library.take("heif_context_get_primary_image_handle", api.primaryImageHandle);
    library.take("heif_context_get_number_of_top_level_images", api.topLevelImages);
    library.take("heif_image_handle_release", api.handleRelease);
    library.take("heif_image_handle_get_width", api.handleWidth);
    library.take("heif_image_handle_get_height", api.handleHeight);
    library.take("heif_image_handle_has_alpha_channel", api.handleHasAlpha);
    library.take("heif_decode_image", api.decodeImage);
    library.take("heif_image_release", api.imageRelease);
    library.take("heif_image_get_plane_readonly", api.planeReadonly);
    library.take("heif_image_get_width", api.imageWidth);
    library.take("heif_image_get_height", api.imageHeight);
    return library.complete() ? std::optional(api) : std::nullopt;
}

} // namespace tessarin
