#include "platform/jxldecode.h"

#include "platform/picturebuffer.h"
#include "platform/picturesink.h"

#include <jxl/decode.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace {

bool withinCap(qint64 width, qint64 height) {
    return width > 0 && height > 0 && width * height <= kDecoderMaxPixels;
}

// What libjxl may allocate through its memory manager beside the picture.
constexpr std::size_t kMaxWorkBytes = std::size_t(kDecoderMaxPixels) * 4;

// Counts what the decoder takes and refuses beyond the limit: libjxl turns a
// refused allocation into a decoding error.
struct Budget {
    std::size_t used = 0;
};

void* budgetAlloc(void* opaque, std::size_t size) {
    auto* budget = static_cast<Budget*>(opaque);
    if (size > kMaxWorkBytes - budget->used)
        return nullptr;
    // The size rides in front of the block, so free can give it back.
    auto* block = static_cast<std::max_align_t*>(std::malloc(sizeof(std::max_align_t) + size));
    if (!block)
        return nullptr;
    *reinterpret_cast<std::size_t*>(block) = size;
    budget->used += size;
    return block + 1;
}

void budgetFree(void* opaque, void* address) {
    if (!address)
        return;
    auto* block = static_cast<std::max_align_t*>(address) - 1;
    static_cast<Budget*>(opaque)->used -= *reinterpret_cast<std::size_t*>(block);
    std::free(block);
}

struct Decoder {
    Budget budget;
    JxlMemoryManager manager{&budget, budgetAlloc, budgetFree};
    std::unique_ptr<JxlDecoder, void (*)(JxlDecoder*)> dec{JxlDecoderCreate(&manager),
                                                           JxlDecoderDestroy};
};

// Runs the decoder up to the basic information. libjxl turns the picture
// itself and then states the turned size.
bool readBasicInfo(Decoder& d, const uchar* data, qint64 size, JxlBasicInfo* info, int events) {
    if (!d.dec || !looksLikeJxl(data, size))
        return false;
    if (JxlDecoderSubscribeEvents(d.dec.get(), JXL_DEC_BASIC_INFO | events) != JXL_DEC_SUCCESS ||
        JxlDecoderSetInput(d.dec.get(), data, size_t(size)) != JXL_DEC_SUCCESS)
        return false;
    JxlDecoderCloseInput(d.dec.get());
    if (JxlDecoderProcessInput(d.dec.get()) != JXL_DEC_BASIC_INFO ||
        JxlDecoderGetBasicInfo(d.dec.get(), info) != JXL_DEC_SUCCESS)
        return false;
    return withinCap(info->xsize, info->ysize);
}

// libjxl hands the pixels over a row segment at a time, group by group, not
// strictly top to bottom, and with a threaded runner from several threads at
// once. A row is final once all its pixels came; the run of final rows from
// the top is published as it grows.
class RowCollector {
public:
    RowCollector(QImage& picture, PictureSink* sink)
        : m_bits(picture.bits()), m_bpl(picture.bytesPerLine()), m_width(picture.width()),
          m_height(picture.height()), m_sink(sink), m_filled(size_t(picture.height()), 0) {}

    static void take(void* opaque, size_t x, size_t y, size_t count, const void* pixels) {
        static_cast<RowCollector*>(opaque)->put(x, y, count, pixels);
    }
    int rows() const {
        const std::lock_guard lock(m_mutex);
        return m_rows;
    }

private:
    void put(size_t x, size_t y, size_t count, const void* pixels) {
        if (y >= size_t(m_height) || x >= size_t(m_width) || count > size_t(m_width) - x)
            return;
        // Each pixel comes exactly once, so the segments never overlap.
        std::memcpy(m_bits + qsizetype(y) * m_bpl + qsizetype(x) * 4, pixels, count * 4);
        const std::lock_guard lock(m_mutex);
        m_filled[y] += int(count);
        if (int(y) != m_rows || m_filled[y] < m_width)
            return;
        while (m_rows < m_height && m_filled[size_t(m_rows)] >= m_width)
            ++m_rows;
        // Published under the lock, so the count only ever grows.
        if (m_sink)
            m_sink->rowsDone(m_rows);
    }

    uchar* const m_bits;
    const qsizetype m_bpl;
    const int m_width, m_height;
    PictureSink* const m_sink;
    mutable std::mutex m_mutex;
    std::vector<int> m_filled; // pixels written in each row
    int m_rows = 0;            // final rows from the top
};

} // namespace

QSize jxlHeaderSize(const uchar* data, qint64 size) {
    Decoder d;
    JxlBasicInfo info{};
    if (!readBasicInfo(d, data, size, &info, 0))
        return {};
    return QSize(int(info.xsize), int(info.ysize));
}

QImage decodeJxl(const uchar* data, qint64 size, PictureSink* sink) {
    Decoder d;
    JxlBasicInfo info{};
    if (!readBasicInfo(d, data, size, &info, JXL_DEC_FULL_IMAGE))
        return {};
    const bool alpha = info.alpha_bits > 0;
    const int w = int(info.xsize), h = int(info.ysize);
    // Pixels come as RGBA bytes, or RGB padded to four bytes by a constant
    // opaque alpha we ask for below.
    QImage picture = newPictureBuffer(w, h, alpha ? (info.alpha_premultiplied
                                                         ? QImage::Format_RGBA8888_Premultiplied
                                                         : QImage::Format_RGBA8888)
                                                  : QImage::Format_RGBX8888);
    if (picture.isNull())
        return {};
    const JxlPixelFormat format{4, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    RowCollector rows(picture, sink);
    if (JxlDecoderSetImageOutCallback(d.dec.get(), &format, RowCollector::take, &rows) !=
        JXL_DEC_SUCCESS)
        return {};
    if (sink)
        sink->begin(picture);
    // The one event asked for is the whole first frame; anything else (cut-off
    // data, errors) is no picture, and neither is one with rows missing.
    if (JxlDecoderProcessInput(d.dec.get()) != JXL_DEC_FULL_IMAGE || (sink && sink->abandoned()) ||
        rows.rows() != h)
        return {};
    return picture;
}
