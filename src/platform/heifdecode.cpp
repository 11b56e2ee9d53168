#include "platform/heifdecode.h"

#include "common/workers.h"
#include "platform/heifitems.h"
#include "platform/picturebuffer.h"
#include "platform/picturesink.h"

#include <QIODevice>

#include <libheif/heif.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>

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

namespace {

// libheif's interleaved 8-bit RGB of one coded item, the file's own
// transformations applied or not; null when it does not decode.
Owned<const heif_image> decodeItemFile(const QByteArray& file, QSize most, bool transformed) {
    Owned<heif_context> context(heif_context_alloc());
    if (!context)
        return nullptr;
    heif_context_set_maximum_image_size_limit(context.get(), qMax(most.width(), most.height()) + 64);
    heif_context_set_max_decoding_threads(context.get(), 0);
    if (heif_context_read_from_memory_without_copy(context.get(), file.constData(), size_t(file.size()),
                                                   nullptr)
            .code != heif_error_Ok)
        return nullptr;
    heif_image_handle* handle = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &handle).code != heif_error_Ok)
        return nullptr;
    Owned<heif_image_handle> owned(handle);
    Owned<heif_decoding_options> options(heif_decoding_options_alloc());
    if (!options)
        return nullptr;
    options->convert_hdr_to_8bit = 1;
    options->ignore_transformations = transformed ? 0 : 1;
    heif_image* decoded = nullptr;
    const heif_error error = heif_decode_image(handle, &decoded, heif_colorspace_RGB,
                                               heif_chroma_interleaved_RGB, options.get());
    Owned<const heif_image> image(decoded);
    if (error.code != heif_error_Ok || !decoded ||
        heif_image_get_bits_per_pixel_range(decoded, heif_channel_interleaved) != 8)
        return nullptr;
    return image;
}

struct Plane {
    const uint8_t* pixels = nullptr;
    int stride = 0;
    QSize size;
};

Plane planeOf(const heif_image* image) {
    Plane p;
    p.pixels = heif_image_get_plane_readonly(image, heif_channel_interleaved, &p.stride);
    p.size = QSize(heif_image_get_width(image, heif_channel_interleaved),
                   heif_image_get_height(image, heif_channel_interleaved));
    if (!p.pixels || p.size.isEmpty() || p.stride < p.size.width() * 3)
        return {};
    return p;
}

// The embedded thumbnail, shown until the picture is there; only one that
// is small and turned as the picture is.
void showThumbnail(const HeifItems& items, const uchar* data, qint64 size, QSize shown,
                   PictureSink* sink) {
    const HeifItem* item = items.thumbnail();
    if (!item || shown.isEmpty())
        return;
    const QSize coded = items.codedSize(*item);
    if (!coded.isValid() || coded.width() > 2048 || coded.height() > 2048)
        return;
    const auto image = decodeItemFile(heifItemFile(items, *item, data, size, true), coded, true);
    const Plane p = image ? planeOf(image.get()) : Plane();
    if (!p.pixels || (p.size.width() > p.size.height()) != (shown.width() > shown.height()))
        return;
    QImage thumbnail(p.size, QImage::Format_RGB32);
    if (thumbnail.isNull())
        return;
    for (int y = 0; y < p.size.height(); ++y) {
        const uint8_t* s = p.pixels + qsizetype(y) * p.stride;
        auto* row = reinterpret_cast<QRgb*>(thumbnail.scanLine(y));
        for (int x = 0; x < p.size.width(); ++x, s += 3)
            row[x] = qRgb(s[0], s[1], s[2]);
    }
    sink->preview(thumbnail);
}

// A grid's decode, shared by the threads it is spread over: each takes the
// next tile in reading order until none is left, so the top comes first
// and a thread that starts late finds nothing and touches nothing.
struct GridJob {
    HeifItems items;
    HeifGrid grid;
    HeifOrientation orientation;
    const uchar* data = nullptr;
    qint64 size = 0;
    uchar* bits = nullptr;
    qsizetype bytesPerLine = 0;
    PictureSink* sink = nullptr;
    std::atomic<int> next{0};
    std::atomic<int> decoded{0}; // tiles that gave their pixels
    std::mutex mutex;
    std::condition_variable allDone;
    int done = 0; // guarded by mutex

    int count() const { return int(grid.tiles.size()); }
    void work();
    void decodeTile(int index);
};

void GridJob::work() {
    for (;;) {
        const int index = next.fetch_add(1);
        if (index >= count())
            return;
        if (!sink || !sink->abandoned())
            decodeTile(index);
        std::lock_guard lock(mutex);
        if (++done == count())
            allDone.notify_all();
    }
}

void GridJob::decodeTile(int index) {
    const QSize t = grid.tile;
    const QPoint origin(index % grid.columns * t.width(), index / grid.columns * t.height());
    const QRect part = QRect(origin, t) & QRect(QPoint(0, 0), grid.canvas) & orientation.keptCanvas();
    if (part.isEmpty())
        return;
    const HeifItem* item = items.item(grid.tiles[size_t(index)]);
    Owned<const heif_image> image;
    if (item)
        image = decodeItemFile(heifItemFile(items, *item, data, size, false), t, false);
    const Plane p = image ? planeOf(image.get()) : Plane();
    const bool whole = p.pixels && p.size.width() >= part.right() + 1 - origin.x() &&
                       p.size.height() >= part.bottom() + 1 - origin.y();
    if (whole)
        decoded.fetch_add(1);
    // Where the canvas's x steps take a pixel in the shown picture.
    const QPoint first = orientation.toShown(part.topLeft());
    const QPoint across = orientation.toShown(part.topLeft() + QPoint(1, 0)) - first;
    const QPoint down = orientation.toShown(part.topLeft() + QPoint(0, 1)) - first;
    const qsizetype stepX = across.x() * 4 + across.y() * bytesPerLine;
    const qsizetype stepY = down.x() * 4 + down.y() * bytesPerLine;
    uchar* rowStart = bits + first.y() * bytesPerLine + first.x() * 4;
    for (int y = part.top(); y <= part.bottom(); ++y, rowStart += stepY) {
        uchar* d = rowStart;
        if (!whole) {
            // A tile missing or damaged leaves a grey place; the rest shows.
            for (int x = part.left(); x <= part.right(); ++x, d += stepX)
                *reinterpret_cast<QRgb*>(d) = qRgb(128, 128, 128);
            continue;
        }
        const uint8_t* s = p.pixels + qsizetype(y - origin.y()) * p.stride + (part.left() - origin.x()) * 3;
        for (int x = part.left(); x <= part.right(); ++x, s += 3, d += stepX)
            *reinterpret_cast<QRgb*>(d) = qRgb(s[0], s[1], s[2]);
    }
    if (sink) {
        const QPoint last = orientation.toShown(part.bottomRight());
        sink->regionDone(QRect(QPoint(qMin(first.x(), last.x()), qMin(first.y(), last.y())),
                               QPoint(qMax(first.x(), last.x()), qMax(first.y(), last.y()))));
    }
}

QImage decodeGrid(const HeifItems& items, const HeifGrid& grid, const HeifOrientation& orientation,
                  const uchar* data, qint64 size, PictureSink* sink) {
    QImage picture = newPictureBuffer(orientation.shown.width(), orientation.shown.height(),
                                      QImage::Format_RGB32);
    if (picture.isNull())
        return {};
    auto job = std::make_shared<GridJob>();
    job->items = items;
    job->grid = grid;
    job->orientation = orientation;
    job->data = data;
    job->size = size;
    job->bits = picture.bits();
    job->bytesPerLine = picture.bytesPerLine();
    job->sink = sink;
    if (sink)
        sink->begin(picture);
    // This thread takes tiles too; the others join as workers come free.
    const int helpers = qMin(workerCount(), job->count()) - 1;
    const int priority = sink ? sink->priority() : 0;
    for (int i = 0; i < helpers; ++i)
        startWorker([job] { job->work(); }, priority);
    job->work();
    std::unique_lock lock(job->mutex);
    job->allDone.wait(lock, [&] { return job->done == job->count(); });
    // Without a single tile it is no picture (a file cut short, say).
    if ((sink && sink->abandoned()) || job->decoded.load() == 0)
        return {};
    return picture;
}

// The primary picture whole, as libheif gives it.
QImage decodeWhole(const heif_image_handle* handle, PictureSink* sink) {
    const bool alpha = heif_image_handle_has_alpha_channel(handle);
    Owned<heif_decoding_options> options(heif_decoding_options_alloc());
    if (!options)
        return {};
    options->convert_hdr_to_8bit = 1;
    heif_image* decoded = nullptr;
    // libheif scales 10- and 12-bit pictures down to 8 bits on the way.
    const heif_error error =
        heif_decode_image(handle, &decoded, heif_colorspace_RGB,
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
    const bool premultiplied = alpha && heif_image_handle_is_premultiplied_alpha(handle);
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

// A grid we put together ourselves: tiles of one coding, no alpha or other
// layer libheif would add, and the shown size libheif reports (when it
// reads the file at all: one whose tile is missing it refuses whole).
bool ownGrid(const HeifItems& items, const uchar* data, qint64 size, const heif_image_handle* handle,
             HeifGrid* grid, HeifOrientation* orientation) {
    if (!items.grid(data, size, kDecoderMaxPixels, kMaxSide, grid))
        return false;
    for (const HeifItem& i : items.items)
        if (i.auxiliaryOf == items.primary)
            return false;
    for (quint32 id : grid->tiles)
        if (const HeifItem* t = items.item(id);
            t && std::memcmp(t->type, "hvc1", 4) != 0 && std::memcmp(t->type, "av01", 4) != 0)
            return false;
    if (!items.orientation(*items.item(items.primary), grid->canvas, orientation) ||
        !withinCap(orientation->shown.width(), orientation->shown.height()))
        return false;
    return !handle || (heif_image_handle_get_width(handle) == orientation->shown.width() &&
                       heif_image_handle_get_height(handle) == orientation->shown.height());
}

} // namespace

QImage decodeHeif(const uchar* data, qint64 size, PictureSink* sink) {
    if (!looksLikeHeif(data, size))
        return {};
    HeifItems items;
    const bool parsed = readHeifItems(data, size, &items);
    Owned<heif_context> context;
    const auto handle = primary(data, size, &context);
    HeifGrid grid;
    HeifOrientation orientation;
    // A grid whose own numbers do not add up is refused before anything is
    // allocated for it, whatever libheif would make of it.
    const HeifItem* top = parsed ? items.item(items.primary) : nullptr;
    if (top && std::memcmp(top->type, "grid", 4) == 0 &&
        !items.grid(data, size, kDecoderMaxPixels, kMaxSide, &grid))
        return {};
    if (parsed && ownGrid(items, data, size, handle.get(), &grid, &orientation)) {
        if (sink)
            showThumbnail(items, data, size, orientation.shown, sink);
        return decodeGrid(items, grid, orientation, data, size, sink);
    }
    if (!handle)
        return {};
    if (parsed && sink)
        showThumbnail(items, data, size,
                      QSize(heif_image_handle_get_width(handle.get()),
                            heif_image_handle_get_height(handle.get())),
                      sink);
    return decodeWhole(handle.get(), sink);
}
