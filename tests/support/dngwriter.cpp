/*
 * Builds a TIFF-structured DNG in memory, front to back: header, sensor samples, preview JPEG,
 * preview directory, main directory. A Writer fixes the byte order once and turns values into
 * directory entries. Each block's position is noted as it is appended, because the directories
 * written later refer back to it. The main directory comes last, so its own position is patched
 * into the header at the end.
 */
#include "support/dngwriter.h"

#include <QBuffer>
#include <QImageWriter>
#include <QList>

#include <cmath>

namespace {

enum Type : quint16 { Byte = 1, Ascii = 2, Short = 3, Long = 4, SRational = 10 };

// One directory field. count is in values, not bytes: three shorts have count 3 and six bytes of
// value.
struct Entry {
    quint16 tag;
    quint16 type;
    quint32 count;
    QByteArray value; // already in the file's byte order
};

class Writer {
public:
    explicit Writer(bool big) : m_big(big) {}

    // Keeps the low 16 bits. 0x1234 becomes 12 34 in big-endian order and 34 12 in little-endian.
    QByteArray u16(quint32 v) const {
        QByteArray b(2, 0);
        b[m_big ? 1 : 0] = char(v & 0xff);
        b[m_big ? 0 : 1] = char((v >> 8) & 0xff);
        return b;
    }
    QByteArray u32(quint32 v) const {
        // The halves swap along with the bytes inside them, so 0x00010002 in little-endian order
        // is 02 00 01 00.
        return m_big ? u16(v >> 16) + u16(v & 0xffff) : u16(v & 0xffff) + u16(v >> 16);
    }
    Entry shorts(quint16 tag, QList<quint32> values) const {
        QByteArray b;
        for (quint32 v : values)
            b += u16(v);
        return {tag, Short, quint32(values.size()), b};
    }
    Entry longs(quint16 tag, QList<quint32> values) const {
        QByteArray b;
        for (quint32 v : values)
            b += u32(v);
        return {tag, Long, quint32(values.size()), b};
    }
    Entry bytes(quint16 tag, QList<quint32> values) const {
        QByteArray b;
        for (quint32 v : values)
            b += char(v);
        return {tag, Byte, quint32(values.size()), b};
    }
    // TIFF counts the closing NUL, so seven characters give a count of 8.
    Entry ascii(quint16 tag, const QByteArray& text) const {
        return {tag, Ascii, quint32(text.size() + 1), text + '\0'};
    }
    // Each value is a signed numerator over 10000, which keeps four decimals: -1.5372 is stored as
    // -15372 / 10000. The cast through qint32 preserves the negative bit pattern.
    Entry rationals(quint16 tag, QList<double> values) const {
        QByteArray b;
        for (double v : values)
            b += u32(quint32(qint32(std::lround(v * 10000)))) + u32(10000);
        return {tag, SRational, quint32(values.size()), b};
    }

    // Writes a directory at the end of out; values over four bytes follow it.
    // Returns where the directory starts.
    quint32 directory(QByteArray& out, QList<Entry> entries) const {
        // TIFF wants ascending tags. Sorting here lets callers append optional fields in any
        // order, such as 330 after 50778.
        std::sort(entries.begin(), entries.end(),
                  [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
        const quint32 start = quint32(out.size());
        // Where the long values will begin: past the two-byte count, twelve bytes an entry and the
        // four-byte link. Ten entries at 1000 put them at 1126.
        quint32 extra = start + 2 + quint32(entries.size()) * 12 + 4;
        QByteArray tail;
        out += u16(quint32(entries.size()));
        for (const Entry& e : entries) {
            out += u16(e.tag) + u16(e.type) + u32(e.count);
            // Short values sit in the offset field itself, at its left end in either byte order,
            // with zeros after them.
            if (e.value.size() <= 4) {
                out += e.value + QByteArray(4 - e.value.size(), 0);
            } else {
                out += u32(extra + quint32(tail.size()));
                tail += e.value;
                // Keeps the next value on an even offset, which TIFF requires. This relies on the
                // directory itself starting at an even position.
                if (tail.size() % 2)
                    tail += '\0';
            }
        }
        // A zero link ends the chain, so the preview's directory is found through tag 330 instead.
        out += u32(0);
        out += tail;
        return start;
    }

private:
    bool m_big;
};

} // namespace

QByteArray writeDng(const QImage& sensor, const DngCase& c) {
    const Writer w(c.bigEndian);
    const QImage rgb = sensor.convertToFormat(QImage::Format_RGB32);
    const int width = rgb.width(), height = rgb.height();
    QByteArray out = c.bigEndian ? QByteArray("MM") : QByteArray("II");
    // The 8 is a placeholder; the real directory offset replaces it once known.
    out += w.u16(42) + w.u32(8);

    // Linear light, so the decoder's gamma brings back the picture's values.
    QByteArray pixels;
    pixels.reserve(width * height * (c.mosaic ? 2 : 6));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const QRgb p = rgb.pixel(x, y);
            // For x = 5, y = 2 the site is 1, a green one. Tag 33422 below describes the same
            // layout, so the two must change together.
            const int site = (y % 2) * 2 + x % 2; // red, green / green, blue
            const QList<int> values = c.mosaic ? QList<int>{site == 0   ? qRed(p)
                                                            : site == 3 ? qBlue(p)
                                                                        : qGreen(p)}
                                               : QList<int>{qRed(p), qGreen(p), qBlue(p)};
            for (int v : values) {
                const double s = v / 255.0;
                // The inverse sRGB curve. A value of 10 gives s = 0.0392, on the straight part,
                // and is stored as 199; 255 is stored as 65535.
                const double linear = s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
                pixels += w.u16(quint32(std::lround(linear * 65535)));
            }
        }

    // Sensor data, then the preview, then the directories.
    const quint32 pixelsAt = quint32(out.size());
    out += pixels;
    const quint32 previewAt = quint32(out.size());
    out += c.preview;
    // Header and samples have even lengths, so just an odd preview needs the pad byte before a
    // directory.
    if (out.size() % 2)
        out += '\0';

    // Zero can stand for no preview, since the header occupies that offset.
    quint32 previewDir = 0;
    if (!c.preview.isEmpty()) {
        const QSize size = c.previewSize.isValid() ? c.previewSize : QSize(width, height);
        // The JPEG is one strip: rows per strip equals the stated height, so a single offset and
        // length cover it.
        previewDir =
            w.directory(out, {w.longs(254, {1}), w.longs(256, {quint32(size.width())}),
                              w.longs(257, {quint32(size.height())}), w.shorts(258, {8, 8, 8}),
                              w.shorts(259, {7}), w.shorts(262, {6}), w.longs(273, {previewAt}),
                              w.shorts(277, {3}), w.longs(278, {quint32(size.height())}),
                              w.longs(279, {quint32(c.preview.size())})});
    }
    // XYZ to linear sRGB: the "camera" sees sRGB primaries under D65.
    const QList<double> xyzToCamera = {3.2406, -1.5372, -0.4986, -0.9689, 1.8758,
                                       0.0415, 0.0557,  -0.2040, 1.0570};
    QList<Entry> raw = {w.longs(254, {0}),
                        w.longs(256, {quint32(width)}),
                        w.longs(257, {quint32(height)}),
                        c.mosaic ? w.shorts(258, {16}) : w.shorts(258, {16, 16, 16}),
                        w.shorts(259, {1}),
                        w.shorts(262, {c.mosaic ? 32803u : 34892u}),
                        w.ascii(271, "Korvane"),
                        w.ascii(272, "Test Sensor"),
                        w.longs(273, {pixelsAt}),
                        w.shorts(274, {quint32(c.orientation)}),
                        w.shorts(277, {c.mosaic ? 1u : 3u}),
                        w.longs(278, {quint32(height)}),
                        w.longs(279, {quint32(pixels.size())}),
                        w.shorts(284, {1}),
                        w.bytes(50706, {1, 4, 0, 0}),
                        w.bytes(50707, {1, 1, 0, 0}),
                        w.ascii(50708, "Korvane Test Sensor"),
                        w.rationals(50721, xyzToCamera),
                        w.rationals(50728, {1, 1, 1}),
                        w.shorts(50778, {21})};
    // The link needs a known offset, which is why the preview's directory is written before this
    // one.
    if (previewDir)
        raw.append(w.longs(330, {previewDir}));
    if (c.mosaic)
        raw += {w.shorts(33421, {2, 2}), w.bytes(33422, {0, 1, 1, 2}), w.bytes(50710, {0, 1, 2}),
                w.shorts(50711, {1})};
    const quint32 first = w.directory(out, raw);
    // Four bytes replace four, so the offsets already recorded stay valid.
    out.replace(4, 4, w.u32(first));
    return out;
}

QByteArray jpegBytes(const QImage& image, int quality) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    // A failed write may leave part of a file in the buffer; the caller gets an empty array
    // instead.
    return writer.write(image) ? bytes : QByteArray();
}
