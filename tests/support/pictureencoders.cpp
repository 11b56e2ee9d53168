/*
 * Builds TGA and PCX files byte by byte from a QImage, has Qt write a progressive JPEG, and
 * patches the bytes of finished JPEGs. Both hand-made formats go the same way: header, then pixels
 * turned into stored bytes in file order, then run-length packing if the case asks for it, and an
 * optional trailer. Palettes are lists in which a colour's position is its index, so the list
 * written to the file must be the one the pixels are looked up in. The JPEG patches find their
 * place through a list of marker offsets.
 */
#include "support/pictureencoders.h"

#include <QBuffer>
#include <QImageWriter>

// Low byte first, and only the low 16 bits are kept: 800 is 0x0320 and is written as 20 03.
void put16(QByteArray& out, int v) {
    out.append(char(v & 0xff));
    out.append(char((v >> 8) & 0xff));
}

// Colours stand in the order they first appear, scanning rows from the top. The search is linear
// for each pixel, so this suits pictures of few colours.
QList<QRgb> distinctColours(const QImage& img) {
    QList<QRgb> colours;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (!colours.contains(img.pixel(x, y)))
                colours.append(img.pixel(x, y));
    return colours;
}

namespace {

QByteArray tgaColour(QRgb c, int bits, bool alpha) {
    QByteArray out;
    if (bits == 15 || bits == 16) {
        // Five bits per channel, red highest. Opaque red gives 31 << 10 = 0x7C00, or 0xFC00 with
        // alpha wanted; the single alpha bit is set at alpha 255 only, so half-transparent counts
        // as clear.
        const int v = (qRed(c) >> 3) << 10 | (qGreen(c) >> 3) << 5 | (qBlue(c) >> 3) |
                      (alpha && qAlpha(c) == 255 ? 0x8000 : 0);
        put16(out, v);
        return out;
    }
    out.append(char(qBlue(c)));
    out.append(char(qGreen(c)));
    out.append(char(qRed(c)));
    if (bits == 32)
        out.append(char(alpha ? qAlpha(c) : 0)); // ignored without alpha bits
    return out;
}

// A packet's low seven bits hold its count less one, which limits both kinds to 128 pixels. The
// pixels A B B C become 00 A, 81 B, 00 C.
QList<QByteArray> tgaPacketsFor(const QList<QByteArray>& pixels) {
    QList<QByteArray> packets;
    qsizetype i = 0;
    while (i < pixels.size()) {
        qsizetype run = 1;
        while (i + run < pixels.size() && run < 128 && pixels[i + run] == pixels[i])
            ++run;
        if (run >= 2) {
            packets.append(char(0x80 | (run - 1)) + pixels[i]);
            i += run;
            continue;
        }
        // The run search has just shown that the next pixel differs, so one raw pixel is certain.
        // The raw packet then stops before two equal neighbours, leaving them to start a run
        // packet.
        qsizetype raw = 1;
        while (i + raw < pixels.size() && raw < 128 &&
               !(i + raw + 1 < pixels.size() && pixels[i + raw] == pixels[i + raw + 1]))
            ++raw;
        QByteArray packet(1, char(raw - 1));
        for (qsizetype k = 0; k < raw; ++k)
            packet += pixels[i + k];
        packets.append(packet);
        i += raw;
    }
    return packets;
}

} // namespace

QByteArray writeTga(const QImage& img, const TgaCase& c) {
    // Dropping the 8 that marks run-length types leaves the pixel kind: 1 and 9 are colour-mapped,
    // 2 and 10 true colour, 3 and 11 grey.
    const int kind = c.imageType & 7;
    const bool alpha = c.alphaBits > 0;
    QList<QRgb> palette;
    if (kind == 1)
        palette = distinctColours(img);
    QByteArray out;
    out.append(char(c.id.size()));
    out.append(char(kind == 1 || c.spareMap ? 1 : 0));
    out.append(char(c.imageType));
    put16(out, kind == 1 ? c.mapFirst : 0);
    // The spare map is stated as 3 entries of 24 bits, which are the 9 filler bytes written after
    // the id.
    put16(out, kind == 1 ? palette.size() : c.spareMap ? 3 : 0);
    out.append(char(kind == 1 ? c.mapEntryBits : c.spareMap ? 24 : 0));
    put16(out, 0);
    put16(out, 0);
    put16(out, img.width());
    put16(out, img.height());
    out.append(char(c.depth));
    out.append(char(c.alphaBits | (c.rightToLeft ? 0x10 : 0) | (c.topDown ? 0x20 : 0)));
    out += c.id;
    for (QRgb p : palette)
        out += tgaColour(p, c.mapEntryBits, alpha);
    if (c.spareMap)
        out += QByteArray(9, char(0x7f));

    QList<QList<QByteArray>> rows;
    for (int r = 0; r < img.height(); ++r) {
        // Rows are stored bottom-up unless topDown: of 3 rows, the first one written is y = 2.
        const int y = c.topDown ? r : img.height() - 1 - r;
        QList<QByteArray> row;
        for (int k = 0; k < img.width(); ++k) {
            const int x = c.rightToLeft ? img.width() - 1 - k : k;
            const QRgb p = img.pixel(x, y);
            // A stored index counts from mapFirst: with mapFirst 10 the third colour is 12. It
            // takes one byte, so mapFirst plus the palette size must not pass 256. Grey pixels
            // take the red channel alone, and a 16-bit one without alpha bits carries 0x55 as
            // filler.
            if (kind == 1)
                row.append(QByteArray(1, char(c.mapFirst + palette.indexOf(p))));
            else if (kind == 3 && c.depth == 8)
                row.append(QByteArray(1, char(qRed(p))));
            else if (kind == 3)
                row.append(QByteArray(1, char(qRed(p))) + char(alpha ? qAlpha(p) : 0x55));
            else
                row.append(tgaColour(p, c.depth, alpha));
        }
        rows.append(row);
    }
    if (c.imageType < 8) {
        for (const auto& row : rows)
            for (const auto& p : row)
                out += p;
    } else if (c.acrossRows) {
        // Joining the rows before packing lets one packet run over a row end; the branch below
        // packs row by row, so none can.
        QList<QByteArray> all;
        for (const auto& row : rows)
            all += row;
        for (const auto& packet : tgaPacketsFor(all))
            out += packet;
    } else {
        for (const auto& row : rows)
            for (const auto& packet : tgaPacketsFor(row))
                out += packet;
    }
    // The length 18 takes in the literal's terminating zero, which belongs to the signature; with
    // the 8 zero bytes the footer is 26 bytes long.
    if (c.footer)
        out += QByteArray(8, '\0') + QByteArray("TRUEVISION-XFILE.", 18);
    return out;
}

namespace {

// The count has six bits, hence the limit of 63: 100 equal bytes become FF v, then E5 v for the
// other 37. A single byte with both top bits set would read as a count, so it gets a count of one:
// C5 is written as C1 C5.
void pcxPack(QByteArray& out, const QByteArray& data) {
    qsizetype i = 0;
    while (i < data.size()) {
        qsizetype run = 1;
        while (i + run < data.size() && run < 63 && data[i + run] == data[i])
            ++run;
        const uchar v = uchar(data[i]);
        if (run > 1 || (v & 0xc0) == 0xc0)
            out.append(char(0xc0 | run));
        out.append(char(v));
        i += run;
    }
}

} // namespace

QByteArray writePcx(const QImage& img, const PcxCase& c) {
    const int w = img.width(), h = img.height();
    QList<QRgb> palette = c.colours;
    if (palette.isEmpty() && c.planes == 1)
        palette = distinctColours(img);
    // Rounded up to an even number of bytes before padding is added: 5 pixels of 8 bits give 55 /
    // 16 = 3, so 6 bytes.
    const int bpl = ((w * c.bits + 15) / 16) * 2 + c.padding;
    QByteArray out;
    out.append(char(0x0a));
    out.append(char(c.version));
    out.append(char(c.encoding));
    out.append(char(c.bits));
    put16(out, c.xmin);
    put16(out, c.ymin);
    // The corner is inclusive, so a width of 10 from xmin 0 is stored as 9.
    put16(out, c.xmin + w - 1);
    put16(out, c.ymin + h - 1);
    put16(out, 72);
    put16(out, 72);
    QByteArray header(48, '\0');
    if (c.palette == PcxPalette::Header)
        for (int i = 0; i < palette.size() && i < 16; ++i) {
            header[3 * i] = char(qRed(palette[i]));
            header[3 * i + 1] = char(qGreen(palette[i]));
            header[3 * i + 2] = char(qBlue(palette[i]));
        }
    out += header;
    out.append('\0');
    out.append(char(c.planes));
    put16(out, bpl);
    put16(out, 1);
    // Fills the header up to 128 bytes, where the pixel data starts.
    out += QByteArray(58, '\0');

    QByteArray all;
    for (int y = 0; y < h; ++y) {
        QByteArray line(bpl * c.planes, char(0x5a)); // padding holds junk
        for (int x = 0; x < w; ++x) {
            const QRgb p = img.pixel(x, y);
            if (c.bits == 8 && c.planes == 3) {
                line[x] = char(qRed(p));
                line[bpl + x] = char(qGreen(p));
                line[2 * bpl + x] = char(qBlue(p));
                continue;
            }
            // Without a tail the red value itself is the index. Otherwise the colour must be in
            // the palette, as indexOf gives -1 for a missing one; with several planes that means
            // c.colours has to hold it.
            const int index = c.palette == PcxPalette::NoTail ? qRed(p) : int(palette.indexOf(p));
            for (int plane = 0; plane < c.planes; ++plane) {
                // Each plane takes c.bits of the index, lowest first: index 5 in four 1-bit planes
                // sets planes 0 and 2.
                const int v = (index >> (plane * c.bits)) & ((1 << c.bits) - 1);
                const int bit = x * c.bits;
                // Leftmost pixels take the highest bits: with 2 bits, x = 1 has shift 8 - 2 - 2 =
                // 4.
                const int shift = 8 - c.bits - bit % 8;
                char& byte = line[plane * bpl + bit / 8];
                // The first pixel of a byte clears the junk, which the OR below would otherwise
                // mix into the index.
                if (bit % 8 == 0)
                    byte = 0;
                byte = char(uchar(byte) | (v << shift));
            }
        }
        if (c.encoding == 0)
            out += line;
        else if (c.acrossLines)
            all += line;
        else
            for (int plane = 0; plane < c.planes; ++plane)
                pcxPack(out, line.mid(plane * bpl, bpl));
    }
    if (c.acrossLines)
        pcxPack(out, all);
    // The tail has a fixed size of 1 + 768 bytes, so unused entries are filled too, each with a
    // red of its own index.
    if (c.palette == PcxPalette::Tail) {
        out.append(char(0x0c));
        for (int i = 0; i < 256; ++i) {
            const QRgb p = i < palette.size() ? palette[i] : qRgb(i, 0, 0);
            out.append(char(qRed(p)));
            out.append(char(qGreen(p)));
            out.append(char(qBlue(p)));
        }
    }
    return out;
}

QByteArray progressiveJpeg(const QImage& img) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(true);
    writer.write(img);
    return bytes;
}

namespace {

struct JpegSegment {
    qsizetype at; // offset of its 0xFF
    uchar marker;
};

// The marker segments in file order, up to and with the end marker; the
// entropy-coded data after each scan header is skipped.
QList<JpegSegment> jpegSegments(const QByteArray& b) {
    QList<JpegSegment> out;
    qsizetype pos = 2;
    while (pos + 3 < b.size()) {
        const uchar m = uchar(b[pos + 1]);
        // After a scan header, pos lands in coded data and moves on byte by byte to the next real
        // marker.
        if (uchar(b[pos]) != 0xFF || m == 0x00 || m == 0xFF || (m >= 0xD0 && m <= 0xD7)) {
            ++pos; // scan data, a stuffed byte, fill or a restart marker
            continue;
        }
        out.append({pos, m});
        if (m == 0xD9)
            break;
        // The stated length counts its own two bytes but not the marker's two: a length of 17
        // moves 19 bytes on.
        pos += 2 + (uchar(b[pos + 2]) << 8 | uchar(b[pos + 3]));
    }
    return out;
}

} // namespace

QByteArray withRepeatedScan(const QByteArray& jpeg, int scan, int times) {
    const QList<JpegSegment> segments = jpegSegments(jpeg);
    int seen = 0;
    for (qsizetype i = 0; i + 1 < segments.size(); ++i) {
        // seen goes up only at scan headers, as the first test short-circuits for other markers.
        if (segments[i].marker != 0xDA || seen++ != scan)
            continue;
        // A scan reaches to the next listed segment, so its coded data is copied along with its
        // header.
        const qsizetype from = segments[i].at, to = segments[i + 1].at;
        return jpeg.left(to) + jpeg.mid(from, to - from).repeated(times) + jpeg.mid(to);
    }
    return {};
}

QByteArray withClaimedSize(const QByteArray& jpeg, int width, int height) {
    QByteArray out = jpeg;
    for (const JpegSegment& s : jpegSegments(jpeg)) {
        if (s.marker >= 0xC0 && s.marker <= 0xC2) {
            // Height and then width follow the marker, the length and one precision byte, high
            // byte first: 800 becomes 03 20.
            out[s.at + 5] = char(height >> 8);
            out[s.at + 6] = char(height);
            out[s.at + 7] = char(width >> 8);
            out[s.at + 8] = char(width);
            return out;
        }
    }
    return {};
}
