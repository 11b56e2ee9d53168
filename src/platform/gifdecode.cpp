#include "platform/gifdecode.h"

#include "platform/photosniff.h"
#include "platform/picturebuffer.h"
#include "platform/picturesink.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <gif_lib.h>
#include <memory>
#include <vector>

namespace {

// How many rows are published at least at once.
constexpr int kPublishRows = 16;
// Qt's reader marks transparency by clearing the alpha byte of the colour.
constexpr QRgb kClear = 0x00ffffff;

int le16(const uchar* p) {
    return p[0] | p[1] << 8;
}

// What the bytes before the first frame's pixels say, read the way Qt's
// reader reads them.
struct Layout {
    int screenWidth = 0, screenHeight = 0;
    const uchar* global = nullptr; // RGB triplets
    int globalCount = 0;
    int background = -1; // only with a global table
    int transparent = -1;
    int left = 0, top = 0, width = 0, height = 0;
    const uchar* local = nullptr;
    int localCount = 0;
    bool interlaced = false;
    int frames = 0; // 1, or 2 for more
};

// False for anything Qt's reader would read otherwise than the format says:
// those files go to it.
bool readLayout(const uchar* data, qint64 size, Layout* out) {
    if (size < 13 || (std::memcmp(data, "GIF87a", 6) != 0 && std::memcmp(data, "GIF89a", 6) != 0))
        return false;
    Layout l;
    l.screenWidth = le16(data + 6);
    l.screenHeight = le16(data + 8);
    qint64 pos = 13;
    if (data[10] & 0x80) {
        l.globalCount = 2 << (data[10] & 7);
        l.global = data + pos;
        l.background = data[11];
        pos += 3 * l.globalCount;
    }
    while (pos < size) {
        const uchar introducer = data[pos];
        if (introducer == '!') {
            if (pos + 2 >= size)
                return false;
            const uchar label = data[pos + 1];
            const int first = data[pos + 2];
            // Qt's reader takes the first block of these by its length and
            // reads the next byte as another length even after an empty one.
            if ((label == 0xf9 || label == 0xff) && first == 0)
                return false;
            if (label == 0xf9 && l.frames == 0) {
                if (first != 4 || pos + 7 > size)
                    return false;
                l.transparent = (data[pos + 3] & 1) ? data[pos + 6] : -1;
            }
            pos = skipSubBlocks(data, size, pos + 2);
            if (pos < 0)
                return false;
        } else if (introducer == ',') {
            if (l.frames == 1) {
                l.frames = 2;
                break;
            }
            if (pos + 10 > size)
                return false;
            const uchar* d = data + pos;
            l.left = le16(d + 1);
            l.top = le16(d + 3);
            l.width = le16(d + 5);
            l.height = le16(d + 7);
            l.interlaced = d[9] & 0x40;
            pos += 10;
            if (d[9] & 0x80) {
                l.localCount = 2 << (d[9] & 7);
                l.local = data + pos;
                pos += 3 * l.localCount;
            }
            l.frames = 1;
            // The minimum code size, then the pixels.
            pos = pos < size ? skipSubBlocks(data, size, pos + 1) : -1;
            if (pos < 0)
                return false;
        } else {
            // The trailer, or whatever follows a frame: Qt's reader stops there.
            break;
        }
    }
    if (l.frames == 0 || pos > size)
        return false;
    *out = l;
    return true;
}

// The colour Qt's reader gives each index of the first frame.
std::array<QRgb, 256> colourTable(const Layout& l) {
    const uchar* map = l.local ? l.local : l.global;
    const int count = l.local ? l.localCount : l.globalCount;
    std::array<QRgb, 256> table{};
    for (int i = 0; i < 256; ++i) {
        QRgb c = i < count ? qRgb(map[3 * i], map[3 * i + 1], map[3 * i + 2]) : kClear;
        if (i == l.transparent)
            c &= kClear;
        table[size_t(i)] = c;
    }
    return table;
}

struct Input {
    const uchar* data;
    qint64 size;
    qint64 pos = 0;
};

int readInput(GifFileType* gif, GifByteType* to, int length) {
    auto* in = static_cast<Input*>(gif->UserData);
    const int n = int(std::min<qint64>(length, in->size - in->pos));
    if (n <= 0)
        return 0;
    std::memcpy(to, in->data + in->pos, size_t(n));
    in->pos += n;
    return n;
}

struct GifClose {
    void operator()(GifFileType* gif) const {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};

// giflib at the first frame's pixels, or null.
std::unique_ptr<GifFileType, GifClose> openAtFrame(Input* input) {
    int error = 0;
    std::unique_ptr<GifFileType, GifClose> gif(DGifOpen(input, readInput, &error));
    if (!gif)
        return nullptr;
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR)
            return nullptr;
        if (type == IMAGE_DESC_RECORD_TYPE)
            return DGifGetImageDesc(gif.get()) == GIF_ERROR ? nullptr : std::move(gif);
        if (type != EXTENSION_RECORD_TYPE)
            return nullptr;
        int code = 0;
        GifByteType* block = nullptr;
        if (DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR)
            return nullptr;
        while (block)
            if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR)
                return nullptr;
    }
}

bool publish(PictureSink* sink, int rows, int* published) {
    if (!sink || rows <= *published)
        return true;
    if (sink->abandoned())
        return false;
    sink->rowsDone(rows);
    *published = rows;
    return true;
}

enum class Outcome { Picture, Abandoned, Refused };

Outcome decodeFrame(GifFileType* gif, const Layout& l, QImage* image, PictureSink* sink) {
    const int w = image->width(), h = image->height();
    const std::array<QRgb, 256> colours = colourTable(l);
    uchar* const bits = image->bits();
    const qsizetype bpl = image->bytesPerLine();
    const bool whole = l.left == 0 && l.top == 0 && l.width >= w && l.height >= h;
    if (!whole) {
        // Qt's reader clears the screen to the transparent colour, else to
        // the background's, else leaves it zero.
        const QRgb fill = l.transparent >= 0 ? colours[size_t(l.transparent)]
                          : l.background >= 0 ? colours[size_t(l.background)]
                                              : 0;
        for (int y = 0; y < h; ++y)
            std::fill_n(reinterpret_cast<QRgb*>(bits + y * bpl), w, fill);
    }
    if (sink)
        sink->begin(*image);
    int published = 0;
    // Rows above the frame are final already.
    if (!l.interlaced && !publish(sink, std::min(l.top, h), &published))
        return Outcome::Abandoned;
    const int across = std::clamp(w - l.left, 0, l.width);
    std::vector<GifPixelType> line(size_t(l.width));
    int pass = 0, y = 0;
    static constexpr int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
    for (int i = 0; i < l.height; ++i) {
        if (DGifGetLine(gif, line.data(), l.width) == GIF_ERROR)
            return Outcome::Refused;
        int row = i;
        if (l.interlaced) {
            while (y >= l.height) {
                ++pass;
                y = kStart[pass];
            }
            row = y;
            y += kStep[pass];
        }
        const int at = l.top + row;
        if (at < h) {
            auto* out = reinterpret_cast<QRgb*>(bits + at * bpl) + l.left;
            for (int x = 0; x < across; ++x)
                out[x] = colours[line[size_t(x)]];
        }
        if (!l.interlaced && (i + 1) % kPublishRows == 0 &&
            !publish(sink, std::min(at + 1, h), &published))
            return Outcome::Abandoned;
    }
    return publish(sink, h, &published) ? Outcome::Picture : Outcome::Abandoned;
}

QImage decode(const uchar* data, qint64 size, bool* handled, PictureSink* sink) {
    Layout l;
    if (!readLayout(data, size, &l) || l.frames != 1 || l.width == 0 || l.height == 0)
        return {};
    // The layouts where Qt's reader gives what the pixels do not say: no
    // colour table at all; a smaller frame with a local table, whose fill
    // Qt takes from that table before reading it; an interlaced frame
    // taller than the screen, or of 3 or 4 rows, whose passes Qt lays on
    // other rows than the format's.
    if (!l.global && !l.local)
        return {};
    const int w = l.screenWidth ? l.screenWidth : l.left + l.width;
    const int h = l.screenHeight ? l.screenHeight : l.top + l.height;
    const bool whole = l.left == 0 && l.top == 0 && l.width >= w && l.height >= h;
    if (l.local && !whole && (l.transparent >= 0 || l.global))
        return {};
    if (l.interlaced && (l.top + l.height > h || l.height == 3 || l.height == 4))
        return {};
    if (qint64(w) * h > kDecoderMaxPixels)
        return {};
    Input input{data, size};
    const auto gif = openAtFrame(&input);
    if (!gif || gif->Image.Width != l.width || gif->Image.Height != l.height)
        return {};
    QImage image = newPictureBuffer(w, h, l.transparent >= 0 ? QImage::Format_ARGB32
                                                             : QImage::Format_RGB32);
    if (image.isNull())
        return {};
    switch (decodeFrame(gif.get(), l, &image, sink)) {
    case Outcome::Picture:
        *handled = true;
        return image;
    case Outcome::Abandoned:
        *handled = true;
        return {};
    case Outcome::Refused:
        break;
    }
    // Pixel data giflib refuses: Qt's reader says what it makes of it.
    return {};
}

} // namespace

QImage decodeGif(const uchar* data, qint64 size, bool* handled, PictureSink* sink) {
    *handled = false;
    try {
        return decode(data, size, handled, sink);
    } catch (...) {
        return {};
    }
}
