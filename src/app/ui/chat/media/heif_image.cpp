#include "app/ui/chat/media/heif_image.h"

#include <libheif/heif.h>

#include <climits>
#include <memory>

namespace corvane {

namespace {

struct ContextFree {
    void operator()(heif_context *context) const { heif_context_free(context); }
};
struct HandleFree {
    void operator()(heif_image_handle *handle) const { heif_image_handle_release(handle); }
};
struct ImageFree {
    void operator()(heif_image *image) const { heif_image_release(image); }
};
struct OptionsFree {
    void operator()(heif_decoding_options *options) const { heif_decoding_options_free(options); }
};

// The primary picture of a file read in place: the bytes must outlive it.
struct HeifSource {
    std::unique_ptr<heif_context, ContextFree> context;
    std::unique_ptr<heif_image_handle, HandleFree> handle;
    QSize shown;

    HeifSource(const QByteArray &bytes, qint64 maxBytes)
    {
        if (!isHeifImage(bytes))
            return;
        context.reset(heif_context_alloc());
        if (!context)
            return;
        // The tiles decode on the caller's thread: the decoders already run
        // several pictures at once, below the interface thread's priority.
        heif_context_set_max_decoding_threads(context.get(), 0);
        if (heif_context_read_from_memory_without_copy(context.get(), bytes.constData(), size_t(bytes.size()),
                                                       nullptr)
                .code
            != heif_error_Ok)
            return;
        heif_image_handle *primary = nullptr;
        if (heif_context_get_primary_image_handle(context.get(), &primary).code != heif_error_Ok || !primary)
            return;
        handle.reset(primary);
        const int width = heif_image_handle_get_width(primary);
        const int height = heif_image_handle_get_height(primary);
        if (width < 1 || height < 1)
            return;
        // The boxes may claim any size: refuse what the limit would refuse
        // before a single tile is decoded.
        if (maxBytes > 0 && qint64(width) * qint64(height) * 4 > maxBytes)
            return;
        shown = QSize(width, height);
    }
};

} // namespace

bool isHeifImage(const QByteArray &bytes)
{
    if (bytes.size() < 12)
        return false;
    const int length = int(qMin<qsizetype>(bytes.size(), INT_MAX));
    return heif_check_filetype(reinterpret_cast<const uint8_t *>(bytes.constData()), length)
        == heif_filetype_yes_supported;
}

std::optional<QSize> heifDisplaySize(const QByteArray &bytes, qint64 maxBytes)
{
    const HeifSource source(bytes, maxBytes);
    if (!source.shown.isValid())
        return std::nullopt;
    return source.shown;
}

QImage decodeHeifImage(const QByteArray &bytes, qint64 maxBytes)
{
    const HeifSource source(bytes, maxBytes);
    if (!source.shown.isValid())
        return {};
    std::unique_ptr<heif_decoding_options, OptionsFree> options(heif_decoding_options_alloc());
    if (!options)
        return {};
    options->convert_hdr_to_8bit = 1;
    heif_image *decoded = nullptr;
    if (heif_decode_image(source.handle.get(), &decoded, heif_colorspace_RGB, heif_chroma_interleaved_RGBA,
                          options.get())
            .code
        != heif_error_Ok
        || !decoded)
        return {};
    const std::unique_ptr<heif_image, ImageFree> image(decoded);
    const int width = heif_image_get_width(decoded, heif_channel_interleaved);
    const int height = heif_image_get_height(decoded, heif_channel_interleaved);
    int stride = 0;
    const uint8_t *pixels = heif_image_get_plane_readonly(decoded, heif_channel_interleaved, &stride);
    // The decoded picture must be the one the boxes announced and checked.
    if (!pixels || width != source.shown.width() || height != source.shown.height() || stride < width * 4)
        return {};
    const QImage::Format format = heif_image_handle_is_premultiplied_alpha(source.handle.get())
        ? QImage::Format_RGBA8888_Premultiplied
        : QImage::Format_RGBA8888;
    // A deep copy: the plane goes with the libheif image.
    return QImage(pixels, width, height, stride, format).copy();
}

} // namespace corvane
