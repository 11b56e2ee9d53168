/*
 * Decodes TIFF files of many layouts and compares the results with Qt's own reader, or with
 * samples known in advance. A TiffKind describes a layout; the data functions build variants of
 * it, writeTiff turns each into a file through libtiff, and the test loads that file with both
 * readers. Where Qt keeps 16 bits a sample, its picture is first cut down to high bytes. Further
 * tests check the format promised before decoding and the rows handed to a RowRecorder during it.
 * Damaged files come from a hand-built TIFF instead, so that the place of a cut is known.
 */
#include "platform/decoder.h"
#include "support/rowrecorder.h"
#include "support/testsupport.h"

#include <QColorSpace>
#include <QImageReader>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <tiffio.h>
#include <vector>

namespace {

// The defaults describe a plain 8-bit RGB file in strips, so a data row sets only what it is
// about. rowsPerStrip counts only without tiles, and tile only with them.
struct TiffKind {
    int photometric = PHOTOMETRIC_RGB;
    int bits = 8;
    int samples = 3;
    int extra = -1; // the extra sample's kind, -1 for none declared
    int planar = PLANARCONFIG_CONTIG;
    int compression = COMPRESSION_NONE;
    int orientation = 0; // 0: no tag
    int rowsPerStrip = 0; // 0: libtiff's choice
    bool tiled = false;
    int tile = 16; // tile width and length
    // Only the file's byte order; samples are always handed to libtiff in the machine's own.
    bool bigEndian = false;
    // The second page swaps width and height, so a reader that took the wrong page would show it
    // by its size.
    bool twoPages = false;
    bool profile = false;
    // Needs bits = 16 and interleaved samples, the only form knownRow makes.
    bool known = false; // 16-bit samples from knownSample instead of noise
};

// Samples that tell a high byte from a rounded one, or from a low byte.
constexpr quint16 kSamples[] = {0xABCD, 0x00FF, 0xFF00, 0x80FF, 0xFFFF, 0x0000, 0x7F80, 0x0180};

// Steps of 5 across, 3 down and 1 per channel through eight values make neighbours differ, so a
// shifted row, column or channel shows. At (7, 5), channel 0 gives index 50 % 8 = 2, 0xFF00. A
// value such as 0x00FF has high byte 0x00, is 0x01 when rounded, and has low byte 0xFF.
quint16 knownSample(int x, int y, int c) {
    return kSamples[(x * 5 + y * 3 + c) % 8];
}

// 16-bit samples of pixels from (x, y) on, width of them, in the machine's
// order (libtiff swaps them for a big-endian file).
QByteArray knownRow(int x, int y, int width, int samples) {
    // Left uninitialized because the loops below fill all width * samples * 2 bytes.
    QByteArray row(qsizetype(width) * samples * 2, Qt::Uninitialized);
    auto* p = reinterpret_cast<quint16*>(row.data());
    for (int i = 0; i < width; ++i)
        for (int c = 0; c < samples; ++c)
            *p++ = knownSample(x + i, y, c);
    return row;
}

// Writes one page and closes its directory. The layout fields come first because libtiff works out
// strip, tile and row sizes from them. Noise is drawn from the caller's generator, so a second
// page continues the sequence instead of repeating the first. The first failed write ends it with
// false.
bool writePage(TIFF* tiff, const TiffKind& kind, int w, int h, QRandomGenerator& rng) {
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(w));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(h));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, uint16_t(kind.bits));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(kind.samples));
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, uint16_t(kind.photometric));
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, uint16_t(kind.planar));
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, uint16_t(kind.compression));
    TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, uint16_t(RESUNIT_INCH));
    // The two resolutions differ so that a reader that swaps them, or copies one to both, is found
    // out.
    TIFFSetField(tiff, TIFFTAG_XRESOLUTION, 300.0f);
    TIFFSetField(tiff, TIFFTAG_YRESOLUTION, 150.0f);
    // Tested against zero because EXTRASAMPLE_UNSPECIFIED is itself 0 and must still be written as
    // a tag.
    if (kind.extra >= 0) {
        const uint16_t extra = uint16_t(kind.extra);
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    if (kind.orientation)
        TIFFSetField(tiff, TIFFTAG_ORIENTATION, uint16_t(kind.orientation));
    if (kind.profile) {
        const QByteArray icc = QColorSpace(QColorSpace::DisplayP3).iccProfile();
        TIFFSetField(tiff, TIFFTAG_ICCPROFILE, uint32_t(icc.size()), icc.constData());
    }
    std::vector<uint16_t> map[3];
    if (kind.photometric == PHOTOMETRIC_PALETTE) {
        for (auto& m : map) {
            // One entry for each possible sample value: 256 at 8 bits, 16 at 4 bits. TIFF colour
            // maps hold 16-bit values whatever the sample depth.
            m.resize(size_t(1) << kind.bits);
            for (auto& v : m)
                v = uint16_t(rng.bounded(65536));
        }
        TIFFSetField(tiff, TIFFTAG_COLORMAP, map[0].data(), map[1].data(), map[2].data());
    }
    auto noise = [&](tmsize_t n) {
        QByteArray b(n, Qt::Uninitialized);
        for (char& c : b)
            c = char(rng.bounded(256));
        return b;
    };
    if (kind.tiled) {
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, uint32_t(kind.tile));
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, uint32_t(kind.tile));
        // With separate planes libtiff's number covers the tiles of all planes, so this one loop
        // fills them all.
        for (uint32_t t = 0; t < TIFFNumberOfTiles(tiff); ++t) {
            QByteArray tile = noise(TIFFTileSize(tiff));
            if (kind.known) {
                // Rounded up to whole tiles: 37 pixels in 16-pixel tiles make (37 + 15) / 16 = 3
                // across. Tile 4 then starts at x = 16, y = 16.
                const int across = (w + kind.tile - 1) / kind.tile;
                const int x = int(t) % across * kind.tile, y = int(t) / across * kind.tile;
                tile.clear();
                // Edge tiles are written whole. The pattern simply runs on past the picture's
                // edge, where readers ignore it.
                for (int r = 0; r < kind.tile; ++r)
                    tile += knownRow(x, y + r, kind.tile, kind.samples);
            }
            if (TIFFWriteEncodedTile(tiff, t, const_cast<char*>(tile.constData()), tile.size()) < 0)
                return false;
        }
    } else {
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP,
                     kind.rowsPerStrip ? uint32_t(kind.rowsPerStrip)
                                       : TIFFDefaultStripSize(tiff, 0));
        // Separate planes are stored one after another, each with a single sample per pixel, so
        // all rows of one plane are written before the next begins.
        const int planes = kind.planar == PLANARCONFIG_SEPARATE ? kind.samples : 1;
        for (int p = 0; p < planes; ++p)
            for (int y = 0; y < h; ++y) {
                // A fresh buffer for each row, since libtiff may swap the bytes of the one it is
                // given when the file's order differs from the machine's.
                QByteArray row =
                    kind.known ? knownRow(0, y, w, kind.samples) : noise(TIFFScanlineSize(tiff));
                if (TIFFWriteScanline(tiff, row.data(), uint32_t(y), uint16_t(p)) < 0)
                    return false;
            }
    }
    // Ends the page; fields set after this belong to the next one. The directory lands behind its
    // pixels, the opposite of directoryFirstTiff.
    return TIFFWriteDirectory(tiff) != 0;
}

// A TIFF of noise in the given layout, written by libtiff: Qt's writer
// makes few of these layouts.
bool writeTiff(const QString& path, const TiffKind& kind, int w, int h) {
    // The second letter sets the byte order, "b" for big-endian and "l" for little-endian,
    // whatever the machine.
    TIFF* tiff = TIFFOpen(QFile::encodeName(path).constData(), kind.bigEndian ? "wb" : "wl");
    if (!tiff)
        return false;
    // Seeded from the layout, so a failing row fails with the same pixels on the next run. Plain
    // 8-bit RGB at 37 x 23 gives 1147 + 14 + 24 + 3 = 1188.
    QRandomGenerator rng(quint32(w * 31 + kind.photometric * 7 + kind.bits * 3 + kind.samples));
    bool ok = writePage(tiff, kind, w, h, rng);
    if (ok && kind.twoPages)
        ok = writePage(tiff, kind, h, w, rng);
    // Closed after a failure too, which frees the handle. The file is complete only once this has
    // run, so it must come before any reading.
    TIFFClose(tiff);
    return ok;
}

// An uncompressed 8-bit TIFF (RGB or grey) whose directory comes before its
// pixels, as cameras and scanners often write it: cutting the file short
// loses pixels, not the directory. One row a strip.
QByteArray directoryFirstTiff(int w, int h, bool grey) {
    // All offsets are worked out before the first byte is written, then the parts follow in
    // exactly that order: header, directory, bit depths, strip offsets, strip lengths, pixels.
    // Height must be at least 2, because a single offset or length would have to stand in the
    // entry itself.
    const int samples = grey ? 1 : 3;
    QByteArray out;
    auto put16 = [&](int v) { out.append(char(v & 0xff)).append(char((v >> 8) & 0xff)); };
    auto put32 = [&](quint32 v) {
        put16(int(v & 0xffff));
        put16(int(v >> 16));
    };
    // Must equal the number of entry() calls below, since every later offset depends on it. The
    // calls go by ascending tag, as TIFF requires.
    const int entries = 10;
    // Header, entry count, entries and the link to a next directory: 8 + 2 + 120 + 4 = 134.
    const quint32 ifdEnd = 8 + 2 + entries * 12 + 4;
    // Eight bytes are kept for the bit depths, three of them used for RGB and none for grey, so
    // the offsets are the same for both. At a height of 90 the strip offsets start at 142, their
    // lengths at 502 and the pixels at 862.
    const quint32 bitsAt = ifdEnd, offsetsAt = bitsAt + 8, countsAt = offsetsAt + 4 * h;
    const quint32 pixelsAt = countsAt + 4 * h, rowBytes = quint32(w * samples);
    out.append("II*\0", 4);
    put32(8);
    put16(entries);
    auto entry = [&](int tag, int type, quint32 count, quint32 value) {
        put16(tag);
        put16(type);
        put32(count);
        // A lone 16-bit value fills the first two bytes of the field, and the rest is padding.
        // Other entries hold a 32-bit value or the offset of their list.
        if (type == 3 && count == 1) {
            put16(int(value));
            put16(0);
        } else {
            put32(value);
        }
    };
    entry(256, 4, 1, quint32(w));
    entry(257, 4, 1, quint32(h));
    // Three 16-bit depths do not fit in the entry's four bytes, so RGB points to the list; grey's
    // single 8 is stored directly.
    entry(258, 3, quint32(samples), grey ? 8 : bitsAt);
    entry(259, 3, 1, 1);
    entry(262, 3, 1, grey ? 1 : 2);
    entry(273, 4, quint32(h), offsetsAt);
    entry(277, 3, 1, quint32(samples));
    entry(278, 4, 1, 1);
    entry(279, 4, quint32(h), countsAt);
    entry(284, 3, 1, 1);
    // No further directory follows.
    put32(0);
    for (int i = 0; i < 4; ++i)
        put16(8);
    // Row y is its own strip: for 120 x 90 RGB, row 2 starts at 862 + 2 * 360 = 1582.
    for (int y = 0; y < h; ++y)
        put32(pixelsAt + quint32(y) * rowBytes);
    for (int y = 0; y < h; ++y)
        put32(rowBytes);
    QRandomGenerator rng(quint32(w + h));
    for (quint32 i = 0; i < rowBytes * quint32(h); ++i)
        out.append(char(rng.bounded(256)));
    return out;
}

// Auto-transform makes Qt apply the orientation tag. Without it the turned rows would be compared
// with an unturned picture. A refused file gives a null image.
QImage readWithQt(const QString& path) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    return reader.read();
}

// Qt's 16-bit picture at 8 bits a sample, in the given form: the high byte
// of each sample as stored (colour premultiplied or not, as it is).
QImage highBytes(const QImage& deep, QImage::Format format) {
    // Takes only Grayscale16 or the formats of 64 bits a pixel, since any format other than the
    // first is read as QRgba64. The caller has to check that. Resolution, colour space and the
    // like are not carried over.
    QImage out(deep.size(), format);
    for (int y = 0; y < deep.height(); ++y) {
        if (deep.format() == QImage::Format_Grayscale16) {
            const auto* in = reinterpret_cast<const quint16*>(deep.constScanLine(y));
            // Each 16-bit sample becomes one byte by dropping the low half: 0x80FF gives 0x80, not
            // 0x81.
            for (int x = 0; x < deep.width(); ++x)
                out.scanLine(y)[x] = uchar(in[x] >> 8);
            continue;
        }
        // The channels are taken by name, so their order in memory does not matter. Where Qt has
        // no alpha it holds the full value, which becomes the 0xFF of an opaque pixel.
        const auto* in = reinterpret_cast<const QRgba64*>(deep.constScanLine(y));
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < deep.width(); ++x)
            line[x] =
                qRgba(in[x].red() >> 8, in[x].green() >> 8, in[x].blue() >> 8, in[x].alpha() >> 8);
    }
    return out;
}

} // namespace

// Lets QTest carry a TiffKind in a data column. It has to stand outside the namespace and before
// the first use.
Q_DECLARE_METATYPE(TiffKind)

class TestTiffDecode : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs before each data row, so without a temporary folder every row fails here and not on
    // some file error later.
    void init() { QVERIFY(m_dir.isValid()); }
    void pixelsMatchQt_data();
    void pixelsMatchQt();
    void sixteenBitSamplesKeepTheirHighByte_data();
    void sixteenBitSamplesKeepTheirHighByte();
    void footprintTellsThePicture_data();
    void footprintTellsThePicture();
    void rowsArePublishedAsTheyArrive_data();
    void rowsArePublishedAsTheyArrive();
    void damagedFilesGiveNoPicture_data();
    void damagedFilesGiveNoPicture();

private:
    // Each call counts up and gives a new name, so no row can read the file of another. A test
    // that needs its path twice has to keep it.
    QString path() { return m_dir.filePath(QStringLiteral("p%1.tif").arg(++m_files)); }
    QTemporaryDir m_dir;
    int m_files = 0;
};

// The format column is what our decoder must give, which is not always Qt's: for most 16-bit rows
// Qt's is deeper. Format_Invalid marks files that both readers must refuse.
void TestTiffDecode::pixelsMatchQt_data() {
    QTest::addColumn<TiffKind>("kind");
    QTest::addColumn<QImage::Format>("format");
    const TiffKind rgb;
    // Works on a copy, so the base kinds stay as they are and calls can be nested. For the bool
    // members, the value 1 converts to true.
    auto with = [](TiffKind k, auto member, int value) {
        k.*member = value;
        return k;
    };
    TiffKind rgba = with(rgb, &TiffKind::samples, 4);
    TiffKind grey = with(rgb, &TiffKind::samples, 1);
    grey.photometric = PHOTOMETRIC_MINISBLACK;
    TiffKind palette = grey;
    palette.photometric = PHOTOMETRIC_PALETTE;
    TiffKind rgb16 = with(rgb, &TiffKind::bits, 16);
    TiffKind rgba16 = with(rgba, &TiffKind::bits, 16);

    QTest::newRow("8-bit RGB") << rgb << QImage::Format_RGB32;
    // 23 rows at 5 a strip leave a last strip of only 3.
    QTest::newRow("8-bit RGB, LZW, 5 rows a strip")
        << with(with(rgb, &TiffKind::compression, COMPRESSION_LZW), &TiffKind::rowsPerStrip, 5)
        << QImage::Format_RGB32;
    QTest::newRow("8-bit RGB, separate planes")
        << with(rgb, &TiffKind::planar, PLANARCONFIG_SEPARATE) << QImage::Format_RGB32;
    QTest::newRow("8-bit RGB, deflate, colour profile")
        << with(with(rgb, &TiffKind::compression, COMPRESSION_ADOBE_DEFLATE), &TiffKind::profile,
                1)
        << QImage::Format_RGB32;
    QTest::newRow("RGBA, associated alpha")
        << with(rgba, &TiffKind::extra, EXTRASAMPLE_ASSOCALPHA)
        << QImage::Format_ARGB32_Premultiplied;
    QTest::newRow("RGBA, unassociated alpha")
        << with(rgba, &TiffKind::extra, EXTRASAMPLE_UNASSALPHA)
        << QImage::Format_ARGB32_Premultiplied;
    // An extra sample of unspecified meaning gives plain ARGB32, where both declared alphas at 8
    // bits give the premultiplied form.
    QTest::newRow("RGBA, unspecified extra sample")
        << with(rgba, &TiffKind::extra, EXTRASAMPLE_UNSPECIFIED) << QImage::Format_ARGB32;
    QTest::newRow("CMYK") << with(rgba, &TiffKind::photometric, PHOTOMETRIC_SEPARATED)
                          << QImage::Format_ARGB32;
    QTest::newRow("8-bit grey") << grey << QImage::Format_Grayscale8;
    // Expected with a colour table, unlike ordinary grey. The test compares the tables as well as
    // the pixels.
    QTest::newRow("8-bit grey, zero is white")
        << with(grey, &TiffKind::photometric, PHOTOMETRIC_MINISWHITE) << QImage::Format_Indexed8;
    QTest::newRow("2-bit grey") << with(grey, &TiffKind::bits, 2) << QImage::Format_RGB32;
    QTest::newRow("16-bit grey") << with(grey, &TiffKind::bits, 16) << QImage::Format_Grayscale8;
    QTest::newRow("16-bit grey, big-endian")
        << with(with(grey, &TiffKind::bits, 16), &TiffKind::bigEndian, 1)
        << QImage::Format_Grayscale8;
    QTest::newRow("1-bit") << with(grey, &TiffKind::bits, 1) << QImage::Format_Mono;
    QTest::newRow("1-bit, zero is white")
        << with(with(grey, &TiffKind::bits, 1), &TiffKind::photometric, PHOTOMETRIC_MINISWHITE)
        << QImage::Format_Mono;
    QTest::newRow("8-bit palette") << palette << QImage::Format_Indexed8;
    QTest::newRow("4-bit palette") << with(palette, &TiffKind::bits, 4) << QImage::Format_RGB32;
    QTest::newRow("16-bit RGB") << rgb16 << QImage::Format_RGB32;
    QTest::newRow("16-bit RGB, big-endian, LZW")
        << with(with(rgb16, &TiffKind::bigEndian, 1), &TiffKind::compression, COMPRESSION_LZW)
        << QImage::Format_RGB32;
    // At 16 bits unassociated alpha is not premultiplied, unlike the 8-bit row above.
    QTest::newRow("16-bit RGBA, unassociated alpha")
        << with(rgba16, &TiffKind::extra, EXTRASAMPLE_UNASSALPHA) << QImage::Format_ARGB32;
    QTest::newRow("16-bit RGBA, associated alpha")
        << with(rgba16, &TiffKind::extra, EXTRASAMPLE_ASSOCALPHA)
        << QImage::Format_ARGB32_Premultiplied;
    QTest::newRow("two pages: the first") << with(rgb, &TiffKind::twoPages, 1)
                                          << QImage::Format_RGB32;
    // The expected format has no alpha channel, although the file declares one.
    QTest::newRow("8-bit grey and alpha")
        << with(with(grey, &TiffKind::samples, 2), &TiffKind::extra, EXTRASAMPLE_UNASSALPHA)
        << QImage::Format_RGB32;
    // In tiles, a row of them at a time: each layout as in strips. Through
    // libtiff's RGBA interface, tiles of fewer than 1024 bytes fail unmapped
    // in libtiff 4.5.0, for Qt's reader as for ours: these rows use larger.
    auto tiled = [&](TiffKind k, int tile = 16) {
        // The default suits layouts whose 16-pixel tiles reach 1024 bytes or that do not go
        // through the RGBA interface. 8-bit RGB would have 16 * 16 * 3 = 768 and is given 32, for
        // 3072.
        return with(with(k, &TiffKind::tiled, 1), &TiffKind::tile, tile);
    };
    QTest::newRow("tiled 8-bit RGB") << tiled(rgb, 32) << QImage::Format_RGB32;
    QTest::newRow("tiled 8-bit RGB, LZW, colour profile")
        << with(tiled(with(rgb, &TiffKind::compression, COMPRESSION_LZW), 32), &TiffKind::profile,
                1)
        << QImage::Format_RGB32;
    // In separate planes a tile holds one sample a pixel, so 32 * 32 gives exactly 1024 bytes.
    QTest::newRow("tiled 8-bit RGB, separate planes")
        << tiled(with(rgb, &TiffKind::planar, PLANARCONFIG_SEPARATE), 32) << QImage::Format_RGB32;
    QTest::newRow("tiled RGBA, associated alpha")
        << tiled(with(rgba, &TiffKind::extra, EXTRASAMPLE_ASSOCALPHA))
        << QImage::Format_ARGB32_Premultiplied;
    QTest::newRow("tiled CMYK") << tiled(with(rgba, &TiffKind::photometric, PHOTOMETRIC_SEPARATED))
                                << QImage::Format_ARGB32;
    QTest::newRow("tiled grey") << tiled(grey) << QImage::Format_Grayscale8;
    QTest::newRow("tiled grey, big-endian, deflate")
        << tiled(with(with(grey, &TiffKind::bigEndian, 1), &TiffKind::compression,
                      COMPRESSION_ADOBE_DEFLATE))
        << QImage::Format_Grayscale8;
    QTest::newRow("tiled 8-bit grey, zero is white")
        << tiled(with(grey, &TiffKind::photometric, PHOTOMETRIC_MINISWHITE))
        << QImage::Format_Indexed8;
    QTest::newRow("tiled 16-bit grey")
        << tiled(with(grey, &TiffKind::bits, 16)) << QImage::Format_Grayscale8;
    // At 2 bits a pixel it takes 64 * 64 to reach 1024 bytes.
    QTest::newRow("tiled 2-bit grey") << tiled(with(grey, &TiffKind::bits, 2), 64)
                                      << QImage::Format_RGB32;
    QTest::newRow("tiled 1-bit") << tiled(with(grey, &TiffKind::bits, 1)) << QImage::Format_Mono;
    QTest::newRow("tiled 1-bit, zero is white")
        << tiled(with(with(grey, &TiffKind::bits, 1), &TiffKind::photometric,
                      PHOTOMETRIC_MINISWHITE))
        << QImage::Format_Mono;
    QTest::newRow("tiled 8-bit palette") << tiled(palette) << QImage::Format_Indexed8;
    QTest::newRow("tiled 16-bit RGB") << tiled(rgb16) << QImage::Format_RGB32;
    QTest::newRow("tiled 16-bit RGB, big-endian")
        << tiled(with(rgb16, &TiffKind::bigEndian, 1)) << QImage::Format_RGB32;
    QTest::newRow("tiled 16-bit RGBA, unassociated alpha")
        << tiled(with(rgba16, &TiffKind::extra, EXTRASAMPLE_UNASSALPHA)) << QImage::Format_ARGB32;
    QTest::newRow("tiled 16-bit RGBA, associated alpha")
        << tiled(with(rgba16, &TiffKind::extra, EXTRASAMPLE_ASSOCALPHA))
        << QImage::Format_ARGB32_Premultiplied;
    QTest::newRow("tiled, two pages: the first") << tiled(with(rgb, &TiffKind::twoPages, 1), 32)
                                                 << QImage::Format_RGB32;
    // What Qt's reader refuses gives no picture either (Format_Invalid): tiles
    // larger than the picture, and the small RGBA-interface tiles above.
    QTest::newRow("tiled RGB, tiles larger than the picture")
        << tiled(rgb, 64) << QImage::Format_Invalid;
    // The same layout as the first tiled row, with only the tile size changed from 32 to 16.
    QTest::newRow("tiled 8-bit RGB, 768-byte tiles") << tiled(rgb) << QImage::Format_Invalid;
    // Top-left is ours; the others turn as Qt's reader turns them (and keep
    // its 16 bits).
    for (int o = ORIENTATION_TOPLEFT; o <= ORIENTATION_LEFTBOT; ++o) {
        QTest::addRow("RGB, orientation %d", o)
            << with(rgb, &TiffKind::orientation, o) << QImage::Format_RGB32;
        QTest::addRow("16-bit grey, orientation %d", o)
            << with(with(grey, &TiffKind::bits, 16), &TiffKind::orientation, o)
            << (o == ORIENTATION_TOPLEFT ? QImage::Format_Grayscale8 : QImage::Format_Grayscale16);
    }
}

void TestTiffDecode::pixelsMatchQt() {
    QFETCH(TiffKind, kind);
    QFETCH(QImage::Format, format);
    // Odd sizes: rows end inside a byte at low depths; not square, so a
    // turn shows.
    const QString file = path();
    // At 1 bit a row of 37 pixels fills four bytes and five bits of the fifth.
    QVERIFY(writeTiff(file, kind, 37, 23));
    const QImage qt = readWithQt(file);
    const QImage ours = NViewLibLoad(file);
    // Both readers must refuse. If Qt's began to accept such a file, this row would fail and show
    // that the expectation is out of date.
    if (format == QImage::Format_Invalid) {
        QVERIFY(qt.isNull());
        QVERIFY(ours.isNull());
        return;
    }
    QVERIFY(!qt.isNull());
    QCOMPARE(ours.format(), format);
    QCOMPARE(ours.size(), qt.size());
    // Where Qt keeps 16 bits a sample, ours are their high bytes.
    const bool narrowed = format != qt.format();
    // Any other difference in format is a real mismatch, and highBytes would misread such a
    // picture as one of 64-bit pixels.
    QVERIFY(!narrowed || qt.depth() == 64 || qt.format() == QImage::Format_Grayscale16);
    QCOMPARE(ours, narrowed ? highBytes(qt, format) : qt);
    // Checked apart from the pixels, because two indexed pictures can show the same colours
    // through different tables.
    QCOMPARE(ours.colorTable(), qt.colorTable());
    // 300 and 150 per inch in the file, so the horizontal figure must come out about twice the
    // vertical.
    QCOMPARE(ours.dotsPerMeterX(), qt.dotsPerMeterX());
    QCOMPARE(ours.dotsPerMeterY(), qt.dotsPerMeterY());
    QCOMPARE(ours.colorSpace(), qt.colorSpace());
}

// Pins the conversion to values worked out in the test itself. Noise compared with Qt's picture
// could not show an error that both readers share.
void TestTiffDecode::sixteenBitSamplesKeepTheirHighByte_data() {
    QTest::addColumn<TiffKind>("kind");
    QTest::addColumn<QImage::Format>("format");
    TiffKind rgb;
    rgb.bits = 16;
    rgb.known = true;
    TiffKind rgba = rgb;
    rgba.samples = 4;
    rgba.extra = EXTRASAMPLE_UNASSALPHA;
    TiffKind grey = rgb;
    grey.samples = 1;
    grey.photometric = PHOTOMETRIC_MINISBLACK;
    QTest::newRow("RGB") << rgb << QImage::Format_RGB32;
    QTest::newRow("RGBA") << rgba << QImage::Format_ARGB32;
    TiffKind associated = rgba;
    associated.extra = EXTRASAMPLE_ASSOCALPHA;
    QTest::newRow("RGBA, associated alpha") << associated << QImage::Format_ARGB32_Premultiplied;
    QTest::newRow("grey") << grey << QImage::Format_Grayscale8;
    // Assigning a base kind again undoes all earlier changes, so only the lines that follow set
    // this row apart.
    TiffKind other = grey;
    other.bigEndian = true;
    other.compression = COMPRESSION_LZW;
    QTest::newRow("grey, big-endian, LZW") << other << QImage::Format_Grayscale8;
    other = rgb;
    // 23 rows make five strips of 4 and a last one of 3.
    other.rowsPerStrip = 4;
    other.compression = COMPRESSION_ADOBE_DEFLATE;
    QTest::newRow("RGB, deflate, 4 rows a strip") << other << QImage::Format_RGB32;
    other = rgba;
    // With 16-pixel tiles the picture needs 3 across and 2 down. Only 5 columns of the last tile
    // across and 7 rows of the lower tiles belong to it.
    other.tiled = true;
    QTest::newRow("RGBA, tiled") << other << QImage::Format_ARGB32;
    other = rgb;
    other.tiled = true;
    other.bigEndian = true;
    QTest::newRow("RGB, tiled, big-endian") << other << QImage::Format_RGB32;
}

void TestTiffDecode::sixteenBitSamplesKeepTheirHighByte() {
    QFETCH(TiffKind, kind);
    QFETCH(QImage::Format, format);
    const int w = 37, h = 23;
    const QString file = path();
    QVERIFY(writeTiff(file, kind, w, h));
    // The fixture holds what it should: Qt's reader keeps all 16 bits.
    const QImage qt = readWithQt(file);
    // Pixel 7 of row 5: grey must hold 0xFF00, and the green of the colour kinds 0x80FF. Byte
    // order mixed up while writing would be caught here rather than blamed on the decoder.
    QCOMPARE(kind.samples == 1 ? reinterpret_cast<const quint16*>(qt.constScanLine(5))[7]
                               : reinterpret_cast<const QRgba64*>(qt.constScanLine(5))[7].green(),
             knownSample(7, 5, kind.samples == 1 ? 0 : 1));
    RowRecorder rows;
    const QImage ours = NViewLibLoad(file, 0, &rows);
    QCOMPARE(ours.format(), format);
    QCOMPARE(ours.size(), QSize(w, h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The expected byte is a plain shift, without rounding.
            auto s = [&](int c) { return knownSample(x, y, c) >> 8; };
            const quint32 got = kind.samples == 1
                                    ? ours.constScanLine(y)[x]
                                    : reinterpret_cast<const QRgb*>(ours.constScanLine(y))[x];
            // Whole 32-bit pixels are compared, so for RGB the unused top byte must be 0xFF too.
            // At (0, 0) the samples 0xABCD, 0x00FF and 0xFF00 make 0xFFAB00FF.
            const quint32 expected = kind.samples == 1   ? quint32(s(0))
                                     : kind.samples == 3 ? qRgb(s(0), s(1), s(2))
                                                         : qRgba(s(0), s(1), s(2), s(3));
            QVERIFY2(got == expected, qPrintable(QStringLiteral("(%1, %2): %3, not %4")
                                                     .arg(x)
                                                     .arg(y)
                                                     .arg(got, 0, 16)
                                                     .arg(expected, 0, 16)));
        }
    // Published as they came, in the same 8-bit form.
    const QString problems = rows.problemsAgainst(ours, h);
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
}

void TestTiffDecode::footprintTellsThePicture_data() {
    QTest::addColumn<TiffKind>("kind");
    TiffKind rgb;
    TiffKind rgb16 = rgb;
    rgb16.bits = 16;
    // The comma expression changes rgb itself before passing it on, so the CMYK kind copied from
    // it further down is LZW as well. rgb16 was copied earlier and stays uncompressed.
    QTest::newRow("8-bit RGB, LZW") << (rgb.compression = COMPRESSION_LZW, rgb);
    QTest::newRow("16-bit RGB") << rgb16;
    TiffKind rgba16 = rgb16;
    rgba16.samples = 4;
    rgba16.extra = EXTRASAMPLE_ASSOCALPHA;
    rgba16.tiled = true;
    QTest::newRow("16-bit RGBA, associated alpha, tiled") << rgba16;
    TiffKind grey = rgb16;
    grey.samples = 1;
    grey.photometric = PHOTOMETRIC_MINISBLACK;
    QTest::newRow("16-bit grey") << grey;
    TiffKind cmyk = rgb;
    cmyk.samples = 4;
    cmyk.photometric = PHOTOMETRIC_SEPARATED;
    QTest::newRow("CMYK") << cmyk;
    // Copied before the last row sets grey's orientation, so the palette picture is not turned.
    TiffKind palette = grey;
    palette.bits = 8;
    palette.photometric = PHOTOMETRIC_PALETTE;
    QTest::newRow("8-bit palette") << palette;
    // Left to Qt's reader, which keeps 16 bits and turns the picture.
    QTest::newRow("16-bit grey, orientation 6") << (grey.orientation = ORIENTATION_RIGHTTOP, grey);
}

// What the memory budget is charged before a decode starts names the
// picture the decoder then gives.
void TestTiffDecode::footprintTellsThePicture() {
    QFETCH(TiffKind, kind);
    const QString file = path();
    QVERIFY(writeTiff(file, kind, 37, 23));
    // Asked before the picture is decoded, as a caller that reserves memory would do.
    const DecodeFootprint footprint = pictureDecodeFootprint(file);
    const QImage decoded = NViewLibLoad(file);
    // Without this, a decode that failed could agree with an empty footprint and pass.
    QVERIFY(!decoded.isNull());
    // For orientation 6 the size must already be the turned one, 23 x 37 rather than 37 x 23.
    QCOMPARE(footprint.size, decoded.size());
    QCOMPARE(footprint.format, decoded.format());
}

// Several rows set members inside the comma expression, and those settings stay for later rows
// that use the same variable: rgb16 is 16-bit in both of its rows, first in strips and then in
// tiles.
void TestTiffDecode::rowsArePublishedAsTheyArrive_data() {
    QTest::addColumn<TiffKind>("kind");
    TiffKind rgb;
    QTest::newRow("8-bit RGB, one row a strip") << (rgb.rowsPerStrip = 1, rgb);
    QTest::newRow("8-bit RGB, 7 rows a strip") << (rgb.rowsPerStrip = 7, rgb);
    TiffKind lzw;
    lzw.compression = COMPRESSION_LZW;
    lzw.rowsPerStrip = 8;
    QTest::newRow("8-bit RGBA, LZW, 8 rows a strip") << (lzw.samples = 4, lzw.extra = EXTRASAMPLE_UNASSALPHA, lzw);
    TiffKind grey;
    grey.photometric = PHOTOMETRIC_MINISBLACK;
    grey.samples = 1;
    QTest::newRow("8-bit grey") << grey;
    TiffKind rgb16;
    QTest::newRow("16-bit RGB") << (rgb16.bits = 16, rgb16);
    // A row of tiles at a time.
    TiffKind tiled;
    tiled.tiled = true;
    tiled.tile = 32;
    QTest::newRow("8-bit RGB, 32-pixel tiles") << tiled;
    QTest::newRow("8-bit RGBA, LZW, 16-pixel tiles")
        << (tiled.compression = COMPRESSION_LZW, tiled.tile = 16, tiled.samples = 4,
            tiled.extra = EXTRASAMPLE_UNASSALPHA, tiled);
    // Taken from grey, so it has the default 16-pixel tiles and not the 32 set on tiled.
    TiffKind tiledGrey = grey;
    tiledGrey.tiled = true;
    QTest::newRow("8-bit grey, 16-pixel tiles") << tiledGrey;
    QTest::newRow("16-bit RGB, 16-pixel tiles") << (rgb16.tiled = true, rgb16);
}

void TestTiffDecode::rowsArePublishedAsTheyArrive() {
    QFETCH(TiffKind, kind);
    // Tall enough for many steps: 43 strips of 7 rows, 10 rows of 32-pixel tiles or 19 of 16-pixel
    // ones, the last of each only partly filled. The limit passed on below is h / 10 = 30 rows,
    // raised to 32 for the larger tiles.
    const int h = 300;
    const QString file = path();
    QVERIFY(writeTiff(file, kind, 64, h));
    RowRecorder rows;
    const QImage whole = NViewLibLoad(file, 0, &rows);
    QVERIFY(!whole.isNull());
    // Nothing is final before the first strip or row of tiles is.
    const QString problems =
        rows.problemsAgainst(whole, std::max(h / 10, kind.tiled ? kind.tile : 0));
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
    const QImage qt = readWithQt(file);
    // The published rows were only checked against our own final picture. This ties that picture
    // to Qt's.
    QCOMPARE(whole, whole.format() == qt.format() ? qt : highBytes(qt, whole.format()));
}

void TestTiffDecode::damagedFilesGiveNoPicture_data() {
    QTest::addColumn<QByteArray>("data");
    for (const bool grey : {false, true}) {
        // At 120 x 90 the RGB file has 862 + 32400 = 33262 bytes and the grey one 11662.
        const QByteArray tiff = directoryFirstTiff(120, 90, grey);
        const char* name = grey ? "grey" : "RGB";
        // For RGB, 0.02 keeps 665 bytes and cuts into the list of strip lengths. Half the file
        // keeps 43 whole rows, and 0.95 keeps 85 of the 90, so even a nearly complete picture must
        // be refused.
        for (const double cut : {0.02, 0.5, 0.95})
            QTest::addRow("%s cut at %.2f", name, cut) << tiff.left(qsizetype(tiff.size() * cut));
    }
    // Claims far more pixels than the cap allows, in a tiny file.
    QByteArray huge = directoryFirstTiff(4, 4, false);
    // An entry's value starts 8 bytes into it, after tag, type and count, and the entries start
    // after the 8-byte header and 2-byte count. Setting its two low bytes turns the width from 4
    // into 65535; the height is the next entry, 12 bytes on.
    huge[8 + 2 + 8] = char(0xff);
    huge[8 + 2 + 9] = char(0xff);
    huge[8 + 2 + 12 + 8] = char(0xff);
    huge[8 + 2 + 12 + 9] = char(0xff);
    QTest::newRow("claims 65535 x 65535") << huge;
}

void TestTiffDecode::damagedFilesGiveNoPicture() {
    QFETCH(QByteArray, data);
    const QString file = path();
    QVERIFY(writeFile(file, data));
    // With a recorder attached, rows may be handed out before the damage is met. The final result
    // must be null even then.
    RowRecorder rows;
    QVERIFY(NViewLibLoad(file, 0, &rows).isNull());
    // The same bytes from memory, since both ways of loading must refuse them.
    QVERIFY(decodePictureData(data).isNull());
    // The whole file, unharmed, is a picture: the cut is what fails it.
    if (QTest::currentDataTag() != QByteArray("claims 65535 x 65535"))
        QVERIFY(!decodePictureData(directoryFirstTiff(120, 90, false)).isNull());
}

QTEST_MAIN(TestTiffDecode)
#include "test_tiffdecode.moc"
