/*
 * Checks the PNG decoder with pictures made in memory by libspng's encoder, either seeded noise or
 * fixed 16-bit samples. A test writes the bytes to a new file in one shared temporary directory,
 * decodes it with NViewLibLoad, and compares the result with Qt's reader, with values worked out
 * from the samples, or with a decode of the undamaged file. Tests of progress and damage also pass
 * a RowRecorder, from which they read the published rows and how far the damaged picture came. Cut
 * or altered files must show what arrived before the break, or give a null image if no row did.
 */
#include "platform/decoder.h"
#include "support/rowrecorder.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdlib>
#include <spng.h>

namespace {

// Describes one PNG layout for noisePng, and serves as a test data column.
struct PngKind {
    int colorType;
    // Bits per sample, or per palette index, not per pixel: RGBA at depth 8 takes 32 bits a pixel.
    int depth;
    bool interlaced;
    bool transparency; // a tRNS chunk
};

// Samples stored per pixel. Grey and palette pictures share the default of one, as a palette pixel
// is a single index whatever its colour.
int channels(int colorType) {
    switch (colorType) {
    case SPNG_COLOR_TYPE_TRUECOLOR:
        return 3;
    case SPNG_COLOR_TYPE_TRUECOLOR_ALPHA:
        return 4;
    case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA:
        return 2;
    default:
        return 1;
    }
}

// A PNG of noise in the given layout, written by libspng's encoder: Qt's
// writer makes neither interlaced nor grey-with-alpha files.
QByteArray noisePng(const PngKind& kind, int w, int h) {
    spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr ihdr{};
    ihdr.width = quint32(w);
    ihdr.height = quint32(h);
    ihdr.bit_depth = quint8(kind.depth);
    ihdr.color_type = quint8(kind.colorType);
    ihdr.interlace_method = kind.interlaced ? SPNG_INTERLACE_ADAM7 : SPNG_INTERLACE_NONE;
    spng_set_ihdr(ctx, &ihdr);
    // The seed depends on width, colour type and depth, so a layout gives the same noise on each
    // run and a failure can be repeated. Height, interlacing and transparency do not enter it:
    // 8-bit RGB 37 pixels wide has the seed 1147 + 14 + 8 = 1169 either way.
    QRandomGenerator rng(quint32(w * 31 + kind.colorType * 7 + kind.depth));
    if (kind.colorType == SPNG_COLOR_TYPE_INDEXED) {
        spng_plte plte{};
        // One entry for each index the depth can express, 256 at 8 bits and 16 at 4, so whatever
        // the noise holds is a valid index.
        plte.n_entries = 1u << kind.depth;
        for (quint32 i = 0; i < plte.n_entries; ++i)
            plte.entries[i] = {quint8(rng.bounded(256)), quint8(rng.bounded(256)),
                               quint8(rng.bounded(256)), 0};
        spng_set_plte(ctx, &plte);
    }
    if (kind.transparency) {
        spng_trns trns{};
        if (kind.colorType == SPNG_COLOR_TYPE_INDEXED) {
            // A tRNS chunk may be shorter than the palette; entries past its end are opaque. The
            // three values here give one fully transparent colour and two partly transparent ones.
            trns.n_type3_entries = 3;
            trns.type3_alpha[0] = 0;
            trns.type3_alpha[1] = 128;
            trns.type3_alpha[2] = 200;
        } else if (kind.colorType == SPNG_COLOR_TYPE_TRUECOLOR) {
            // Noise at 1 bit a channel hits this colour often.
            trns.red = trns.green = trns.blue = 1;
        } else {
            // At 2 bits a sample has four levels, so about a quarter of the noise pixels become
            // transparent.
            trns.gray = 1;
        }
        spng_set_trns(ctx, &trns);
    }
    // Rows are padded to whole bytes: 37 pixels of 1-bit grey are 37 bits, and (37 + 7) / 8 gives
    // 5 bytes.
    const qsizetype rowBytes = (qsizetype(w) * channels(kind.colorType) * kind.depth + 7) / 8;
    QByteArray pixels(rowBytes * h, Qt::Uninitialized);
    for (char& c : pixels)
        c = char(rng.bounded(256));
    // SPNG_FMT_PNG says that the pixels already have the layout named in the header, so they are
    // not converted. Finalizing writes the end of the file, without which the buffer would not
    // hold a complete PNG.
    spng_encode_image(ctx, pixels.constData(), size_t(pixels.size()), SPNG_FMT_PNG,
                      SPNG_ENCODE_FINALIZE);
    size_t length = 0;
    int error = 0;
    // The buffer passes to the caller, so it is copied into the QByteArray and then released with
    // free; freeing the context does not do that. On an error the result is an empty array.
    void* png = spng_get_png_buffer(ctx, &length, &error);
    QByteArray result =
        error ? QByteArray() : QByteArray(static_cast<const char*>(png), qsizetype(length));
    std::free(png);
    spng_ctx_free(ctx);
    return result;
}

// A 16-bit picture's samples as they would be at 8 bits: their high bytes,
// colour and alpha apart (not premultiplied).
QImage highBytes(const QImage& deep) {
    // RGBA64 is not premultiplied, so the colour under a transparent pixel survives the conversion
    // and can be compared.
    const QImage from = deep.convertToFormat(QImage::Format_RGBA64);
    QImage out(from.size(), QImage::Format_ARGB32);
    for (int y = 0; y < from.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgba64*>(from.constScanLine(y));
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        // Shifting cuts the low byte off and does not round: 0x00FF becomes 0, where scaling to
        // the nearest 8-bit value would give 1.
        for (int x = 0; x < from.width(); ++x)
            line[x] =
                qRgba(in[x].red() >> 8, in[x].green() >> 8, in[x].blue() >> 8, in[x].alpha() >> 8);
    }
    return out;
}

// Samples that tell a high byte from a rounded one, or from a low byte.
constexpr quint16 kSamples[] = {0xABCD, 0x00FF, 0xFF00, 0x80FF, 0xFFFF, 0x0000, 0x7F80, 0x0180};

// A 16-bit PNG whose sample c of pixel i is kSamples[(i * channels + c + i / 3) % 8],
// written by libspng's encoder (which takes them in the machine's order).
QByteArray knownPng16(int colorType, bool interlaced, int w, int h) {
    spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr ihdr{};
    ihdr.width = quint32(w);
    ihdr.height = quint32(h);
    ihdr.bit_depth = 16;
    ihdr.color_type = quint8(colorType);
    ihdr.interlace_method = interlaced ? SPNG_INTERLACE_ADAM7 : SPNG_INTERLACE_NONE;
    spng_set_ihdr(ctx, &ihdr);
    const int n = channels(colorType);
    QByteArray pixels;
    // The i / 3 term shifts the pattern every three pixels. Without it an RGBA picture would
    // alternate between two pixel values, as four samples are half the table. Pixel 3 now starts
    // at (12 + 0 + 1) % 8 = 5. The test repeats this formula to work out what it expects, so the
    // two must change together.
    for (int i = 0; i < w * h; ++i)
        for (int c = 0; c < n; ++c) {
            const quint16 v = kSamples[(i * n + c + i / 3) % 8];
            pixels.append(reinterpret_cast<const char*>(&v), 2);
        }
    spng_encode_image(ctx, pixels.constData(), size_t(pixels.size()), SPNG_FMT_PNG,
                      SPNG_ENCODE_FINALIZE);
    size_t length = 0;
    int error = 0;
    void* png = spng_get_png_buffer(ctx, &length, &error);
    QByteArray result =
        error ? QByteArray() : QByteArray(static_cast<const char*>(png), qsizetype(length));
    std::free(png);
    spng_ctx_free(ctx);
    return result;
}

} // namespace

class TestPngDecode : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this before each test function and data row; a failure here keeps that test
    // from running without a directory.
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
    void damagedChunkShowsWhatCameBeforeItsCheck_data();
    void damagedChunkShowsWhatCameBeforeItsCheck();
    void cutFileShowsTheRowsThatCame_data();
    void cutFileShowsTheRowsThatCame();
    void cutInterlacedFileShowsWhatThePassesGave_data();
    void cutInterlacedFileShowsWhatThePassesGave();

private:
    // Writes the data under a new name (p1.png, p2.png and so on), so no decode meets a path used
    // for other bytes. QVERIFY returns without a value and cannot stand in a function that returns
    // a string; a failed write is therefore only a warning, and the test's own checks have to
    // catch it.
    QString write(const QByteArray& data) {
        const QString path = m_dir.filePath(QStringLiteral("p%1.png").arg(++m_files));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size())
            qWarning("could not write %s", qPrintable(path));
        return path;
    }
    // Shared by all tests and removed with the test object. Since the files stay until then, names
    // must not repeat, which m_files ensures.
    QTemporaryDir m_dir;
    int m_files = 0;
};

// Lets QtTest store a PngKind in a data column. It has to stand at global scope and before the
// first use in addColumn or QFETCH.
Q_DECLARE_METATYPE(PngKind)

void TestPngDecode::pixelsMatchQt_data() {
    QTest::addColumn<PngKind>("kind");
    // Expected is ARGB32 where the layout has an alpha channel or a tRNS chunk, and RGB32
    // otherwise, even for grey and palette pictures.
    QTest::addColumn<QImage::Format>("format");
    const auto argb = QImage::Format_ARGB32, rgb = QImage::Format_RGB32;
    QTest::newRow("8-bit RGB") << PngKind{SPNG_COLOR_TYPE_TRUECOLOR, 8, false, false} << rgb;
    QTest::newRow("8-bit RGBA") << PngKind{SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 8, false, false}
                                << argb;
    QTest::newRow("8-bit RGB with a transparent colour")
        << PngKind{SPNG_COLOR_TYPE_TRUECOLOR, 8, false, true} << argb;
    QTest::newRow("16-bit RGB") << PngKind{SPNG_COLOR_TYPE_TRUECOLOR, 16, false, false} << rgb;
    QTest::newRow("16-bit RGBA") << PngKind{SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 16, false, false}
                                 << argb;
    QTest::newRow("16-bit grey") << PngKind{SPNG_COLOR_TYPE_GRAYSCALE, 16, false, false} << rgb;
    QTest::newRow("16-bit grey and alpha")
        << PngKind{SPNG_COLOR_TYPE_GRAYSCALE_ALPHA, 16, false, false} << argb;
    QTest::newRow("palette") << PngKind{SPNG_COLOR_TYPE_INDEXED, 8, false, false} << rgb;
    QTest::newRow("palette with transparency")
        << PngKind{SPNG_COLOR_TYPE_INDEXED, 8, false, true} << argb;
    QTest::newRow("4-bit palette") << PngKind{SPNG_COLOR_TYPE_INDEXED, 4, false, false} << rgb;
    QTest::newRow("grey and alpha")
        << PngKind{SPNG_COLOR_TYPE_GRAYSCALE_ALPHA, 8, false, false} << argb;
    QTest::newRow("1-bit grey") << PngKind{SPNG_COLOR_TYPE_GRAYSCALE, 1, false, false} << rgb;
    QTest::newRow("2-bit grey, transparent level")
        << PngKind{SPNG_COLOR_TYPE_GRAYSCALE, 2, false, true} << argb;
    QTest::newRow("interlaced RGB") << PngKind{SPNG_COLOR_TYPE_TRUECOLOR, 8, true, false} << rgb;
    QTest::newRow("interlaced 16-bit RGBA")
        << PngKind{SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 16, true, false} << argb;
}

void TestPngDecode::pixelsMatchQt() {
    QFETCH(PngKind, kind);
    QFETCH(QImage::Format, format);
    // Odd sizes: rows end inside a byte at low depths, and Adam7's passes
    // are uneven.
    const QByteArray png = noisePng(kind, 37, 23);
    QVERIFY(!png.isEmpty());
    const QImage qt = QImage::fromData(png, "PNG");
    QVERIFY(!qt.isNull());
    const QImage ours = NViewLibLoad(write(png));
    // Checked before the pixels, because the conversions below would hide a wrong format.
    QCOMPARE(ours.format(), format);
    QCOMPARE(ours.size(), qt.size());
    // 16-bit samples keep their high byte, colour under transparency and all.
    if (kind.depth == 16) {
        QCOMPARE(ours.convertToFormat(QImage::Format_ARGB32), highBytes(qt));
        return;
    }
    // Premultiplied: the colour under a fully transparent pixel is never
    // seen, and Qt's palette for grey levels leaves it black.
    const QImage::Format common = QImage::Format_ARGB32_Premultiplied;
    QCOMPARE(ours.convertToFormat(common), qt.convertToFormat(common));
}

void TestPngDecode::sixteenBitSamplesKeepTheirHighByte_data() {
    QTest::addColumn<int>("colorType");
    QTest::addColumn<bool>("interlaced");
    QTest::newRow("RGB") << int(SPNG_COLOR_TYPE_TRUECOLOR) << false;
    QTest::newRow("RGBA") << int(SPNG_COLOR_TYPE_TRUECOLOR_ALPHA) << false;
    QTest::newRow("grey") << int(SPNG_COLOR_TYPE_GRAYSCALE) << false;
    QTest::newRow("grey and alpha") << int(SPNG_COLOR_TYPE_GRAYSCALE_ALPHA) << false;
    QTest::newRow("interlaced RGBA") << int(SPNG_COLOR_TYPE_TRUECOLOR_ALPHA) << true;
}

void TestPngDecode::sixteenBitSamplesKeepTheirHighByte() {
    QFETCH(int, colorType);
    QFETCH(bool, interlaced);
    // Small enough to check pixel by pixel, and with an odd width and height, which leaves the
    // interlaced passes uneven.
    const int w = 5, h = 3, n = channels(colorType);
    const QByteArray png = knownPng16(colorType, interlaced, w, h);
    QVERIFY(!png.isEmpty());
    // The fixture holds what it should: Qt's reader keeps all 16 bits.
    const QImage qt = QImage::fromData(png, "PNG").convertToFormat(QImage::Format_RGBA64);
    // Sample 0 of pixel 0 is the first table entry in all these layouts, and grey is spread over
    // red, green and blue, so red can be checked for grey too.
    QCOMPARE(qt.pixelColor(0, 0).rgba64().red(), kSamples[0]);
    RowRecorder rows;
    const QImage ours = NViewLibLoad(write(png), 0, &rows);
    // Grey with alpha has two samples and RGBA four, while the layouts without alpha have one or
    // three, so an even count means alpha.
    const bool alpha = n % 2 == 0;
    QCOMPARE(ours.format(), alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    QCOMPARE(ours.size(), QSize(w, h));
    for (int i = 0; i < w * h; ++i) {
        // The high byte of sample c of pixel i, by the formula knownPng16 uses. For RGB, sample 1
        // of pixel 4 is entry (12 + 1 + 1) % 8 = 6, which is 0x7F80, so 0x7F is expected.
        auto sample = [&](int c) { return int(kSamples[(i * n + c + i / 3) % 8] >> 8); };
        const QRgb expected =
            n >= 3 ? qRgba(sample(0), sample(1), sample(2), n == 4 ? sample(3) : 255)
                   : qRgba(sample(0), sample(0), sample(0), n == 2 ? sample(1) : 255);
        // Reads the stored 32 bits directly, which the format check above makes valid. In an RGB32
        // picture this includes the unused top byte, which must be 0xFF to match the expected
        // alpha of 255.
        const QRgb got = reinterpret_cast<const QRgb*>(ours.constScanLine(i / w))[i % w];
        QVERIFY2(got == expected, qPrintable(QStringLiteral("pixel %1: %2, not %3")
                                                 .arg(i)
                                                 .arg(got, 8, 16, QLatin1Char('0'))
                                                 .arg(expected, 8, 16, QLatin1Char('0'))));
    }
    // The rows were published in the same 8-bit form.
    QVERIFY(!rows.snapshots.isEmpty());
    // The last snapshot must equal the returned picture in format as well as in pixels.
    QCOMPARE(rows.snapshots.last(), ours);
}

void TestPngDecode::footprintTellsThePicture_data() {
    QTest::addColumn<PngKind>("kind");
    QTest::newRow("8-bit RGB") << PngKind{SPNG_COLOR_TYPE_TRUECOLOR, 8, false, false};
    QTest::newRow("8-bit RGB with a transparent colour")
        << PngKind{SPNG_COLOR_TYPE_TRUECOLOR, 8, false, true};
    QTest::newRow("16-bit RGB") << PngKind{SPNG_COLOR_TYPE_TRUECOLOR, 16, false, false};
    QTest::newRow("16-bit RGBA") << PngKind{SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 16, false, false};
    QTest::newRow("16-bit grey, interlaced") << PngKind{SPNG_COLOR_TYPE_GRAYSCALE, 16, true, false};
    QTest::newRow("palette with transparency") << PngKind{SPNG_COLOR_TYPE_INDEXED, 8, false, true};
}

// What the memory budget is charged before a decode starts names the
// picture the decoder then gives, and the rows libspng keeps beside it.
void TestPngDecode::footprintTellsThePicture() {
    QFETCH(PngKind, kind);
    const int w = 301;
    const QString path = write(noisePng(kind, w, 17));
    const DecodeFootprint footprint = pictureDecodeFootprint(path);
    const QImage decoded = NViewLibLoad(path);
    QVERIFY(!decoded.isNull());
    QCOMPARE(footprint.size, decoded.size());
    QCOMPARE(footprint.format, decoded.format());
    // PNG puts one filter byte before each row. 8-bit RGB 301 pixels wide takes 903 + 1 = 904
    // bytes, and a palette picture 301 + 1 = 302.
    const qint64 storedRow = (qint64(w) * channels(kind.colorType) * kind.depth + 7) / 8 + 1;
    // Two rows are charged because PNG filters refer back to the row above: 1808 bytes for 8-bit
    // RGB. Interlaced pictures are charged by the full width as well, though their early passes
    // have shorter rows.
    QCOMPARE(footprint.workBytes, 2 * storedRow);
}

void TestPngDecode::rowsArePublishedAsTheyArrive_data() {
    QTest::addColumn<PngKind>("kind");
    QTest::newRow("8-bit RGB") << PngKind{SPNG_COLOR_TYPE_TRUECOLOR, 8, false, false};
    QTest::newRow("16-bit grey") << PngKind{SPNG_COLOR_TYPE_GRAYSCALE, 16, false, false};
    QTest::newRow("interlaced") << PngKind{SPNG_COLOR_TYPE_TRUECOLOR, 8, true, false};
}

void TestPngDecode::rowsArePublishedAsTheyArrive() {
    QFETCH(PngKind, kind);
    // Tall enough for rows to come in several steps: a tenth of it, 30 rows, is the mark handed to
    // the recorder for plain pictures, and the full 300 for interlaced ones.
    const int h = 300;
    const QString path = write(noisePng(kind, 64, h));
    RowRecorder rows;
    const QImage whole = NViewLibLoad(path, 0, &rows);
    QVERIFY(!whole.isNull());
    // Interlaced pictures are final only at their end; the others publish
    // their top rows long before it.
    const QString problems = rows.problemsAgainst(whole, kind.interlaced ? h : h / 10);
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
    // The interlaced picture must be published in a single step.
    if (kind.interlaced)
        QCOMPARE(rows.published.size(), 1);
}

void TestPngDecode::damagedFilesGiveNoPicture_data() {
    QTest::addColumn<QByteArray>("data");
    for (const bool interlaced : {false, true}) {
        // The cut leaves the four letters of the chunk type and 56 bytes of data. A plain row
        // takes 481 bytes, and even the first interlaced pass has rows of 15 pixels, 61 bytes with
        // the filter byte. Noise hardly compresses, so not one row is complete.
        const QByteArray png =
            noisePng({SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 8, interlaced, false}, 120, 90);
        const char* name = interlaced ? "interlaced" : "plain";
        // Cut before its first row came.
        QTest::addRow("%s cut in its first row", name) << png.left(png.indexOf("IDAT") + 60);
    }
}

void TestPngDecode::damagedChunkShowsWhatCameBeforeItsCheck_data() {
    QTest::addColumn<bool>("interlaced");
    QTest::newRow("plain") << false;
    QTest::newRow("interlaced") << true;
}

// A flipped byte in the pixel data: its chunk's checksum fails once the
// chunk has been read, rows from it before that are shown, grey below.
void TestPngDecode::damagedChunkShowsWhatCameBeforeItsCheck() {
    QFETCH(bool, interlaced);
    const int h = 90;
    QByteArray png = noisePng({SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 8, interlaced, false}, 120, h);
    // XOR with a value other than zero is sure to change the byte. The position lies 36 bytes into
    // the chunk's data, so its length and type stay intact and the decoder still finds where the
    // chunk ends.
    png[png.indexOf("IDAT") + 40] = char(png[png.indexOf("IDAT") + 40] ^ 0x55);
    RowRecorder rows;
    const QImage shown = NViewLibLoad(write(png), 0, &rows);
    QCOMPARE(shown.size(), QSize(120, h));
    // Some rows must be shown, and it may be all of them. In that case the loop below has nothing
    // to check.
    QVERIFY(rows.damagedRows > 0 && rows.damagedRows <= h);
    QCOMPARE(rows.damagedHeight, h);
    for (int y = rows.damagedRows; y < h; ++y)
        for (int x = 0; x < 120; ++x)
            QCOMPARE(shown.pixel(x, y), 0xFF808080u);
}

void TestPngDecode::damagedFilesGiveNoPicture() {
    QFETCH(QByteArray, data);
    RowRecorder rows;
    // With no complete row there is nothing to show, so the result is null, both from a file and
    // from bytes in memory.
    QVERIFY(NViewLibLoad(write(data), 0, &rows).isNull());
    QVERIFY(decodePictureData(data).isNull());
}

void TestPngDecode::cutFileShowsTheRowsThatCame_data() {
    QTest::addColumn<double>("kept");
    // Of 300 rows these keep about 15, 150 and 285, so the break falls near the top, in the middle
    // and near the end.
    for (const double kept : {0.05, 0.5, 0.95})
        QTest::addRow("%.2f kept", kept) << kept;
}

void TestPngDecode::cutFileShowsTheRowsThatCame() {
    QFETCH(double, kept);
    const int h = 300;
    // A row takes 400 * 4 + 1 = 1601 bytes before compression, so the 8 kB piece mentioned below
    // is about five rows.
    const QByteArray png = noisePng({SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 8, false, false}, 400, h);
    const QImage whole = NViewLibLoad(write(png));
    QVERIFY(!whole.isNull());
    RowRecorder rows;
    const QByteArray cut = png.left(qsizetype(png.size() * kept));
    const QImage shown = NViewLibLoad(write(cut), 0, &rows);
    const QString problems = rows.damageAgainst(shown, whole);
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
    // Noise hardly compresses: the rows come in step with the bytes, but
    // for the last piece libspng reads (8 kB, five rows).
    QVERIFY2(qAbs(rows.damagedRows - h * kept) < 10, qPrintable(QString::number(rows.damagedRows)));
    // At least one row must be missing, or the cut would have shown nothing about damage.
    QVERIFY(rows.damagedRows < h);
    // The published rows are compared with the damaged picture that was returned, not with the
    // whole one, as the viewer must end up with the same image either way.
    const QString published = rows.problemsAgainst(shown, h);
    QVERIFY2(published.isEmpty(), qPrintable(published));
    // Decoding the same cut bytes from memory must give the same partial picture as reading them
    // from a file.
    QCOMPARE(decodePictureData(cut), shown);
}

void TestPngDecode::cutInterlacedFileShowsWhatThePassesGave_data() {
    QTest::addColumn<double>("kept");
    // The cell is the block of pixels that one pixel of the finished passes has to stand for.
    QTest::addColumn<int>("cellWidth");
    QTest::addColumn<int>("cellHeight");
    // The first five passes, a quarter of the pixels, fill every other pixel
    // of every other row; the sixth the rest of those rows; the seventh the
    // other rows.
    QTest::newRow("cut in the sixth pass") << 0.35 << 2 << 2;
    // The first six passes hold half the pixels, so 0.9 of the file ends inside the seventh. Even
    // rows are then complete and odd ones may be missing, hence cells one pixel wide and two high.
    QTest::newRow("cut in the seventh pass") << 0.9 << 1 << 2;
}

// Every pixel shows one the file gave from its cell of the grid the passes
// whole by then fill, or a finer one (where the broken pass reached).
void TestPngDecode::cutInterlacedFileShowsWhatThePassesGave() {
    QFETCH(double, kept);
    QFETCH(int, cellWidth);
    QFETCH(int, cellHeight);
    const int w = 400, h = 300;
    const QByteArray png = noisePng({SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 8, true, false}, w, h);
    const QImage whole = NViewLibLoad(write(png));
    QVERIFY(!whole.isNull());
    RowRecorder rows;
    const QImage shown = NViewLibLoad(write(png.left(qsizetype(png.size() * kept))), 0, &rows);
    QCOMPARE(shown.size(), whole.size());
    // The passes are spread over the full height, so a cut in the sixth or seventh has already
    // touched the whole picture, unlike a plain file, where the damage begins at a row.
    QCOMPARE(rows.damagedRows, h);
    QCOMPARE(rows.damagedHeight, h);
    // Proves that the cut lost something; the search below would also accept an undamaged picture.
    QVERIFY(shown != whole);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const QRgb got = shown.pixel(x, y);
            // The first row of the cell: with a height of 2, row 7 belongs to the cell that starts
            // at row 6.
            const int top = y - y % cellHeight;
            // Tries the source pixels from the cell's top left corner up to the pixel itself. For
            // (5, 7) and 2 by 2 cells these are (4, 6), (4, 7), (5, 6) and (5, 7). Pixels to the
            // right or below are left out, as a known pixel fills its cell rightward and down.
            bool found = false;
            for (int fx = x - x % cellWidth; fx <= x && !found; ++fx)
                for (int fy = top; fy <= y && !found; ++fy)
                    found = whole.pixel(fx, fy) == got;
            QVERIFY2(found, qPrintable(QStringLiteral("pixel %1,%2").arg(x).arg(y)));
        }
    // The coarse grid itself is exact.
    QCOMPARE(shown.pixel(2 * cellWidth, 2 * cellHeight), whole.pixel(2 * cellWidth, 2 * cellHeight));
}

// The class with Q_OBJECT is defined in this source file, so the code moc generates for it is
// included at the end, where the class is already known.
QTEST_MAIN(TestPngDecode)
#include "test_pngdecode.moc"
