/*
 * Reads the size, image count and alpha of a HEIF file, or decodes its primary image to RGBA. Both
 * entry points load the library, open the file through openPrimary and give up at the first step
 * that fails. The libheif objects sit in unique_ptrs whose deleters are pointers taken from the
 * loaded library, so each exit releases what was opened.
 */
#include "TessarinKit/Messaging/HeifPicture.h"

#include "TessarinKit/Messaging/HeifLibrary.h"

#include <QFile>

#include <memory>

namespace tessarin::HeifPicture {

namespace {

// The largest side libheif may allocate for; pixel counts are bounded separately.
constexpr int maximumSide = 20000;

using Context = std::unique_ptr<heif_context, decltype(HeifLibrary::contextFree)>;
using Handle = std::unique_ptr<heif_image_handle, decltype(HeifLibrary::handleRelease)>;
using Image = std::unique_ptr<heif_image, decltype(HeifLibrary::imageRelease)>;

// Members are destroyed in reverse order, so the handle is released before the context it came
// from; keep the context first.
struct Primary {
    Context context;
    Handle handle;
};

std::optional<Primary> openPrimary(const HeifLibrary& api, const QString& path)
{
    Context context(api.contextAlloc(), api.contextFree);
    if (!context)
        return std::nullopt;
    // Set before the file is read, so the limit already holds while libheif parses it.
    api.setMaximumImageSize(context.get(), maximumSide);
    if (api.readFromFile(context.get(), QFile::encodeName(path).constData(), nullptr).code != heif_error_Ok)
        return std::nullopt;
    heif_image_handle* raw = nullptr;
    if (api.primaryImageHandle(context.get(), &raw).code != heif_error_Ok || !raw)
        return std::nullopt;
    Handle handle(raw, api.handleRelease);
    return Primary{std::move(context), std::move(handle)};
}

} // namespace

std::optional<Header> readHeader(const QString& path)
{
    const std::optional<HeifLibrary> api = HeifLibrary::open();
    if (!api)
        return std::nullopt;
    const std::optional<Primary> primary = openPrimary(*api, path);
    if (!primary)
        return std::nullopt;
    Header header;
    header.size = QSize(api->handleWidth(primary->handle.get()), api->handleHeight(primary->handle.get()));
    // Not below 1, even if libheif counts no top-level images.
    header.images = std::max(1, api->topLevelImages(primary->context.get()));
    header.hasAlpha = api->handleHasAlpha(primary->handle.get()) != 0;
    return header;
}

QImage decode(const QString& path, qint64 maxPixels)
{
    const std::optional<HeifLibrary> api = HeifLibrary::open();
    if (!api)
        return {};
    const std::optional<Primary> primary = openPrimary(*api, path);
    if (!primary)
        return {};
    const qint64 width = api->handleWidth(primary->handle.get());
    const qint64 height = api->handleHeight(primary->handle.get());
    // Checked before decoding, so an oversized picture costs no pixel buffer. The sides are qint64
    // because a product such as 60000 * 60000 = 3600000000 would overflow an int.
    if (width < 1 || height < 1 || width * height > maxPixels)
        return {};
    heif_image* raw = nullptr;
    if (api->decodeImage(primary->handle.get(), &raw, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr).code
            != heif_error_Ok
        || !raw)
        return {};
    const Image image(raw, api->imageRelease);
    int stride = 0;
    const uint8_t* plane = api->planeReadonly(image.get(), heif_channel_interleaved, &stride);
    const int w = api->imageWidth(image.get(), heif_channel_interleaved);
    const int h = api->imageHeight(image.get(), heif_channel_interleaved);
    // The decoded image is measured again, since its plane, not the handle, sets what is read
    // below. Each RGBA pixel takes 4 bytes, so a width of 100 needs a stride of at least 400.
    if (!plane || w < 1 || h < 1 || qint64(w) * h > maxPixels || stride < w * 4)
        return {};
    // The plane belongs to the heif image: copy it out before that is released.
    return QImage(plane, w, h, stride, QImage::Format_RGBA8888).copy();
}

} // namespace tessarin::HeifPicture
