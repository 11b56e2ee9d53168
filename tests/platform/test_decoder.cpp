/*
 * Builds pictures in code, encodes them with Qt's writers or byte by byte, and checks what
 * NViewLibLoad and decodePictureData make of the result. The free helpers produce the pixels and
 * the hand-made BMP, GIF and EXIF layouts; a _data slot puts them in a table, and the slot of the
 * same name runs once for each row. Expected pixels come from the source picture, or from Qt's own
 * reader when the format is JPEG. The tests share one temporary folder, in which writing a name
 * again replaces the earlier file, so an input is written just before it is loaded.
 */
#include "platform/decoder.h"
#include "platform/jpegdecode.h"
#include "platform/picturebuffer.h"
#include "support/rowrecorder.h"
#include "support/testsupport.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QtEndian>

#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// Varied pixels with an odd width, so padding and channel order both show.
QImage reference(int w = 37, int h = 23, QImage::Format format = QImage::Format_RGB32) {
    QImage image(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgba(x * 255 / w, y * 255 / h, (x * 7 + y * 13) & 0xff, 255));
    // Pure red in the first corner and pure blue in the last make exchanged channels or flipped
    // rows show as a large difference, where the gradient alone might differ by little.
    image.setPixel(0, 0, qRgb(255, 0, 0));
    image.setPixel(w - 1, h - 1, qRgb(0, 0, 255));
    return image.convertToFormat(format);
}

// Four quadrant colours: any rotation or mirror moves them apart.
QImage quadrants(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y,
                           x < w / 2 ? (y < h / 2 ? qRgb(255, 0, 0) : qRgb(0, 255, 0))
                                     : (y < h / 2 ? qRgb(0, 0, 255) : qRgb(255, 255, 0)));
    return image;
}

// Returns an empty array when the writer fails, for example because the image plugin for the
// format is not installed; formats() checks for that before it loads anything. A negative quality
// leaves the writer's own default in place.
QByteArray encode(const QImage& image, const char* format, int quality = -1,
                  bool progressive = false) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (quality >= 0)
        writer.setQuality(quality);
    writer.setProgressiveScanWrite(progressive);
    return writer.write(image) ? bytes : QByteArray();
}

// Low byte first, as BMP, GIF and little-endian TIFF store numbers: 0x0112 becomes 12 01.
void put16(QByteArray& b, quint16 v) {
    b.append(char(v & 0xff)).append(char(v >> 8));
}
void put32(QByteArray& b, quint32 v) {
    put16(b, quint16(v & 0xffff)), put16(b, quint16(v >> 16));
}

// Gives the 14 bytes in front of the info header. Callers work out both sizes first, since nothing
// is patched in later; the pixel offset counts from the start of the file.
QByteArray bmpFileHeader(quint32 fileSize, quint32 pixelOffset) {
    QByteArray b("BM");
    put32(b, fileSize);
    put32(b, 0);
    put32(b, pixelOffset);
    return b;
}

// An indexed picture whose palette has the given number of entries.
QImage indexed(int w, int h, int colours) {
    QImage image(w, h, QImage::Format_Indexed8);
    QList<QRgb> table;
    for (int i = 0; i < colours; ++i)
        table << qRgb(i * 255 / colours, 255 - i * 255 / colours, (i * 37) & 0xff);
    // The table has to be set before the pixels, because setPixel on an indexed image rejects an
    // index the table does not hold.
    image.setColorTable(table);
    // Dividing x by 3 gives runs of three equal pixels, which the run-length encoder can join, and
    // adding y shifts the pattern from row to row. At x = 30, y = 6 the sum is 16, which wraps to
    // index 0 in a table of 16 colours.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, (x / 3 + y) % colours);
    return image;
}

// BMP with run-length encoded rows (RLE8 or RLE4), bottom-up.
QByteArray bmpRle(const QImage& image, int bits) {
    // Writes encoded runs alone, never literal stretches, so one loop serves both depths. The
    // image must be indexed with every index below 1 << bits, or a 4-bit index would spill into
    // its neighbour.
    const int colours = 1 << bits;
    QByteArray data;
    for (int y = image.height() - 1; y >= 0; --y) {
        int x = 0;
        while (x < image.width()) {
            const int index = image.pixelIndex(x, y);
            int run = 1;
            while (x + run < image.width() && run < 255 && image.pixelIndex(x + run, y) == index)
                ++run;
            data.append(char(run));
            // In RLE4 the second byte holds two pixels that alternate along the run, so the index
            // fills both halves: index 5 becomes 0x55. The run length still counts pixels, not
            // bytes, and stops at 255 to fit in its own byte.
            data.append(char(bits == 8 ? index : (index << 4 | index)));
            x += run;
        }
        // Zero followed by zero ends a row, the last one included; the zero and one after the loop
        // end the bitmap.
        data.append('\0').append('\0');
    }
    data.append('\0').append('\1');
    QByteArray info;
    put32(info, 40);
    put32(info, quint32(image.width()));
    put32(info, quint32(image.height()));
    put16(info, 1);
    put16(info, quint16(bits));
    put32(info, bits == 8 ? 1 : 2);
    put32(info, quint32(data.size()));
    put32(info, 2835);
    put32(info, 2835);
    put32(info, quint32(colours));
    put32(info, 0);
    for (int i = 0; i < colours; ++i) {
        const QRgb c = image.color(i);
        info.append(char(qBlue(c))).append(char(qGreen(c))).append(char(qRed(c))).append('\0');
    }
    // File header, info header and palette come before the pixels: 14 + 40 + 16 * 4 = 118 for 4
    // bits, 14 + 40 + 256 * 4 = 1078 for 8 bits.
    const quint32 offset = 14 + quint32(info.size());
    return bmpFileHeader(offset + quint32(data.size()), offset) + info + data;
}

// OS/2 bitmap: the 12-byte core header, 24-bit rows, bottom-up.
QByteArray bmpOs2(const QImage& image) {
    QByteArray info;
    put32(info, 12);
    put16(info, quint16(image.width()));
    put16(info, quint16(image.height()));
    put16(info, 1);
    put16(info, 24);
    QByteArray data;
    // Rows are padded to a multiple of four bytes: 37 pixels take 111 bytes and become 112. Each
    // row starts out as zeros, so the padding needs no step of its own.
    const int stride = (image.width() * 3 + 3) & ~3;
    for (int y = image.height() - 1; y >= 0; --y) {
        QByteArray row(stride, '\0');
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            row[x * 3] = char(qBlue(c));
            row[x * 3 + 1] = char(qGreen(c));
            row[x * 3 + 2] = char(qRed(c));
        }
        data += row;
    }
    return bmpFileHeader(26 + quint32(data.size()), 26) + info + data;
}

// GIF with one image per frame; LZW kept at 3-bit codes by clearing before
// every pixel, which any decoder must accept.
QByteArray gif(const QList<QImage>& frames) {
    // The list must not be empty: the first picture sets the screen size and the one colour table
    // that all frames share. Pixel indexes must lie in 0 to 3, as 4 and 5 are taken by the clear
    // and end codes.
    const QImage& first = frames.first();
    QByteArray b("GIF89a");
    put16(b, quint16(first.width()));
    put16(b, quint16(first.height()));
    b.append(char(0xF1)).append('\0').append('\0'); // global table of 4 colours
    for (int i = 0; i < 4; ++i) {
        const QRgb c = first.color(i);
        b.append(char(qRed(c))).append(char(qGreen(c))).append(char(qBlue(c)));
    }
    for (const QImage& frame : frames) {
        b.append(',');
        put16(b, 0);
        put16(b, 0);
        put16(b, quint16(frame.width()));
        put16(b, quint16(frame.height()));
        b.append('\0').append('\2'); // no local table; LZW minimum code size 2
        QByteArray packed;
        quint32 acc = 0;
        int bits = 0;
        auto putCode = [&](int code) {
            // Codes are packed from the low bit up, and a byte leaves as soon as eight bits are
            // there. Clear (4), pixel 3 and clear again give 4 + 3 * 8 + 4 * 64 = 284, so 0x1C
            // goes out and one bit with value 1 waits.
            acc |= quint32(code) << bits;
            bits += 3;
            while (bits >= 8) {
                packed.append(char(acc & 0xff));
                acc >>= 8;
                bits -= 8;
            }
        };
        for (int y = 0; y < frame.height(); ++y)
            for (int x = 0; x < frame.width(); ++x) {
                // The clear code resets the decoder's table, so its code width cannot grow past
                // the 3 bits written here.
                putCode(4);
                putCode(frame.pixelIndex(x, y));
            }
        putCode(5);
        if (bits)
            packed.append(char(acc & 0xff));
        // A length byte can announce at most 255 bytes, so the packed codes are split into blocks;
        // the zero length written after the loop tells the decoder that the frame's data has
        // ended.
        for (qsizetype at = 0; at < packed.size(); at += 255) {
            const QByteArray block = packed.mid(at, 255);
            b.append(char(block.size())).append(block);
        }
        b.append('\0');
    }
    b.append(';');
    return b;
}

// Puts an EXIF block with the given orientation right after the JPEG's SOI.
QByteArray withExif(const QByteArray& jpeg, int orientation, bool bigEndian) {
    // The lengths are given explicitly because the headers contain zero bytes, at which a plain
    // literal would be cut. Both end in the offset 8, which places the tag directory right behind
    // the header.
    QByteArray tiff =
        bigEndian ? QByteArray("MM\0\x2a\0\0\0\x08", 8) : QByteArray("II\x2a\0\x08\0\0\0", 8);
    auto p16 = [&](quint16 v) {
        if (bigEndian)
            tiff.append(char(v >> 8)).append(char(v & 0xff));
        else
            put16(tiff, v);
    };
    auto p32 = [&](quint32 v) {
        if (bigEndian)
            p16(quint16(v >> 16)), p16(quint16(v & 0xffff));
        else
            put32(tiff, v);
    };
    p16(2);
    p16(0x010F); // an unrelated tag first: Make, ASCII
    p16(2);
    p32(4);
    tiff.append("Kv\0\0", 4);
    p16(0x0112);
    p16(3);
    p32(1);
    // A 16-bit value sits in the first two bytes of the 4-byte value field in either byte order,
    // so the filler follows it. Written as one 32-bit number it would land in the wrong half of
    // the big-endian variant.
    p16(quint16(orientation));
    p16(0);
    p32(0);
    const QByteArray body = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment("\xFF\xE1", 2);
    // The segment length is big-endian whatever order the TIFF part uses, and counts its own two
    // bytes but not the marker: 44 bytes of body give 46.
    segment.append(char((body.size() + 2) >> 8)).append(char((body.size() + 2) & 0xff));
    return jpeg.left(2) + segment + body + jpeg.mid(2);
}

quint32 crc32(const QByteArray& data) {
    quint32 crc = 0xffffffffu;
    for (char ch : data) {
        crc ^= uchar(ch);
        // Subtracting the low bit from zero gives a mask of all ones or all zeros, so the
        // polynomial is applied just when a one is shifted out.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A partial write counts as failure too. An existing file is emptied on opening, which lets tests
// reuse a name.
bool save(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// QImage's comparison treats pictures of different formats as unequal, so both sides go through
// one format to compare pixels alone.
QImage asArgb(const QImage& image) {
    return image.convertToFormat(QImage::Format_ARGB32);
}

// Largest difference of any channel between two pictures of one size.
int maxChannelDifference(const QImage& a, const QImage& b) {
    // The loops follow the first picture, so the caller compares sizes beforehand; with an empty
    // picture the result is 0 and would look like a match.
    const QImage x = asArgb(a), y = asArgb(b);
    int worst = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return worst;
}

// The high-water mark of the process, in kilobytes on Linux. It never goes down, so a test has to
// take the difference between two readings.
long peakRssKb() {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Smooth colour, so a progressive file's first scan alone comes near it.
QImage smooth(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb(x * 255 / w, y * 255 / h, (x + y) * 255 / (w + h)));
    return image;
}

// Where the data of a JPEG's first scan starts and the next marker after it.
std::pair<qsizetype, qsizetype> firstScan(const QByteArray& jpeg) {
    const qsizetype sos = jpeg.indexOf("\xFF\xDA");
    if (sos < 0)
        return {-1, -1};
    // The two bytes after the marker give the header length, big-endian and including themselves.
    // A marker at 100 with length 12 puts the data at 100 + 2 + 12 = 114.
    const qsizetype data = sos + 2 + (uchar(jpeg[sos + 2]) << 8 | uchar(jpeg[sos + 3]));
    // Inside scan data FF 00 stands for a plain FF byte and FF D0 to FF D7 are restart markers, so
    // the search passes over both. Without a later marker it stops at the last byte.
    qsizetype end = data;
    while (end + 1 < jpeg.size() &&
           !(uchar(jpeg[end]) == 0xFF && uchar(jpeg[end + 1]) != 0 &&
             (uchar(jpeg[end + 1]) < 0xD0 || uchar(jpeg[end + 1]) > 0xD7)))
        ++end;
    return {data, end};
}

QImage qtDecode(const QByteArray& bytes, const char* format) {
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer, format);
    reader.setAutoTransform(true);
    return reader.read();
}

} // namespace

class TestDecoder : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    // Ends the whole run if the file cannot be written, since a failed check in a helper would
    // return from the helper alone and let the test go on.
    QString write(const QString& name, const QByteArray& bytes) {
        const QString path = m_dir.filePath(name);
        if (!save(path, bytes))
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

private slots:
    void formats_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QImage>("expected");
        QTest::addColumn<int>("tolerance");

        const QImage ref = reference();
        const QImage alpha = [] {
            // Row 3 runs from alpha 0 at x = 0 to 216 at x = 18 over one colour. The comparison
            // reads colours without premultiplying, so the colour under a fully transparent pixel
            // has to survive as well.
            QImage a = reference(19, 11, QImage::Format_ARGB32);
            for (int x = 0; x < a.width(); ++x)
                a.setPixel(x, 3, qRgba(10, 200, 30, x * 12));
            return a;
        }();
        const QImage mono =
            reference(29, 9).convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
        const QImage grey = reference().convertToFormat(QImage::Format_Grayscale8);
        const QImage palette8 = indexed(31, 7, 256);
        const QImage palette4 = indexed(31, 7, 16);

        // Names mislead on purpose: the content decides.
        QTest::newRow("bmp 24-bit")
            << "a.dat" << encode(ref.convertToFormat(QImage::Format_RGB888), "bmp") << ref << 0;
        QTest::newRow("dib") << "b.dib" << encode(ref, "bmp") << ref << 0;
        QTest::newRow("rle8 .rle") << "c.rle" << bmpRle(palette8, 8) << palette8 << 0;
        QTest::newRow("rle4") << "d.bmp" << bmpRle(palette4, 4) << palette4 << 0;
        QTest::newRow("os/2 bitmap") << "e.bmp" << bmpOs2(ref) << ref << 0;
        QTest::newRow("startup logo") << "logo1.sys" << encode(palette8, "bmp") << palette8 << 0;
        QTest::newRow("png with alpha") << "f.jpg" << encode(alpha, "png") << alpha << 0;
        QTest::newRow("png named bmp") << "g.bmp" << encode(ref, "png") << ref << 0;
        QTest::newRow("tiff") << "h.dat" << encode(ref, "tiff") << ref << 0;
        QTest::newRow("webp lossless") << "i.dat" << encode(ref, "webp", 100) << ref << 0;
        QTest::newRow("ico") << "j.dat" << encode(reference(32, 32), "ico") << reference(32, 32)
                             << 0;
        QTest::newRow("pbm") << "k.dat" << encode(mono, "pbm") << mono << 0;
        QTest::newRow("pgm") << "l.dat" << encode(grey, "pgm") << grey << 0;
        QTest::newRow("ppm") << "m.dat" << encode(ref, "ppm") << ref << 0;
        QTest::newRow("xpm") << "n.dat" << encode(palette4, "xpm") << palette4 << 0;
        QTest::newRow("xbm") << "o.dat" << encode(mono, "xbm") << mono << 0;

        QImage gifFrame = indexed(13, 5, 4);
        QImage second = gifFrame;
        // The second frame is a single colour, so a loader that returned the last frame or a mix
        // would fail the comparison.
        second.fill(3);
        QTest::newRow("gif first frame") << "p.dat" << gif({gifFrame, second}) << gifFrame << 0;

        // JPEG is lossy: compare with Qt's own decode of the same bytes.
        for (const char* name : {"q.jpg", "r.jpeg", "s.jif", "t.dat"}) {
            const QByteArray jpeg = encode(ref, "jpeg", 90);
            QTest::newRow(qPrintable(QStringLiteral("jpeg %1").arg(name)))
                << name << jpeg << qtDecode(jpeg, "jpeg") << 0;
        }
        // Stray bytes before a marker draw a libjpeg warning, yet the picture is whole.
        QByteArray stray = encode(ref, "jpeg", 90);
        // The zeros go in front of the scan's marker, between two segments, so no segment length
        // and no coded data changes.
        stray.insert(stray.indexOf(QByteArray("\xFF\xDA", 2)), QByteArray(2, '\0'));
        QTest::newRow("jpeg with stray bytes") << "x.jpg" << stray << qtDecode(stray, "jpeg") << 0;
        const QByteArray greyJpeg = encode(grey, "jpeg", 95);
        QTest::newRow("greyscale jpeg") << "u.dat" << greyJpeg << qtDecode(greyJpeg, "jpeg") << 0;
        const QByteArray progressive = encode(reference(300, 200), "jpeg", 85, true);
        // Proves that the writer took the progressive setting; if it were ignored, the row would
        // quietly repeat the baseline case.
        QVERIFY(progressive.contains(QByteArray("\xFF\xC2", 2))); // progressive frame
        QTest::newRow("progressive jpeg")
            << "w.jpg" << progressive << qtDecode(progressive, "jpeg") << 0;

        QImage svgExpected(40, 20, QImage::Format_ARGB32);
        svgExpected.fill(qRgb(0, 128, 0));
        QTest::newRow("svg")
            << "v.dat"
            << QByteArray("<svg xmlns='http://www.w3.org/2000/svg' width='40' height='20'>"
                          "<rect width='40' height='20' fill='#008000'/></svg>")
            << svgExpected << 0;
    }

    void formats() {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QImage, expected);
        QFETCH(int, tolerance);
        QVERIFY(!bytes.isEmpty());
        QVERIFY(!expected.isNull());
        const QImage image = NViewLibLoad(write(name, bytes), 0);
        // The size comes first because maxChannelDifference walks over the loaded image: a null
        // one would give 0 and pass.
        QCOMPARE(image.size(), expected.size());
        QVERIFY2(
            maxChannelDifference(image, expected) <= tolerance,
            qPrintable(QStringLiteral("differs by %1").arg(maxChannelDifference(image, expected))));
        // The in-memory entry agrees with the file entry.
        QCOMPARE(asArgb(decodePictureData(bytes)), asArgb(image));
    }

    void exifOrientation_data() {
        QTest::addColumn<int>("orientation");
        QTest::addColumn<bool>("bigEndian");
        QTest::addColumn<QSize>("size");
        // Tall enough that a turned picture is put together from several strips.
        for (int o = 1; o <= 8; ++o) {
            QTest::addRow("%d motorola", o) << o << true << QSize(300, 260);
            QTest::addRow("%d intel", o) << o << false << QSize(300, 260);
        }
        // Large pictures are decoded into memory of their own mapping.
        QTest::addRow("1 large") << 1 << false << QSize(2400, 1500);
        QTest::addRow("6 large") << 6 << false << QSize(2400, 1500);
    }

    void exifOrientation() {
        QFETCH(int, orientation);
        QFETCH(bool, bigEndian);
        QFETCH(QSize, size);
        const QByteArray jpeg = withExif(encode(quadrants(size.width(), size.height()), "jpeg", 95),
                                         orientation, bigEndian);
        // Checks the tag reader by itself first, so a wrong number is told apart from a wrong turn
        // of the pixels.
        QCOMPARE(jpegExifOrientation(reinterpret_cast<const uchar*>(jpeg.constData()), jpeg.size()),
                 orientation);
        const QImage image = NViewLibLoad(write(QStringLiteral("exif.jpg"), jpeg), 0);
        // Orientations 5 to 8 exchange the sides: 300 x 260 comes out as 260 x 300.
        QCOMPARE(image.size(), orientation >= 5 ? size.transposed() : size);
        // Qt's reader applies EXIF on its own: the two must agree exactly.
        QCOMPARE(asArgb(image), asArgb(qtDecode(jpeg, "jpeg")));
    }

    void jpegReducedForTheDisplay_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("orientation");
        QTest::addColumn<bool>("progressive");
        QTest::addColumn<QSize>("need");
        QTest::addColumn<QSize>("decoded");
        QTest::newRow("no need: real size")
            << QSize(1600, 1200) << 1 << false << QSize() << QSize(1600, 1200);
        // The sizes expected are the smallest of whole, half, quarter and eighth that still cover
        // the need on both sides. 1600 / 4 = 400 is enough for 400 but not for 401, which moves up
        // to 800 x 600.
        QTest::newRow("a quarter covers it")
            << QSize(1600, 1200) << 1 << false << QSize(400, 300) << QSize(400, 300);
        QTest::newRow("one pixel more: a half")
            << QSize(1600, 1200) << 1 << false << QSize(401, 300) << QSize(800, 600);
        // 1601 / 8 = 200.125 and 1201 / 8 = 150.125, so rounding up gives 201 x 151.
        QTest::newRow("tiny need: an eighth, rounded up")
            << QSize(1601, 1201) << 1 << false << QSize(20, 20) << QSize(201, 151);
        QTest::newRow("need as large as the picture")
            << QSize(1600, 1200) << 1 << false << QSize(1600, 1200) << QSize(1600, 1200);
        // Upright the picture is 1200 x 1600, and its quarter is 300 x 400. Held against the
        // stored sides instead, the same need would call for a half, since 1200 / 4 = 300 falls
        // short of 400.
        QTest::newRow("turned: need is upright")
            << QSize(1600, 1200) << 6 << false << QSize(300, 400) << QSize(300, 400);
        QTest::newRow("turned, need too wide for a quarter")
            << QSize(1600, 1200) << 8 << false << QSize(301, 400) << QSize(600, 800);
        QTest::newRow("upside down") << QSize(1600, 1200) << 3 << false << QSize(700, 500)
                                     << QSize(800, 600);
        QTest::newRow("progressive")
            << QSize(1600, 1200) << 1 << true << QSize(400, 300) << QSize(400, 300);
    }

    // A JPEG shown smaller than half its size is reduced while it decodes;
    // its header still tells the real size, and the reduced pixels are the
    // picture's, upright.
    void jpegReducedForTheDisplay() {
        QFETCH(QSize, size);
        QFETCH(int, orientation);
        QFETCH(bool, progressive);
        QFETCH(QSize, need);
        QFETCH(QSize, decoded);
        const QByteArray jpeg = withExif(
            encode(quadrants(size.width(), size.height()), "jpeg", 95, progressive), orientation,
            false);
        const QString path = write(QStringLiteral("reduced.jpg"), jpeg);
        const QImage image = NViewLibLoad(path, 0, nullptr, need);
        QCOMPARE(image.size(), decoded);
        const QSize upright = orientation >= 5 ? size.transposed() : size;
        QCOMPARE(pictureHeaderSize(path), upright);
        const QImage expected = qtDecode(jpeg, "jpeg").scaled(decoded, Qt::IgnoreAspectRatio,
                                                              Qt::SmoothTransformation);
        // Away from the quadrants' borders, where the two filters differ.
        for (const QPointF at : {QPointF(0.25, 0.25), QPointF(0.75, 0.25), QPointF(0.25, 0.75),
                                 QPointF(0.75, 0.75)}) {
            // The four points are the centres of the quadrants: for 400 x 300 the first is (100,
            // 75). The allowance of 8 leaves room for the different ways of reducing.
            const QPoint p(int(at.x() * decoded.width()), int(at.y() * decoded.height()));
            const QColor got = image.pixelColor(p), want = expected.pixelColor(p);
            QVERIFY2(qAbs(got.red() - want.red()) <= 8 && qAbs(got.green() - want.green()) <= 8 &&
                         qAbs(got.blue() - want.blue()) <= 8,
                     qPrintable(QStringLiteral("at %1,%2").arg(p.x()).arg(p.y())));
        }
    }

    void pictureBuffers_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("format");
        QTest::newRow("small") << QSize(100, 80) << int(QImage::Format_RGB32);
        QTest::newRow("large") << QSize(3000, 2000) << int(QImage::Format_RGB32);
        QTest::newRow("large, odd sizes") << QSize(2999, 2001) << int(QImage::Format_RGB32);
        // Ends part way into a huge page.
        QTest::newRow("full HD") << QSize(1920, 1080) << int(QImage::Format_RGB32);
        QTest::newRow("large, alpha")
            << QSize(3000, 2000) << int(QImage::Format_ARGB32_Premultiplied);
        QTest::newRow("large, 24 bits") << QSize(3000, 2000) << int(QImage::Format_RGB888);
    }

    // Every row is its own memory, and the pixels outlive the buffer in a copy.
    void pictureBuffers() {
        QFETCH(QSize, size);
        QFETCH(int, format);
        QImage buffer = newPictureBuffer(size.width(), size.height(), QImage::Format(format));
        QCOMPARE(buffer.size(), size);
        QCOMPARE(int(buffer.format()), format);
        const int last = size.width() - 1;
        for (int y = 0; y < size.height(); ++y) {
            // Each row carries its own number, the low byte in red and the rest in green: row 1080
            // stores 56 and 4, as 4 * 256 + 56 = 1080. Rows that shared memory would show the
            // number written last. Blue tells the first column from the last.
            buffer.setPixel(0, y, qRgb(y & 255, y >> 8, 1));
            buffer.setPixel(last, y, qRgb(y & 255, y >> 8, 2));
        }
        const QImage kept = buffer.copy();
        // An implicitly shared second handle, unlike the deep copy before it. Once the original is
        // dropped, this one has to keep the memory alive by itself.
        const QImage shared = buffer;
        buffer = QImage();
        for (const QImage* image : {&kept, &shared})
            for (int y = 0; y < size.height(); ++y) {
                QCOMPARE(image->pixel(0, y), qRgb(y & 255, y >> 8, 1));
                QCOMPARE(image->pixel(last, y), qRgb(y & 255, y >> 8, 2));
            }
    }

    void bigPhotoLoads() {
        // Over Qt's default 128 MB allocation limit once decoded.
        QImage big(8000, 6000, QImage::Format_RGB888);
        // At three bytes a pixel the picture takes 144 000 000 bytes, past 128 * 1024 * 1024 = 134
        // 217 728. The one different pixel sits in the last corner, so it shows that decoding
        // reached the end.
        big.fill(qRgb(10, 20, 30));
        big.setPixel(7999, 5999, qRgb(200, 100, 50));
        const QString png = write(QStringLiteral("big.png"), encode(big, "png"));
        big = QImage();
        const QImage image = NViewLibLoad(png, 0);
        QCOMPARE(image.size(), QSize(8000, 6000));
        QCOMPARE(image.pixel(7999, 5999), qRgb(200, 100, 50));
    }

    void capRefusesHugeHeaders_data() {
        QTest::addColumn<QByteArray>("bytes");

        QByteArray jpeg = encode(reference(), "jpeg");
        const qsizetype sof = jpeg.indexOf("\xFF\xC0");
        QVERIFY(sof > 0);
        // These bytes hold height and width; the marker (two bytes), the segment length (two) and
        // the sample precision (one) come before them. All FF makes 65535 x 65535.
        jpeg[sof + 5] = jpeg[sof + 6] = jpeg[sof + 7] = jpeg[sof + 8] = char(0xFF);
        QTest::newRow("jpeg") << jpeg;

        QByteArray png = encode(reference(), "png");
        qToBigEndian<quint32>(65535, png.data() + 16);
        qToBigEndian<quint32>(65535, png.data() + 20);
        // The checksum covers the chunk type and its 13 bytes of data, 17 from offset 12, and is
        // stored right behind them at 29. With the old one the data could be refused as damaged,
        // and the size limit would go untested.
        qToBigEndian<quint32>(crc32(png.mid(12, 17)), png.data() + 29);
        QTest::newRow("png") << png;

        QByteArray bmp = encode(reference().convertToFormat(QImage::Format_RGB888), "bmp");
        // The info header starts at 14 and its width follows a 4-byte size field, hence 18, and 22
        // for the height.
        qToLittleEndian<qint32>(65535, bmp.data() + 18);
        qToLittleEndian<qint32>(65535, bmp.data() + 22);
        QTest::newRow("bmp") << bmp;
    }

    void capRefusesHugeHeaders() {
        QFETCH(QByteArray, bytes);
        QVERIFY(NViewLibLoad(write(QStringLiteral("huge.dat"), bytes), 0).isNull());
        QVERIFY(decodePictureData(bytes).isNull());
    }

    void badInput_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray jpeg = encode(reference(200, 150), "jpeg", 90);
        const QByteArray png = encode(reference(200, 150), "png");
        const QByteArray bmp = encode(reference(200, 150), "bmp");
        const QByteArray gifBytes = gif({indexed(40, 30, 4)});
        QTest::newRow("empty") << "a.jpg" << QByteArray();
        QTest::newRow("garbage") << "b.png" << QByteArray(5000, '\x5a');
        QTest::newRow("text") << "c.bmp" << QByteArray("not a picture at all\n");
        // Cut before their first row: nothing to show. Cut later, they show
        // what came (cutJpegShowsTheRowsThatCame, and the PNG decoder's tests).
        QTest::newRow("jpeg cut at 0.02") << "d.jpg" << jpeg.left(qsizetype(jpeg.size() * 0.02));
        QTest::newRow("png cut at 0.02") << "e.png" << png.left(qsizetype(png.size() * 0.02));
        // BMP and GIF have to give nothing even with 98 % of the bytes present, unlike JPEG and
        // PNG, whose finished rows are shown.
        for (double cut : {0.02, 0.3, 0.7, 0.98}) {
            QTest::addRow("bmp cut at %.2f", cut)
                << "f.bmp" << bmp.left(qsizetype(bmp.size() * cut));
            QTest::addRow("gif cut at %.2f", cut)
                << "g.gif" << gifBytes.left(qsizetype(gifBytes.size() * cut));
        }
        // Short by just the last row's padding (37 * 3 bytes pad to 112), Qt's
        // reader still leaves that row wrong.
        QTest::newRow("bmp without last row's padding")
            << "i.bmp" << encode(reference(), "bmp").chopped(1);
        QTest::newRow("jpeg head only") << "h.jpg" << jpeg.left(3);
    }

    void badInput() {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        const QImage image = NViewLibLoad(write(name, bytes), 0);
        QVERIFY2(image.isNull(),
                 qPrintable(QStringLiteral("gave %1x%2").arg(image.width()).arg(image.height())));
        QVERIFY(decodePictureData(bytes).isNull());
    }

    void cutJpegShowsTheRowsThatCame_data() {
        QTest::addColumn<QByteArray>("whole");
        QTest::addColumn<qsizetype>("kept");
        QTest::addColumn<int>("tolerance");
        QTest::addColumn<bool>("allRows");
        const QByteArray baseline = encode(smooth(256, 192), "jpeg", 90);
        // Baseline rows are coded once and in order, so those that arrived must match the whole
        // picture exactly and the tolerance is 0.
        QTest::newRow("baseline, 60 % kept")
            << baseline << qsizetype(baseline.size() * 0.6) << 0 << false;
        QTest::newRow("baseline, last 800 bytes missing")
            << baseline << baseline.size() - 800 << 0 << false;
        const QByteArray progressive = encode(smooth(256, 192), "jpeg", 90, true);
        const auto [data, end] = firstScan(progressive);
        // Stops here if no scan was found or if it is too short for a cut at its middle to mean
        // much.
        QVERIFY(data > 0 && end > data + 100);
        // Within the first scan, which gives each block its mean colour: the
        // rows it reached come near the whole picture.
        QTest::newRow("progressive, cut in its first scan")
            << progressive << (data + end) / 2 << 24 << false;
        // Later scans only add detail: every row is there.
        QTest::newRow("progressive, cut in a later scan")
            << progressive << progressive.size() - 40 << 24 << true;
    }

    void cutJpegShowsTheRowsThatCame() {
        QFETCH(QByteArray, whole);
        QFETCH(qsizetype, kept);
        QFETCH(int, tolerance);
        // The reference comes from the same loader, so the comparison shows what the cut changed
        // and not differences between decoders.
        const QImage full = NViewLibLoad(write(QStringLiteral("whole.jpg"), whole));
        QVERIFY(!full.isNull());
        RowRecorder rows;
        const QImage cut =
            NViewLibLoad(write(QStringLiteral("cut.jpg"), whole.left(kept)), 0, &rows);
        const QString problems = rows.damageAgainst(cut, full, tolerance);
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
        // QTEST compares with the allRows column, so the rows marked false fail if damagedRows
        // equals the full height, not just the other way round.
        QTEST(rows.damagedRows == full.height(), "allRows");
        const QString rowsProblems = rows.problemsAgainst(cut, cut.height());
        QVERIFY2(rowsProblems.isEmpty(), qPrintable(rowsProblems));
        // The same bytes in memory, as the fuzzing harness hands them over.
        QCOMPARE(decodePictureData(whole.left(kept)), cut);
    }

    void hugeJpegLookalikeIsNotReadWhole() {
        // Sparse: costs no disk, but reading it whole would cost a gigabyte.
        const QString path = m_dir.filePath(QStringLiteral("huge.jpg"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // A real JPEG at the start makes the content look like a picture, so the size alone speaks
        // against it. Growing the file with resize leaves a hole that reads as zeros.
        QVERIFY(file.write(encode(reference(), "jpeg")) > 0);
        QVERIFY(file.resize(kDecoderMaxPixels * 4 + 1));
        file.close();
        // Read after the file is prepared, so that encoding it does not count towards the growth.
        // The limit of 256 * 1024 kilobytes is 256 MB.
        const long peakBefore = peakRssKb();
        QVERIFY(NViewLibLoad(path, 0).isNull());
        QVERIFY(peakRssKb() - peakBefore < 256 * 1024);
    }

    void notAFile() {
        QVERIFY(NViewLibLoad(m_dir.path(), 0).isNull());
        QVERIFY(NViewLibLoad(m_dir.filePath(QStringLiteral("missing.jpg")), 0).isNull());
        QVERIFY(NViewLibLoad(QString(), 0).isNull());
        const QString fifo = m_dir.filePath(QStringLiteral("pipe.jpg"));
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QVERIFY(NViewLibLoad(fifo, 0).isNull()); // returns instead of waiting for a writer
    }

    void unreadableFile() {
        const QString path = write(QStringLiteral("locked.png"), encode(reference(), "png"));
        // Takes away every permission, the owner's included. A superuser can read the file all the
        // same, so the probe decides whether the check means anything here.
        QVERIFY(QFile::setPermissions(path, QFileDevice::Permissions()));
        QFile probe(path);
        if (probe.open(QIODevice::ReadOnly))
            QSKIP("running with rights that read any file");
        QVERIFY(NViewLibLoad(path, 0).isNull());
    }
};

KORVANE_TEST_MAIN(TestDecoder)
#include "test_decoder.moc"
