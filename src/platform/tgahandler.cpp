/*
 * Turns TGA data into a QImage. Detection and options peek at the 18-byte header and leave the
 * device where it was, while read() consumes the header, the ID, the colour map and then the rows
 * in file order. Packed rows pass through RleRows, plain ones come directly from the ChunkReader;
 * both end in convertRow(), whose output must match the format outputFormat() chose.
 */
#include "platform/tgahandler.h"

#include "platform/chunkreader.h"

#include <QImage>
#include <QVariant>
#include <algorithm>
#include <cstring>

namespace {

constexpr int headerSize = 18;

struct TgaHeader {
    int idLength = 0;
    int mapType = 0;
    int imageType = 0;
    int mapFirst = 0;
    int mapLength = 0;
    int mapEntryBits = 0;
    int width = 0;
    int height = 0;
    int depth = 0;
    int descriptor = 0;

    int kind() const { return imageType & 7; } // 1 mapped, 2 true colour, 3 grey
    // Packed types are the plain ones plus 8: type 10 gives kind 2, packed.
    bool packed() const { return imageType & 8; }
    int alphaBits() const { return descriptor & 0x0f; }
    bool rightToLeft() const { return descriptor & 0x10; }
    bool topDown() const { return descriptor & 0x20; }
    // Rounded up to whole bytes, so a 15-bit pixel takes (15 + 7) / 8 = 2.
    int pixelBytes() const { return (depth + 7) / 8; }
    int mapEntryBytes() const { return (mapEntryBits + 7) / 8; }
    // A true-colour or grey picture may carry a map too, and its bytes still stand before the
    // pixels.
    qint64 mapBytes() const { return mapType == 1 ? qint64(mapLength) * mapEntryBytes() : 0; }
};

int le16(const uchar* p) {
    return p[0] | (p[1] << 8);
}

bool isEntryBits(int bits) {
    return bits == 15 || bits == 16 || bits == 24 || bits == 32;
}

// TGA has no signature, so everything the header says must hang together.
bool parseHeader(const uchar* h, TgaHeader* t) {
    t->idLength = h[0];
    t->mapType = h[1];
    t->imageType = h[2];
    t->mapFirst = le16(h + 3);
    t->mapLength = le16(h + 5);
    t->mapEntryBits = h[7];
    t->width = le16(h + 12);
    t->height = le16(h + 14);
    t->depth = h[16];
    t->descriptor = h[17];

    if (t->mapType > 1 || t->width == 0 || t->height == 0)
        return false;
    if (t->imageType != 1 && t->imageType != 2 && t->imageType != 3 && t->imageType != 9 &&
        t->imageType != 10 && t->imageType != 11)
        return false;
    // The top bits once meant interleaving, which nothing writes any more.
    if ((t->descriptor & 0xc0) != 0 || t->alphaBits() > 8)
        return false;
    // A map must have a known entry size and at least one entry; without a map the length must be
    // zero.
    if (t->mapType == 1) {
        if (!isEntryBits(t->mapEntryBits) || t->mapLength == 0)
            return false;
    } else if (t->mapLength != 0) {
        return false;
    }
    switch (t->kind()) {
    case 1:
        return t->mapType == 1 && t->depth == 8;
    case 2:
        return isEntryBits(t->depth);
    default:
        return t->depth == 8 || t->depth == 16;
    }
}

bool looksLikeOtherFormat(const uchar* h) {
    static const char* const signatures[] = {"\x89PNG", "\xff\xd8\xff", "GIF8", "BM",
                                             "II*",     "MM",           "RIFF"};
    for (const char* s : signatures)
        if (std::memcmp(h, s, std::strlen(s)) == 0)
            return true;
    return false;
}

// Peeking keeps the header in place for a later read(). Fewer than 18 bytes means no TGA.
bool peekHeader(QIODevice* device, TgaHeader* t) {
    if (!device || !device->isReadable())
        return false;
    uchar h[headerSize];
    if (device->peek(reinterpret_cast<char*>(h), headerSize) != headerSize)
        return false;
    return !looksLikeOtherFormat(h) && parseHeader(h, t);
}

// The descriptor's alpha bits count only where the pixel has room for them: a 24-bit picture
// claiming 8 alpha bits stays opaque. For mapped pictures the width of the map entry decides, as
// the pixel itself is just an index.
bool usesAlpha(const TgaHeader& t) {
    if (t.alphaBits() == 0)
        return false;
    if (t.kind() == 1)
        return t.mapEntryBits == 16 || t.mapEntryBits == 32;
    return t.depth == 16 || t.depth == 32;
}

// Fixes the scanline layout convertRow() writes: one byte per pixel for the indexed and grey
// formats, a QRgb for the others.
QImage::Format outputFormat(const TgaHeader& t) {
    if (t.kind() == 1)
        return QImage::Format_Indexed8;
    if (t.kind() == 3)
        return t.depth == 16 && usesAlpha(t) ? QImage::Format_ARGB32 : QImage::Format_Grayscale8;
    return usesAlpha(t) ? QImage::Format_ARGB32 : QImage::Format_RGB32;
}

// Copies the top bits into the low ones so that the full range is reached: 31 becomes 248 | 7 =
// 255, and 16 becomes 128 | 4 = 132.
inline int expand5(int v) {
    return (v << 3) | (v >> 2);
}

inline QRgb from16(int v, bool alpha) {
    const int a = alpha ? ((v & 0x8000) ? 255 : 0) : 255;
    return qRgba(expand5((v >> 10) & 31), expand5((v >> 5) & 31), expand5(v & 31), a);
}

// One colour map entry or true-colour pixel in the file's byte order.
QRgb entryColour(const uchar* p, int bits, bool alpha) {
    switch (bits) {
    case 15:
    case 16:
        return from16(le16(p), alpha && bits == 16);
    // The file stores blue first, hence the reversed indexes.
    case 24:
        return qRgb(p[2], p[1], p[0]);
    default:
        return qRgba(p[2], p[1], p[0], alpha ? p[3] : 255);
    }
}

// Turns one row of file pixels into scanline pixels.
void convertRow(const TgaHeader& t, bool alpha, const uchar* src, uchar* dst) {
    const int w = t.width;
    // Palette indexes and 8-bit grey levels need no change; the colour table gives indexes their
    // meaning.
    if (t.depth == 8) {
        std::memcpy(dst, src, size_t(w));
        return;
    }
    if (t.kind() == 3) {
        // Two-byte grey holds the level first and the alpha second. Without alpha the second byte
        // is dropped and the output is a single byte.
        if (!alpha) {
            for (int x = 0; x < w; ++x)
                dst[x] = src[2 * x];
            return;
        }
        auto* out = reinterpret_cast<QRgb*>(dst);
        for (int x = 0; x < w; ++x, src += 2)
            out[x] = qRgba(src[0], src[0], src[0], src[1]);
        return;
    }
    auto* out = reinterpret_cast<QRgb*>(dst);
    switch (t.depth) {
    case 15:
    case 16:
        for (int x = 0; x < w; ++x, src += 2)
            out[x] = from16(le16(src), alpha);
        break;
    case 24:
        for (int x = 0; x < w; ++x, src += 3)
            out[x] = qRgb(src[2], src[1], src[0]);
        break;
    default:
        if (alpha) {
            for (int x = 0; x < w; ++x, src += 4)
                out[x] = qRgba(src[2], src[1], src[0], src[3]);
        } else {
            for (int x = 0; x < w; ++x, src += 4)
                out[x] = qRgb(src[2], src[1], src[0]);
        }
        break;
    }
}

// The pixel size is a template argument, so memcpy copies a length known at compile time.
template <int N> inline void repeat(uchar* out, const uchar* pix, qint64 count) {
    for (qint64 i = 0; i < count; ++i, out += N)
        std::memcpy(out, pix, N);
}

// Packets may run on from one row into the next, so their state outlives a row.
class RleRows {
public:
    RleRows(ChunkReader& reader, int pixelBytes) : m_reader(reader), m_bytes(pixelBytes) {}

    // Fills one row of width pixels, first from what the previous row left over, then from new
    // packets. A run of 128 in a picture 100 wide fills this row and leaves 28 for the next.
    // Answers false when the data ends early.
    bool row(uchar* out, qint64 width) {
        while (width > 0) {
            // The fast path may be tried only with nothing left over, since it starts at a packet
            // head. When it takes nothing, the code below reads one packet through the reader,
            // which copes with a packet cut by the buffer's end.
            if (m_runLeft == 0 && m_rawLeft == 0 && packets(out, width))
                continue;
            if (m_runLeft == 0 && m_rawLeft == 0) {
                const int head = m_reader.byte();
                if (head < 0)
                    return false;
                // The low seven bits hold the count less one, the top bit marks a run: 0x83
                // repeats one pixel 4 times, 0x03 is followed by 4 separate pixels.
                const int count = (head & 0x7f) + 1;
                if (head & 0x80) {
                    const uchar* p = m_reader.take(m_bytes);
                    if (!p)
                        return false;
                    // Copied because the run may go on in a later call, after the reader has moved
                    // on.
                    std::memcpy(m_pixel, p, size_t(m_bytes));
                    m_runLeft = count;
                } else {
                    m_rawLeft = count;
                }
            }
            if (m_runLeft > 0) {
                const qint64 k = qMin<qint64>(m_runLeft, width);
                fill(out, m_pixel, k);
                m_runLeft -= k;
                width -= k;
                out += k * m_bytes;
            } else {
                const qint64 k = qMin<qint64>(m_rawLeft, width);
                const uchar* p = m_reader.take(k * m_bytes);
                if (!p)
                    return false;
                std::memcpy(out, p, size_t(k * m_bytes));
                m_rawLeft -= k;
                width -= k;
                out += k * m_bytes;
            }
        }
        return true;
    }

private:
    void fill(uchar* out, const uchar* pixel, qint64 k) const {
        switch (m_bytes) {
        case 1:
            std::memset(out, pixel[0], size_t(k));
            break;
        case 2:
            repeat<2>(out, pixel, k);
            break;
        case 3:
            repeat<3>(out, pixel, k);
            break;
        default:
            repeat<4>(out, pixel, k);
            break;
        }
    }

    // Whole packets straight from the reader's buffer: photos come as many
    // short packets, and going through the reader for each one is the cost.
    // Leaves a packet cut by the row's end in m_runLeft/m_rawLeft, and one cut
    // by the buffer's end to the caller. Answers whether it took anything.
    bool packets(uchar*& out, qint64& width) {
        qint64 avail = 0;
        const uchar* src = m_reader.buffered(&avail);
        if (!src)
            return false;
        qint64 j = 0;
        while (width > 0 && j < avail) {
            const int head = src[j];
            const qint64 count = (head & 0x7f) + 1;
            const qint64 k = qMin(count, width);
            if (head & 0x80) {
                // A run needs its head and one pixel in the buffer, however long it is.
                if (j + 1 + m_bytes > avail)
                    break;
                fill(out, src + j + 1, k);
                if (k < count) {
                    m_runLeft = count - k;
                    std::memcpy(m_pixel, src + j + 1, size_t(m_bytes));
                }
                j += 1 + m_bytes;
            } else {
                // A raw packet must lie in the buffer whole, even the part that belongs to the
                // next row; otherwise it is left for row().
                if (j + 1 + count * m_bytes > avail)
                    break;
                std::memcpy(out, src + j + 1, size_t(k * m_bytes));
                m_rawLeft = count - k; // the rest stays unread for the next row
                // Just the pixels used are passed. With 10 pixels of the row left and a raw packet
                // of 16 three-byte pixels, j grows by 31 and m_rawLeft is 6.
                j += 1 + k * m_bytes;
            }
            width -= k;
            out += k * m_bytes;
            if (m_runLeft > 0 || m_rawLeft > 0)
                break;
        }
        // Moves past whole packets and the used part of a raw one, so the reader stands where
        // row() goes on.
        m_reader.advance(j);
        return j > 0;
    }

    ChunkReader& m_reader;
    int m_bytes;
    qint64 m_runLeft = 0;
    qint64 m_rawLeft = 0;
    uchar m_pixel[4] = {};
};

// Here bytes is the size of an output pixel, 1 or 4, not that of a file pixel.
void mirrorRow(uchar* line, int width, int bytes) {
    if (bytes == 1)
        std::reverse(line, line + width);
    else
        std::reverse(reinterpret_cast<QRgb*>(line), reinterpret_cast<QRgb*>(line) + width);
}

} // namespace

bool TgaHandler::canRead() const {
    if (!canRead(device()))
        return false;
    setFormat("tga");
    return true;
}

bool TgaHandler::canRead(QIODevice* device) {
    TgaHeader t;
    return peekHeader(device, &t);
}

bool TgaHandler::read(QImage* image) {
    QIODevice* dev = device();
    if (!dev || !image)
        return false;
    uchar h[headerSize];
    TgaHeader t;
    // The device must stand at the start of the header, as the peeking calls leave it.
    if (dev->read(reinterpret_cast<char*>(h), headerSize) != headerSize || !parseHeader(h, &t))
        return false;
    if (!readerlimits::sizeAllowed(t.width, t.height))
        return false;

    // 64 bits, as 65535 x 65535 does not fit an int.
    const qint64 pixels = qint64(t.width) * t.height;
    const int bytes = t.pixelBytes();
    // A file far too short for its header would otherwise cost the whole
    // allocation before failing.
    if (!dev->isSequential()) {
        // Packed data is smallest when it is all runs of 128 pixels. For 640 x 480 at 24 bits that
        // is 2400 packets of 4 bytes, 9600 in all, against 921600 unpacked.
        const qint64 leastData = t.packed() ? (pixels + 127) / 128 * (1 + bytes) : pixels * bytes;
        if (dev->size() - dev->pos() < t.idLength + t.mapBytes() + leastData)
            return false;
    }

    ChunkReader reader(dev);
    // The ID is of no use here but has to be passed to reach the map.
    if (t.idLength > 0 && !reader.take(t.idLength))
        return false;
    const bool alpha = usesAlpha(t);
    QList<QRgb> table;
    // Taken for other kinds as well, or the map would be read as pixels.
    if (t.mapType == 1) {
        const uchar* map = reader.take(t.mapBytes());
        if (!map)
            return false;
        if (t.kind() == 1) {
            // A full 256 entries, so that no index in the pixels falls outside the table. The
            // file's map starts at mapFirst: with 16 there, index 16 gets the first entry and
            // indexes 0 to 15 are black.
            table.resize(256);
            for (int v = 0; v < 256; ++v) {
                const int entry = v - t.mapFirst;
                table[v] = entry >= 0 && entry < t.mapLength
                               ? entryColour(map + entry * t.mapEntryBytes(), t.mapEntryBits, alpha)
                               : qRgb(0, 0, 0);
            }
        }
    }

    // Decoded into a local image, so a failure halfway leaves the caller's image as it was.
    QImage out;
    if (!QImageIOHandler::allocateImage(QSize(t.width, t.height), outputFormat(t), &out))
        return false;
    if (!table.isEmpty())
        out.setColorTable(table);

    const qint64 rowBytes = qint64(t.width) * bytes;
    // Only unpacking needs a row buffer; plain rows are converted from the memory take() returns.
    std::vector<uchar> raw(t.packed() ? size_t(rowBytes) : 0);
    RleRows rle(reader, bytes);
    const int outBytes = out.depth() / 8;
    for (int i = 0; i < t.height; ++i) {
        const uchar* src;
        if (t.packed()) {
            if (!rle.row(raw.data(), t.width))
                return false;
            src = raw.data();
        } else {
            src = reader.take(rowBytes);
            if (!src)
                return false;
        }
        // Rows are stored bottom first unless the descriptor says otherwise, so file row 0 usually
        // lands on the last scanline.
        uchar* line = out.scanLine(t.topDown() ? i : t.height - 1 - i);
        convertRow(t, alpha, src, line);
        if (t.rightToLeft())
            mirrorRow(line, t.width, outBytes);
    }
    *image = std::move(out);
    return true;
}

bool TgaHandler::supportsOption(ImageOption option) const {
    return option == Size || option == ImageFormat;
}

QVariant TgaHandler::option(ImageOption option) const {
    if (option != Size && option != ImageFormat)
        return {};
    TgaHeader t;
    // Works from the header at the current position, so options have to be asked before read()
    // moves past it.
    if (!peekHeader(device(), &t))
        return {};
    if (option == Size)
        return QSize(t.width, t.height);
    return outputFormat(t);
}
