#include "TessarinKit/Messaging/HeifPicture.h"

#include <QFile>

#include <libheif/heif.h>

#include <memory>

namespace tessarin::HeifPicture {

namespace {

// The largest side libheif may allocate for; pixel counts are bounded separately.
constexpr int maximumSide = 20000;

struct ContextFree {
    void operator()(heif_context* context) const { heif_context_free(context); }
};
struct HandleRelease {
    void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
struct ImageRelease {
    void operator()(heif_image* image) const { heif_image_release(image); }
};
using Context = std::unique_ptr<heif_context, ContextFree>;
using Handle = std::unique_ptr<heif_image_handle, HandleRelease>;
using Image = std::unique_ptr<heif_image, ImageRelease>;

std::pair<Context, Handle> openPrimary(const QString& path)
{
    Context context(heif_context_alloc());
    if (!context)
        return {};
    heif_context_set_maximum_image_size_limit(context.get(), maximumSide);
    if (heif_context_read_from_file(context.get(), QFile::encodeName(path).constData(), nullptr).code != heif_error_Ok)
        return {};
    heif_image_handle* raw = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &raw).code != heif_error_Ok || !raw)
        return {};
    Handle handle(raw);
    return {std::move(context), std::move(handle)};
}

} // namespace

std::optional<Header> readHeader(const QString& path)
{
    const auto [context, handle] = openPrimary(path);
    if (!handle)
        return std::nullopt;
    Header header;
    header.size = QSize(heif_image_handle_get_width(handle.get()), heif_image_handle_get_height(handle.get()));
    header.images = std::max(1, heif_context_get_number_of_top_level_images(context.get()));
    header.hasAlpha = heif_image_handle_has_alpha_channel(handle.get()) != 0;
    return header;
}

QImage decode(const QString& path, qint64 maxPixels)
{
    const auto [context, handle] = openPrimary(path);
    if (!handle)
        return {};
    const qint64 width = heif_image_handle_get_width(handle.get());
    const qint64 height = heif_image_handle_get_height(handle.get());
    if (width < 1 || height < 1 || width * height > maxPixels)
        return {};
    heif_image* raw = nullptr;
    if (heif_decode_image(handle.get(), &raw, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr).code
            != heif_error_Ok
        || !raw)
        return {};
    const Image image(raw);
    int stride = 0;
    const uint8_t* plane = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    const int w = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int h = heif_image_get_height(image.get(), heif_channel_interleaved);
    if (!plane || w < 1 || h < 1 || qint64(w) * h > maxPixels || stride < w * 4)
        return {};
    // The plane belongs to the heif image: copy it out before that is released.
    return QImage(plane, w, h, stride, QImage::Format_RGBA8888).copy();
}

} // namespace tessarin::HeifPicture
