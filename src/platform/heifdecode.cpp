#include "platform/heifdecode.h"

#include "platform/picturebuffer.h"
#include "platform/picturesink.h"

#include <QIODevice>

#include <libheif/heif.h>

#include <cstring>
#include <memory>

namespace {

bool withinCap(qint64 width, qint64 height) {
    return width > 0 && height > 0 && width * height <= kDecoderMaxPixels;
}

// The largest side libheif may build, passed to it so it refuses larger
// tiles and grids itself.
constexpr int kMaxSide = 65535;

struct Release {
    void operator()(heif_context* c) const { heif_context_free(c); }
    void operator()(const heif_image_handle* h) const { heif_image_handle_release(h); }
    void operator()(const heif_image* i) const { heif_image_release(i); }
    void operator()(heif_decoding_options* o) const { heif_decoding_options_free(o); }
};
template <typename T> using Owned = std::unique_ptr<T, Release>;

// The file's primary picture, or null. The context must outlive the handle.
Owned<heif_image_handle> primary(const uchar* data, qint64 size, Owned<heif_context>* context) {
    if (!looksLikeHeif(data, size))
        return nullptr;
    context->reset(heif_context_alloc());
    if (!*context)
        return nullptr;
    heif_context_set_maximum_image_size_limit(context->get(), kMaxSide);
    // Decoding runs on the program's own workers; libheif adds none.
    heif_context_set_max_decoding_threads(context->get(), 0);
    if (heif_context_read_from_memory_without_copy(context->get(), data, size_t(size), nullptr)
            .code != heif_error_Ok)
        return nullptr;
    heif_image_handle* handle = nullptr;
    if (heif_context_get_primary_image_handle(context->get(), &handle).code != heif_error_Ok)
        return nullptr;
    Owned<heif_image_handle> owned(handle);
    const int w = heif_image_handle_get_width(handle);
    const int h = heif_image_handle_get_height(handle);
    if (!withinCap(w, h) || !withinCap(heif_image_handle_get_ispe_width(handle),
                                       heif_image_handle_get_ispe_height(handle)))
        return nullptr;
    // A grid states its canvas again inside its data, and libheif allocates
    // that canvas unchecked. Nothing decoded may be much larger than the size
    // we checked; the margin leaves room for coded sizes padded to whole
    // blocks and for tiles that stick out past the picture.
    heif_context_set_maximum_image_size_limit(context->get(), qMax(w, h) + 1024);
    return owned;
}

} // namespace

QSize heifHeaderSize(const uchar* data, qint64 size) {
    Owned<heif_context> context;
    const auto handle = primary(data, size, &context);
    if (!handle)
        return {};
    return QSize(heif_image_handle_get_width(handle.get()),
                 heif_image_handle_get_height(handle.get()));
}

namespace {

// libheif reading a device: it checks the data's extents against the file's
// size, so a mere start of the file will not do.
const heif_reader deviceReader = {
    1,
    [](void* device) -> int64_t { return static_cast<QIODevice*>(device)->pos(); },
    [](void* data, size_t size, void* device) -> int {
        return static_cast<QIODevice*>(device)->read(static_cast<char*>(data), qint64(size)) ==
                       qint64(size)
                   ? 0
                   : -1;
    },
    [](int64_t position, void* device) -> int {
        return static_cast<QIODevice*>(device)->seek(position) ? 0 : -1;
    },
    [](int64_t target, void* device) {
        return target <= static_cast<QIODevice*>(device)->size() ? heif_reader_grow_status_size_reached
                                                                 : heif_reader_grow_status_size_beyond_eof;
    }};

} // namespace

QSize heifHeaderSize(QIODevice* device) {
    const QByteArray head = device->peek(64);
    if (!looksLikeHeif(reinterpret_cast<const uchar*>(head.constData()), head.size()))
        return {};
    Owned<heif_context> context(heif_context_alloc());
    if (!context)
        return {};
    heif_context_set_maximum_image_size_limit(context.get(), kMaxSide);
    if (heif_context_read_from_reader(context.get(), &deviceReader, device, nullptr).code !=
        heif_error_Ok)
        return {};
    heif_image_handle* handle = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &handle).code != heif_error_Ok)
        return {};
    Owned<heif_image_handle> owned(handle);
    const QSize size(heif_image_handle_get_width(handle), heif_image_handle_get_height(handle));
    return withinCap(size.width(), size.height()) ? size : QSize();
}

QImage decodeHeif(const uchar* data, qint64 size, PictureSink* sink) {
    Owned<heif_context> context;
    const auto handle = primary(data, size, &context);
    if (!handle)
        return {};
    const bool alpha = heif_image_handle_has_alpha_channel(handle.get());
    Owned<heif_decoding_options> options(heif_decoding_options_alloc());
    if (!options)
        return {};
    options->convert_hdr_to_8bit = 1;
    heif_image* decoded = nullptr;
    // libheif scales 10- and 12-bit pictures down to 8 bits on the way.
    const heif_error error =
        heif_decode_image(handle.get(), &decoded, heif_colorspace_RGB,
                          alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB,
                          options.get());
    Owned<const heif_image> image(decoded);
    if (error.code != heif_error_Ok || !decoded)
        return {};
    const int w = heif_image_get_width(decoded, heif_channel_interleaved);
    const int h = heif_image_get_height(decoded, heif_channel_interleaved);
    int stride = 0;
    const uint8_t* plane = heif_image_get_plane_readonly(decoded, heif_channel_interleaved, &stride);
    if (!plane || !withinCap(w, h) || stride < w * (alpha ? 4 : 3) ||
        heif_image_get_bits_per_pixel_range(decoded, heif_channel_interleaved) != 8)
        return {};
    const bool premultiplied = alpha && heif_image_handle_is_premultiplied_alpha(handle.get());
    QImage picture = newPictureBuffer(w, h, alpha ? (premultiplied ? QImage::Format_RGBA8888_Premultiplied
                                                                   : QImage::Format_RGBA8888)
                                                  : QImage::Format_RGB32);
    if (picture.isNull())
        return {};
    uchar* const bits = picture.bits();
    const qsizetype bpl = picture.bytesPerLine();
    if (sink)
        sink->begin(picture);
    // libheif hands over the whole picture at once; the rows still reach the
    // window in strips while they are put into place.
    for (int y = 0; y < h; ++y) {
        const uint8_t* s = plane + qsizetype(y) * stride;
        uchar* d = bits + y * bpl;
        if (alpha) {
            std::memcpy(d, s, size_t(w) * 4);
        } else {
            auto* row = reinterpret_cast<QRgb*>(d);
            for (int x = 0; x < w; ++x, s += 3)
                row[x] = qRgb(s[0], s[1], s[2]);
        }
        if (sink && (y % 64 == 63 || y == h - 1)) {
            if (sink->abandoned())
                return {};
            sink->rowsDone(y + 1);
        }
    }
    return picture;
}
