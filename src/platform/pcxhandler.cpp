/*
 * Decodes PCX pictures for Qt's image reader. The header gives the layout, the run decoder expands
 * one scan line at a time into a scratch buffer, and each line is then turned into RGB pixels or
 * palette indexes. The palette is attached after the rows, because that of an 8-bit picture is
 * taken from the end of the data. Probing and option queries only peek, so they work while the
 * device still stands at the header; read() consumes the header and everything after it.
 */
#include "platform/pcxhandler.h"

#include "platform/chunkreader.h"

#include <QImage>
#include <QVariant>
#include <cstring>
#include <vector>

namespace {

constexpr int headerSize = 128;
constexpr int tailPaletteSize = 769; // marker byte 12, then 256 RGB triples

struct PcxHeader {
    int version = 0;
    int encoding = 0;
    int bits = 0;
    int planes = 0;
    int width = 0;
    int height = 0;
    int bytesPerLine = 0;
    uchar palette[48] = {};

    // A decoded scan line holds one row of each plane in turn, padding included, so this can be
    // more than the visible pixels need.
    qint64 lineBytes() const { return qint64(planes) * bytesPerLine; }
    bool trueColour() const { return bits == 8 && planes == 3; }
    // Bits of one pixel over all planes: four planes of 1 bit give 4, thus 16 colours.
    int indexBits() const { return bits * planes; }
};

int le16(const uchar* p) {
    return p[0] | (p[1] << 8);
}

// On false, p may be partly filled and must not be used. The checks here are what the converters
// below rely on to stay inside their buffers.
bool parseHeader(const uchar* h, PcxHeader* p) {
    if (h[0] != 0x0a)
        return false;
    p->version = h[1];
    p->encoding = h[2];
    p->bits = h[3];
    const int xmin = le16(h + 4);
    const int ymin = le16(h + 6);
    const int xmax = le16(h + 8);
    const int ymax = le16(h + 10);
    std::memcpy(p->palette, h + 16, 48);
    p->planes = h[65];
    p->bytesPerLine = le16(h + 66);
    // Both corners are inclusive: xmin 0 and xmax 639 give 640. Swapped corners give zero or less
    // and are refused below.
    p->width = xmax - xmin + 1;
    p->height = ymax - ymin + 1;

    if (p->version > 5 || p->version == 1 || p->encoding > 1)
        return false;
    if (p->width <= 0 || p->height <= 0)
        return false;
    // At most 4 index bits outside the 8-bit layouts, so 16 colours fit the 48 palette bytes of
    // the header.
    const bool supported =
        (p->bits == 8 && (p->planes == 1 || p->planes == 3)) ||
        ((p->bits == 1 || p->bits == 2 || p->bits == 4) && p->planes >= 1 && p->indexBits() <= 4);
    if (!supported)
        return false;
    // A plane's row must hold the whole width, or the converters would read into the next plane or
    // past the buffer. Ten pixels of 1 bit need 2 bytes: 1 * 8 is less than 10, 2 * 8 is enough.
    return qint64(p->bytesPerLine) * 8 >= qint64(p->width) * p->bits;
}

bool peekHeader(QIODevice* device, PcxHeader* p) {
    if (!device || !device->isReadable())
        return false;
    uchar h[headerSize];
    if (device->peek(reinterpret_cast<char*>(h), headerSize) != headerSize)
        return false;
    return parseHeader(h, p);
}

// Used both for the allocation and for the ImageFormat option, so the announced format and the
// decoded one agree.
QImage::Format outputFormat(const PcxHeader& p) {
    return p.trueColour() ? QImage::Format_RGB32 : QImage::Format_Indexed8;
}

// The colours of the old EGA cards, for files that carry no palette.
const QRgb egaColours[16] = {0xff000000, 0xff0000aa, 0xff00aa00, 0xff00aaaa, 0xffaa0000, 0xffaa00aa,
                             0xffaa5500, 0xffaaaaaa, 0xff555555, 0xff5555ff, 0xff55ff55, 0xff55ffff,
                             0xffff5555, 0xffff55ff, 0xffffff55, 0xffffffff};

QList<QRgb> headerPalette(const PcxHeader& p) {
    // At most 16 entries, which bounds the reads of both the header palette and egaColours.
    const int count = 1 << p.indexBits();
    QList<QRgb> table(count);
    const uchar* c = p.palette;
    if (p.indexBits() == 1) {
        // Many writers leave the palette empty for black-and-white pictures.
        const bool distinct = std::memcmp(c, c + 3, 3) != 0;
        table[0] = distinct ? qRgb(c[0], c[1], c[2]) : qRgb(0, 0, 0);
        table[1] = distinct ? qRgb(c[3], c[4], c[5]) : qRgb(255, 255, 255);
        return table;
    }
    for (int i = 0; i < count; ++i)
        table[i] = p.version == 3 ? egaColours[i] : qRgb(c[3 * i], c[3 * i + 1], c[3 * i + 2]);
    return table;
}

// Runs may carry on across planes and lines, so their state outlives a line.
class RleLines {
public:
    // Bytes that line() may write past `size`.
    static constexpr qint64 slack = 8;

    RleLines(ChunkReader& reader, bool packed) : m_reader(reader), m_packed(packed) {}

    // Fills exactly size bytes of out, or returns false when the data ends first. In packed mode
    // out must have slack bytes of room behind size.
    bool line(uchar* out, qint64 size) {
        if (!m_packed) {
            const uchar* p = m_reader.take(size);
            if (!p)
                return false;
            std::memcpy(out, p, size_t(size));
            return true;
        }
        qint64 i = 0;
        while (i < size) {
            // What an earlier line left of a run comes first. A run of 10 with 4 bytes of room
            // writes 4 here and keeps 6 for the next call.
            if (m_runLeft > 0) {
                const qint64 k = qMin(m_runLeft, size - i);
                std::memset(out + i, m_value, size_t(k));
                i += k;
                m_runLeft -= k;
                continue;
            }
            // Straight from the buffer while a whole pair is there: photos
            // are mostly single bytes, and this loop is the reader's cost.
            qint64 avail = 0;
            const uchar* src = m_reader.buffered(&avail);
            if (!src)
                return false;
            qint64 j = 0;
            // Stops one byte before the buffer's end, since a run needs its count and its value
            // together.
            while (i < size && j + 1 < avail) {
                const uchar b = src[j];
                if (b < 0xc0) {
                    out[i++] = b;
                    ++j;
                    continue;
                }
                // Runs in photos are short: whole-word stores beat memset calls.
                const qint64 count = b & 0x3f;
                const uchar v = src[j + 1];
                j += 2;
                // Repeats the value in all eight bytes: 0x2a becomes 0x2a2a2a2a2a2a2a2a.
                const quint64 fill = 0x0101010101010101ull * v;
                const qint64 k = qMin(count, size - i);
                // Each store starts below size, so it ends at most 7 bytes past it, within slack.
                // Surplus bytes inside the line are overwritten by the tokens that follow. A count
                // of 0 moves nothing forward, so its store is overwritten too.
                std::memcpy(out + i, &fill, 8);
                for (qint64 f = 8; f < k; f += 8)
                    std::memcpy(out + i + f, &fill, 8);
                i += k;
                if (k < count) { // the run goes on into the next line or plane
                    m_runLeft = count - k;
                    m_value = v;
                    break;
                }
            }
            // Only decoded bytes are consumed; a lone last byte stays for the slow path. With j at
            // 0 nothing was decoded, and looping again without that path would not get any
            // further.
            m_reader.advance(j);
            if (i == size || j > 0)
                continue;
            // One byte left in the buffer: take the next token the slow way.
            const int b = m_reader.byte();
            if (b < 0)
                return false;
            if ((b & 0xc0) == 0xc0) {
                const int v = m_reader.byte();
                if (v < 0)
                    return false;
                // Only records the run; the top of the loop writes it, which also splits it at the
                // line's end.
                m_runLeft = b & 0x3f;
                m_value = uchar(v);
            } else {
                out[i++] = uchar(b);
            }
        }
        return true;
    }

private:
    ChunkReader& m_reader;
    bool m_packed;
    // Bytes of the current run still to be written, at most 63.
    qint64 m_runLeft = 0;
    uchar m_value = 0;
};

// Writes one index byte per pixel, taking the leftmost pixel from the highest bits of each byte.
void planarToIndexes(const PcxHeader& p, const uchar* line, uchar* out) {
    const int bits = p.bits;
    const int mask = (1 << bits) - 1;
    const int perByte = 8 / bits;
    if (p.planes == 1) {
        for (int x = 0; x < p.width; ++x) {
            // With 2 bits, pixel 5 is the second in byte 1: the shift is 8 - 2 * 2 = 4.
            const int shift = 8 - bits * (x % perByte + 1);
            out[x] = uchar((line[x / perByte] >> shift) & mask);
        }
        return;
    }
    std::memset(out, 0, size_t(p.width));
    for (int plane = 0; plane < p.planes; ++plane) {
        const uchar* src = line + qint64(plane) * p.bytesPerLine;
        for (int x = 0; x < p.width; ++x) {
            const int shift = 8 - bits * (x % perByte + 1);
            // Plane 0 supplies the lowest bits. With 1-bit planes, a pixel set in planes 0 and 2
            // gets index 1 + 4 = 5. The row is cleared first because the planes are merged by OR.
            out[x] |= uchar(((src[x / perByte] >> shift) & mask) << (plane * bits));
        }
    }
}

QList<QRgb> greyRamp() {
    QList<QRgb> table(256);
    for (int i = 0; i < 256; ++i)
        table[i] = qRgb(i, i, i);
    return table;
}

// Without a full palette behind its marker the picture is shown in greys instead of being refused.
QList<QRgb> tailPalette(const QByteArray& tail) {
    if (tail.size() != tailPaletteSize || tail[0] != 0x0c)
        return greyRamp();
    QList<QRgb> table(256);
    const auto* c = reinterpret_cast<const uchar*>(tail.constData()) + 1;
    for (int i = 0; i < 256; ++i)
        table[i] = qRgb(c[3 * i], c[3 * i + 1], c[3 * i + 2]);
    return table;
}

} // namespace

bool PcxHandler::canRead() const {
    if (!canRead(device()))
        return false;
    setFormat("pcx");
    return true;
}

bool PcxHandler::canRead(QIODevice* device) {
    PcxHeader p;
    return peekHeader(device, &p);
}

// *image is assigned only at the very end, so a failed read leaves the caller's picture as it was.
bool PcxHandler::read(QImage* image) {
    QIODevice* dev = device();
    if (!dev || !image)
        return false;
    const qint64 start = dev->pos();
    uchar h[headerSize];
    PcxHeader p;
    if (dev->read(reinterpret_cast<char*>(h), headerSize) != headerSize || !parseHeader(h, &p))
        return false;
    if (!readerlimits::sizeAllowed(p.width, p.height))
        return false;

    const qint64 total = p.lineBytes() * p.height;
    // A file far too short for its header would otherwise cost the whole
    // allocation before failing; a packed pair gives at most 63 bytes.
    if (!dev->isSequential()) {
        const qint64 leastData = p.encoding == 1 ? (total + 62) / 63 * 2 : total;
        if (dev->size() - dev->pos() < leastData)
            return false;
    }

    QImage out;
    if (!QImageIOHandler::allocateImage(QSize(p.width, p.height), outputFormat(p), &out))
        return false;

    ChunkReader reader(dev);
    // One decoder serves the whole picture: a new one for each line would lose the runs that cross
    // line ends.
    RleLines lines(reader, p.encoding == 1);
    // Slack for the run decoder's whole-word stores past the line's end.
    std::vector<uchar> line(size_t(p.lineBytes()) + RleLines::slack);
    const qint64 bpl = p.bytesPerLine;
    for (int y = 0; y < p.height; ++y) {
        if (!lines.line(line.data(), p.lineBytes()))
            return false;
        uchar* dst = out.scanLine(y);
        if (p.trueColour()) {
            auto* px = reinterpret_cast<QRgb*>(dst);
            const uchar* r = line.data();
            // The planes lie bytesPerLine apart, not width apart; the loop stops at width and so
            // skips the padding.
            const uchar* g = r + bpl;
            const uchar* b = g + bpl;
            for (int x = 0; x < p.width; ++x)
                px[x] = qRgb(r[x], g[x], b[x]);
        } else if (p.bits == 8) {
            std::memcpy(dst, line.data(), size_t(p.width));
        } else {
            planarToIndexes(p, line.data(), dst);
        }
    }

    if (p.bits == 8 && p.planes == 1) {
        QByteArray tail;
        if (!dev->isSequential()) {
            const qint64 at = dev->size() - tailPaletteSize;
            // The palette may not overlap the header. In a file too short for both, tail stays
            // empty and the grey ramp is used.
            if (at >= start + headerSize && dev->seek(at))
                tail = dev->read(tailPaletteSize);
        } else {
            // A sequential device cannot seek to its end, so the palette has to come through the
            // reader.
            tail = reader.tail(tailPaletteSize, 64 << 20);
        }
        out.setColorTable(tailPalette(tail));
    } else if (!p.trueColour()) {
        // The table has 1 << indexBits() entries, and the indexes built from the planes stay below
        // that.
        out.setColorTable(headerPalette(p));
    }
    *image = std::move(out);
    return true;
}

bool PcxHandler::supportsOption(ImageOption option) const {
    return option == Size || option == ImageFormat;
}

QVariant PcxHandler::option(ImageOption option) const {
    if (option != Size && option != ImageFormat)
        return {};
    PcxHeader p;
    if (!peekHeader(device(), &p))
        return {};
    if (option == Size)
        return QSize(p.width, p.height);
    return outputFormat(p);
}
