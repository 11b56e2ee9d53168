/*
 * Round-trips pictures through the program's TGA and PCX readers and checks how those readers
 * behave on bad or awkward input. One reference picture is first reduced to what the file kind
 * under test can hold, then encoded by the support code, read back and compared pixel by pixel, so
 * a pass means equality and not mere likeness. Further tests cut files short, announce huge sizes,
 * offer foreign content and feed bytes through a device that cannot seek. Handlers are reached
 * both directly and through QImageReader, which relies on the registration done before the first
 * test.
 */
#include "platform/pcxhandler.h"
#include "platform/readers.h"
#include "platform/tgahandler.h"
#include "support/pictureencoders.h"
#include "support/testsupport.h"

#include <QBuffer>
#include <QImageReader>
#include <QRandomGenerator>
#include <QtEndian>

namespace {

// Varied pixels: a coarse gradient with runs inside rows, a few lone colours
// (one fully transparent) and solid rows so that packets span row ends.
QImage reference() {
    // The odd width of 37 matters for packed PCX lines: at one bit a pixel it needs 5 bytes with 3
    // bits spare, at four bits 19 bytes with half a byte spare. ARGB32 is not premultiplied, so
    // the green of the fully transparent pixel survives and can be compared.
    QImage img(37, 23, QImage::Format_ARGB32);
    // Seven of the eight gradient bands outlive the solid rows below, giving 7 * 8 = 56 colours;
    // with the solid colour and the six lone pixels that makes 63. Keep the total under 256, or
    // the exact comparisons for 8-bit mapped files break.
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            img.setPixel(x, y,
                         qRgba((x / 5) * 36, (y / 3) * 36, y < 12 ? 40 : 220, 255 - (x / 5) * 30));
    // Four solid rows make 4 * 37 = 148 equal pixels in a row. A TGA packet holds at most 128, so
    // even the longest run has to be split, and one that ignores row ends stops inside a row.
    for (int y = 17; y < 21; ++y)
        for (int x = 0; x < img.width(); ++x)
            img.setPixel(x, y, qRgba(200, 100, 50, 255));
    img.setPixel(0, 0, qRgba(255, 0, 0, 255));
    img.setPixel(36, 0, qRgba(0, 255, 0, 0));
    img.setPixel(0, 22, qRgba(0, 0, 255, 128));
    img.setPixel(36, 22, qRgba(255, 255, 255, 255));
    img.setPixel(18, 11, qRgba(0, 0, 0, 255));
    img.setPixel(5, 5, qRgba(1, 2, 3, 77));
    return img;
}

// What a picture looks like once squeezed into what a file kind can hold.
QImage mapPixels(const QImage& in, const std::function<QRgb(QRgb)>& f) {
    // When the input is already ARGB32 this shares its pixels; the non-const scanLine() below
    // detaches the copy, so the caller's picture stays as it was.
    QImage out = in.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x)
            line[x] = f(line[x]);
    }
    return out;
}

// Drops a channel to 5 bits and spreads it over 0 to 255 again: 200 >> 3 is 25, and 25 * 255 / 31
// rounds to 206. Applying it to 206 gives 206 again, which is what lets a reduced picture be
// written and read back without further loss.
int five(int c) {
    return qRound((c >> 3) * 255.0 / 31.0);
}
QRgb opaque(QRgb c) {
    return c | 0xff000000u;
}
// Leaves alpha alone; tgaExpected() settles that in a separate step, as 16-bit pixels may or may
// not carry it.
QRgb fiveBits(QRgb c) {
    return qRgba(five(qRed(c)), five(qGreen(c)), five(qBlue(c)), qAlpha(c));
}
// The threshold is 128: alpha 135 becomes 255, while 105 and 77 become 0. In the reference
// gradient that turns columns 25 to 36 transparent, apart from the solid rows and lone pixels.
QRgb oneBitAlpha(QRgb c) {
    return qRgba(qRed(c), qGreen(c), qBlue(c), qAlpha(c) >= 128 ? 255 : 0);
}
// A grey pixel maps to itself, so applying this twice changes nothing. For example (200, 100, 50)
// gives 126, and (126, 126, 126) stays 126.
QRgb grey(QRgb c) {
    const int g = qGray(c);
    return qRgba(g, g, g, qAlpha(c));
}

// Picks the palette entry with the smallest squared RGB distance; alpha plays no part. On a tie
// the earlier entry wins, because only a strictly smaller distance replaces it. The palette must
// not be empty. The largest distance, 3 * 255 * 255 = 195075, fits an int easily.
QRgb nearest(QRgb c, const QList<QRgb>& palette) {
    QRgb best = palette.first();
    int bestDistance = INT_MAX;
    for (QRgb p : palette) {
        const int dr = qRed(c) - qRed(p), dg = qGreen(c) - qGreen(p), db = qBlue(c) - qBlue(p);
        const int d = dr * dr + dg * dg + db * db;
        if (d < bestDistance) {
            bestDistance = d;
            best = p;
        }
    }
    return best;
}

// Derives the picture a reader should return for this case. The result is also what gets encoded,
// so every loss the format causes has to be applied here and not left to the writer.
QImage tgaExpected(const QImage& ref, const TgaCase& c) {
    // The low three bits tell the pixel kind whether packed or not: 9, 10 and 11 become 1, 2 and
    // 3.
    const int kind = c.imageType & 7;
    // Mapped pixels are only indices, so colour precision follows from the size of the map entries
    // and not from the pixel depth.
    const int bits = kind == 1 ? c.mapEntryBits : c.depth;
    // Both conditions count: 32-bit pixels with no alpha bits declared are expected opaque, and so
    // are 15-bit and 24-bit ones whatever the case declares.
    const bool alpha = c.alphaBits > 0 && (bits == 16 || bits == 32);
    QImage out = ref;
    if (kind == 3)
        out = mapPixels(out, grey);
    // Grey is left out because a 16-bit grey pixel is not made of 5-bit colour channels.
    if (kind != 3 && (bits == 15 || bits == 16))
        out = mapPixels(out, fiveBits);
    if (bits == 16 && alpha)
        out = mapPixels(out, oneBitAlpha);
    if (!alpha)
        out = mapPixels(out, opaque);
    return out;
}

// Opacity comes first because PCX pixels carry no alpha. A case with its own colours then snaps to
// them; an 8-bit one without a palette turns grey; the rest keep their full colours.
QImage pcxExpected(const QImage& ref, const PcxCase& c) {
    QImage out = mapPixels(ref, opaque);
    if (!c.colours.isEmpty())
        return mapPixels(out, [&](QRgb p) { return nearest(p, c.colours); });
    if (c.palette == PcxPalette::NoTail)
        return mapPixels(out, [](QRgb p) { return opaque(grey(p)); });
    return out;
}

// Returns an empty name if opening fails or fewer bytes than given are written. The file closes as
// the function returns, so its content is on hand when the caller opens it by name. The neutral
// extension gives no hint of the format.
QString saveAs(const QTemporaryDir& dir, const QByteArray& bytes) {
    QFile f(dir.filePath(QStringLiteral("picture.dat")));
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return {};
    return f.fileName();
}

// Reads the way the decoder does: the program's own readers get the first
// look, and only then QImageReader judges by content. PCX must come out the
// same through QImageReader alone.
QImage readBack(const QByteArray& bytes, QByteArray* format = nullptr) {
    // Declared first so that it is destroyed last: the file and readers let go of the picture
    // before the directory is removed. A failed saveAs() leaves an empty file name, the open below
    // fails, and the caller gets a null image.
    QTemporaryDir dir;
    QFile file(saveAs(dir, bytes));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QImage img;
    // The own reader judges the open device before anything else touches it. If it takes the file
    // but fails to decode it, the result is null at once, with no second try through QImageReader.
    if (auto handler = createOwnReader(&file)) {
        if (format)
            *format = handler->format();
        if (!handler->read(&img))
            return {};
    } else {
        QImageReader reader(&file);
        // Makes QImageReader ignore any format hint and look at the bytes. The format is asked for
        // before read(), while the picture is still ahead on the device.
        reader.setDecideFormatFromContent(true);
        if (format)
            *format = reader.format();
        img = reader.read();
    }
    // A leading 0x0a marks PCX. The second reader opens the file afresh by name, so it does not
    // depend on where the first one stopped. Any disagreement gives a null image, which the tests
    // treat as a failed read. Two null images count as equal, so a file both reject still comes
    // back null.
    if (bytes.startsWith('\x0a')) {
        QImageReader reader(file.fileName());
        reader.setDecideFormatFromContent(true);
        if (reader.read() != img)
            return {};
    }
    return img;
}

// An empty string means the pictures are equal. Sizes are compared first, so the pixel loop stays
// within both images and a null image is reported as 0x0.
QString firstDifference(const QImage& got, const QImage& want) {
    if (got.size() != want.size())
        return QStringLiteral("size %1x%2, want %3x%4")
            .arg(got.width())
            .arg(got.height())
            .arg(want.width())
            .arg(want.height());
    // Converting both sides means only pixel values count, not the format a reader chose. All four
    // channels are compared, including the colour beneath a fully transparent pixel.
    const QImage a = got.convertToFormat(QImage::Format_ARGB32);
    const QImage b = want.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                return QStringLiteral("pixel %1,%2 is %3, want %4")
                    .arg(x)
                    .arg(y)
                    .arg(a.pixel(x, y), 8, 16, QLatin1Char('0'))
                    .arg(b.pixel(x, y), 8, 16, QLatin1Char('0'));
    return {};
}

// A stream that cannot seek, like a pipe. An endless one goes on with zeros
// after the given bytes for as long as anyone reads; a trickling one hands
// out at most `trickle` bytes a read after the header, so a reader's buffer
// ends anywhere.
class StreamDevice : public QIODevice {
public:
    // Opens itself, so an instance can be read straight away. A trickling device is unbuffered, as
    // QIODevice would otherwise gather the small pieces in a buffer of its own and hide them from
    // the reader.
    StreamDevice(QByteArray bytes, bool endless, qint64 trickle = 0)
        : m_bytes(std::move(bytes)), m_endless(endless), m_trickle(trickle) {
        open(trickle > 0 ? ReadOnly | Unbuffered : ReadOnly);
    }
    bool isSequential() const override { return true; }
    // Counts the bytes readData() has handed out, including zeros past the end and whatever
    // QIODevice fetched ahead, so it can exceed what the reader has consumed.
    qint64 served() const { return m_served; }

protected:
    // A finite stream shrinks the request to what is left and returns -1 once nothing is. An
    // endless one never reduces it on that account and supplies zeros beyond the given bytes.
    qint64 readData(char* data, qint64 max) override {
        if (!m_endless)
            max = qMin(max, m_bytes.size() - m_served);
        // Only the starting position is tested, so a read that begins below byte 256 is served in
        // full even if it runs past it. From then on each read yields at most the trickle amount.
        if (m_trickle > 0 && m_served >= 256) // headers come whole, as from any pipe
            max = qMin(max, m_trickle);
        for (qint64 i = 0; i < max; ++i, ++m_served)
            data[i] = m_served < m_bytes.size() ? m_bytes[m_served] : '\0';
        return max > 0 ? max : -1;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray m_bytes;
    bool m_endless;
    qint64 m_trickle;
    qint64 m_served = 0;
};

// The colours of the EGA cards, which version 3 files leave out.
const QList<QRgb> ega = {
    qRgb(0, 0, 0),     qRgb(0, 0, 170),    qRgb(0, 170, 0),    qRgb(0, 170, 170),
    qRgb(170, 0, 0),   qRgb(170, 0, 170),  qRgb(170, 85, 0),   qRgb(170, 170, 170),
    qRgb(85, 85, 85),  qRgb(85, 85, 255),  qRgb(85, 255, 85),  qRgb(85, 255, 255),
    qRgb(255, 85, 85), qRgb(255, 85, 255), qRgb(255, 255, 85), qRgb(255, 255, 255)};

// Ends with the colour of the solid rows in the reference picture, so those rows map onto it
// exactly and stay one long run in the 16-colour cases.
const QList<QRgb> sixteen = {
    qRgb(0, 0, 0),     qRgb(255, 255, 255), qRgb(255, 0, 0),     qRgb(0, 255, 0),
    qRgb(0, 0, 255),   qRgb(255, 255, 0),   qRgb(0, 255, 255),   qRgb(255, 0, 255),
    qRgb(128, 0, 0),   qRgb(0, 128, 0),     qRgb(0, 0, 128),     qRgb(128, 128, 0),
    qRgb(0, 128, 128), qRgb(128, 0, 128),   qRgb(192, 192, 192), qRgb(200, 100, 50)};

} // namespace

// Lets the case types travel through Qt Test's data columns and QFETCH. The macros have to stand
// at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(TgaCase)
Q_DECLARE_METATYPE(PcxCase)

class TestReaders : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    // Qt Test pairs slots by name: a slot ending in _data fills the table, and the slot without
    // that ending runs once for each row. Renaming one means renaming the other.
    void readsTga_data();
    void readsTga();
    void readsPcx_data();
    void readsPcx();
    void imageReaderUsesOwnReaders();
    void reportsSizeFromHeaderAlone();
    void truncatedFilesGiveNoPicture_data();
    void truncatedFilesGiveNoPicture();
    void hugeHeadersRefusedBeforeDecoding_data();
    void hugeHeadersRefusedBeforeDecoding();
    void otherContentNotClaimed_data();
    void otherContentNotClaimed();
    void claimingOnlyPeeks();
    void readsFromStreams_data();
    void readsFromStreams();
    void packetsAcrossReadChunks();
};

// Runs before all other tests, which need the readers registered with Qt. The second call has no
// check of its own, but everything after it works with registration done twice.
void TestReaders::initTestCase() {
    registerOwnReaders();
    registerOwnReaders();
}

// Each row names only what departs from a default TgaCase. The same case steers both the encoder
// and tgaExpected(), so a new field has to be understood by both if it alters the pixels.
void TestReaders::readsTga_data() {
    QTest::addColumn<TgaCase>("c");
    auto row = [](const char* name, TgaCase c) { QTest::newRow(name) << c; };
    row("true 24 bottom-up", {});
    row("true 24 top-down, image id",
        TgaCase().set(&TgaCase::topDown, true).set(&TgaCase::id, QByteArray("made by the test")));
    row("true 24 right-to-left", TgaCase().set(&TgaCase::rightToLeft, true));
    row("true 24 top-down right-to-left",
        TgaCase().set(&TgaCase::topDown, true).set(&TgaCase::rightToLeft, true));
    // The file carries a colour map its pixels do not use, so the reader has to step over it to
    // find the first pixel.
    row("true 24 with unused colour map", TgaCase().set(&TgaCase::spareMap, true));
    row("true 32 alpha, footer",
        TgaCase().set(&TgaCase::depth, 32).set(&TgaCase::alphaBits, 8).set(&TgaCase::footer, true));
    // No alpha bits are declared, so the expected picture is opaque even though each pixel has a
    // fourth byte.
    row("true 32 without alpha bits", TgaCase().set(&TgaCase::depth, 32));
    row("true 16 attribute alpha", TgaCase().set(&TgaCase::depth, 16).set(&TgaCase::alphaBits, 1));
    row("true 16 without alpha bits", TgaCase().set(&TgaCase::depth, 16));
    row("true 15", TgaCase().set(&TgaCase::depth, 15).set(&TgaCase::footer, true));
    row("mapped 24-bit entries", TgaCase()
                                     .set(&TgaCase::imageType, 1)
                                     .set(&TgaCase::depth, 8)
                                     .set(&TgaCase::mapEntryBits, 24));
    // The map's first entry has number 40, so the 63 colours take indices 40 to 102. A reader
    // counting from 0 would pick wrong colours or run off the map.
    row("mapped 24-bit entries, first entry 40", TgaCase()
                                                     .set(&TgaCase::imageType, 1)
                                                     .set(&TgaCase::depth, 8)
                                                     .set(&TgaCase::mapEntryBits, 24)
                                                     .set(&TgaCase::mapFirst, 40)
                                                     .set(&TgaCase::footer, true));
    row("mapped 32-bit entries with alpha", TgaCase()
                                                .set(&TgaCase::imageType, 1)
                                                .set(&TgaCase::depth, 8)
                                                .set(&TgaCase::alphaBits, 8)
                                                .set(&TgaCase::mapEntryBits, 32)
                                                .set(&TgaCase::mapFirst, 3));
    row("mapped 32-bit entries without alpha bits", TgaCase()
                                                        .set(&TgaCase::imageType, 1)
                                                        .set(&TgaCase::depth, 8)
                                                        .set(&TgaCase::mapEntryBits, 32));
    row("mapped 16-bit entries", TgaCase()
                                     .set(&TgaCase::imageType, 1)
                                     .set(&TgaCase::depth, 8)
                                     .set(&TgaCase::mapEntryBits, 16)
                                     .set(&TgaCase::topDown, true));
    row("mapped 15-bit entries", TgaCase()
                                     .set(&TgaCase::imageType, 1)
                                     .set(&TgaCase::depth, 8)
                                     .set(&TgaCase::mapEntryBits, 15));
    row("grey 8", TgaCase().set(&TgaCase::imageType, 3).set(&TgaCase::depth, 8));
    row("grey 16 with alpha",
        TgaCase().set(&TgaCase::imageType, 3).set(&TgaCase::depth, 16).set(&TgaCase::alphaBits, 8));
    row("grey 16 without alpha bits",
        TgaCase().set(&TgaCase::imageType, 3).set(&TgaCase::depth, 16));
    row("packed true 24", TgaCase().set(&TgaCase::imageType, 10));
    row("packed true 24 top-down, footer", TgaCase()
                                               .set(&TgaCase::imageType, 10)
                                               .set(&TgaCase::topDown, true)
                                               .set(&TgaCase::footer, true));
    row("packed true 32 alpha", TgaCase()
                                    .set(&TgaCase::imageType, 10)
                                    .set(&TgaCase::depth, 32)
                                    .set(&TgaCase::alphaBits, 8));
    row("packed true 16 attribute alpha", TgaCase()
                                              .set(&TgaCase::imageType, 10)
                                              .set(&TgaCase::depth, 16)
                                              .set(&TgaCase::alphaBits, 1));
    row("packed true 15 right-to-left", TgaCase()
                                            .set(&TgaCase::imageType, 10)
                                            .set(&TgaCase::depth, 15)
                                            .set(&TgaCase::rightToLeft, true));
    row("packed mapped, first entry 7", TgaCase()
                                            .set(&TgaCase::imageType, 9)
                                            .set(&TgaCase::depth, 8)
                                            .set(&TgaCase::mapEntryBits, 24)
                                            .set(&TgaCase::mapFirst, 7));
    row("packed grey 8", TgaCase().set(&TgaCase::imageType, 11).set(&TgaCase::depth, 8));
    row("packed grey 16 with alpha", TgaCase()
                                         .set(&TgaCase::imageType, 11)
                                         .set(&TgaCase::depth, 16)
                                         .set(&TgaCase::alphaBits, 8));
    // Here packets may run on past a row end, so the reader has to carry an unfinished packet into
    // the next row. Other rows of the table repeat this for other pixel sizes and for top-down
    // order.
    row("packets across rows, true 24",
        TgaCase().set(&TgaCase::imageType, 10).set(&TgaCase::acrossRows, true));
    row("packets across rows, true 32 top-down", TgaCase()
                                                     .set(&TgaCase::imageType, 10)
                                                     .set(&TgaCase::depth, 32)
                                                     .set(&TgaCase::alphaBits, 8)
                                                     .set(&TgaCase::topDown, true)
                                                     .set(&TgaCase::acrossRows, true));
    row("packets across rows, mapped", TgaCase()
                                           .set(&TgaCase::imageType, 9)
                                           .set(&TgaCase::depth, 8)
                                           .set(&TgaCase::mapEntryBits, 16)
                                           .set(&TgaCase::acrossRows, true));
    row("packets across rows, grey", TgaCase()
                                         .set(&TgaCase::imageType, 11)
                                         .set(&TgaCase::depth, 8)
                                         .set(&TgaCase::acrossRows, true));
}

// The reduced picture is what gets written, not the reference itself, so the round trip is
// expected to be lossless. Checking the format as well shows which reader the content was assigned
// to.
void TestReaders::readsTga() {
    QFETCH(TgaCase, c);
    const QImage want = tgaExpected(reference(), c);
    const QByteArray bytes = writeTga(want, c);
    QByteArray format;
    const QImage got = readBack(bytes, &format);
    QVERIFY(!got.isNull());
    QCOMPARE(format, QByteArray("tga"));
    const QString diff = firstDifference(got, want);
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
}

// For the palette cases the colour list matches what bits and planes can address: 1 bit in 1 plane
// gives 2 colours, 1 bit in 2 planes or 2 bits in 1 plane gives 4, and 4 bits in all gives 16.
void TestReaders::readsPcx_data() {
    QTest::addColumn<PcxCase>("c");
    auto row = [](const char* name, PcxCase c) { QTest::newRow(name) << c; };
    const QList<QRgb> two = {qRgb(20, 30, 120), qRgb(250, 220, 10)};
    const QList<QRgb> blackWhite = {qRgb(0, 0, 0), qRgb(255, 255, 255)};
    const QList<QRgb> four = {qRgb(0, 0, 0), qRgb(85, 255, 255), qRgb(255, 85, 255),
                              qRgb(255, 255, 255)};
    row("24-bit", PcxCase().set(&PcxCase::planes, 3).set(&PcxCase::palette, PcxPalette::Header));
    // Padding makes each stored line longer than its pixels need. The reader has to follow the
    // line length in the header and drop the surplus, or every later plane and line shifts.
    row("24-bit, padded lines", PcxCase()
                                    .set(&PcxCase::planes, 3)
                                    .set(&PcxCase::palette, PcxPalette::Header)
                                    .set(&PcxCase::padding, 6));
    row("24-bit, runs across planes and lines", PcxCase()
                                                    .set(&PcxCase::planes, 3)
                                                    .set(&PcxCase::palette, PcxPalette::Header)
                                                    .set(&PcxCase::acrossLines, true));
    row("24-bit unpacked", PcxCase()
                               .set(&PcxCase::planes, 3)
                               .set(&PcxCase::encoding, 0)
                               .set(&PcxCase::palette, PcxPalette::Header));
    row("8-bit with palette", {});
    // The picture size comes from the difference of the window corners: with xmin 5 and a width of
    // 37, xmax is 41. Taking xmax alone as the size would be wrong here.
    row("8-bit, window offset", PcxCase().set(&PcxCase::xmin, 5).set(&PcxCase::ymin, 9));
    row("8-bit, padded lines, runs across lines",
        PcxCase().set(&PcxCase::padding, 4).set(&PcxCase::acrossLines, true));
    row("8-bit unpacked", PcxCase().set(&PcxCase::encoding, 0));
    row("8-bit without palette is grey", PcxCase().set(&PcxCase::palette, PcxPalette::NoTail));
    row("1-bit, empty header palette", PcxCase()
                                           .set(&PcxCase::bits, 1)
                                           .set(&PcxCase::version, 2)
                                           .set(&PcxCase::palette, PcxPalette::EmptyHeader)
                                           .set(&PcxCase::colours, blackWhite));
    row("1-bit, header palette", PcxCase()
                                     .set(&PcxCase::bits, 1)
                                     .set(&PcxCase::palette, PcxPalette::Header)
                                     .set(&PcxCase::colours, two)
                                     .set(&PcxCase::padding, 2));
    row("1-bit 4 planes", PcxCase()
                              .set(&PcxCase::bits, 1)
                              .set(&PcxCase::planes, 4)
                              .set(&PcxCase::palette, PcxPalette::Header)
                              .set(&PcxCase::colours, sixteen));
    row("1-bit 4 planes, runs across planes and lines",
        PcxCase()
            .set(&PcxCase::bits, 1)
            .set(&PcxCase::planes, 4)
            .set(&PcxCase::palette, PcxPalette::Header)
            .set(&PcxCase::colours, sixteen)
            .set(&PcxCase::acrossLines, true));
    row("1-bit 2 planes", PcxCase()
                              .set(&PcxCase::bits, 1)
                              .set(&PcxCase::planes, 2)
                              .set(&PcxCase::palette, PcxPalette::Header)
                              .set(&PcxCase::colours, four));
    row("2-bit", PcxCase()
                     .set(&PcxCase::bits, 2)
                     .set(&PcxCase::palette, PcxPalette::Header)
                     .set(&PcxCase::colours, four));
    row("4-bit", PcxCase()
                     .set(&PcxCase::bits, 4)
                     .set(&PcxCase::palette, PcxPalette::Header)
                     .set(&PcxCase::colours, sixteen)
                     .set(&PcxCase::xmin, 3));
    // The header holds no usable palette, so the reader has to supply these colours itself.
    row("4 planes, version 3 without palette", PcxCase()
                                                   .set(&PcxCase::bits, 1)
                                                   .set(&PcxCase::planes, 4)
                                                   .set(&PcxCase::version, 3)
                                                   .set(&PcxCase::palette, PcxPalette::EmptyHeader)
                                                   .set(&PcxCase::colours, ega));
    row("4-bit unpacked", PcxCase()
                              .set(&PcxCase::bits, 4)
                              .set(&PcxCase::encoding, 0)
                              .set(&PcxCase::palette, PcxPalette::Header)
                              .set(&PcxCase::colours, sixteen));
}

void TestReaders::readsPcx() {
    QFETCH(PcxCase, c);
    QImage want = pcxExpected(reference(), c);
    // Makes sure the grey picture has more shades than the 16 colours a PCX header can hold, so
    // the row cannot be passed by a header palette.
    if (c.palette == PcxPalette::NoTail)
        QVERIFY(distinctColours(want).size() > 16);
    const QByteArray bytes = writePcx(want, c);
    QByteArray format;
    const QImage got = readBack(bytes, &format);
    QVERIFY(!got.isNull());
    QCOMPARE(format, QByteArray("pcx"));
    const QString diff = firstDifference(got, want);
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
}

void TestReaders::imageReaderUsesOwnReaders() {
    const QList<QByteArray> formats = QImageReader::supportedImageFormats();
    QVERIFY(formats.contains("pcx"));
    QVERIFY(formats.contains("tga"));

    // Made opaque because PCX would drop the alpha and the comparison covers it.
    const QImage picture = mapPixels(reference(), opaque);
    QByteArray pcx = writePcx(picture, {});
    QBuffer pcxBuffer(&pcx);
    QVERIFY(pcxBuffer.open(QIODevice::ReadOnly));
    QImageReader pcxReader(&pcxBuffer, "pcx");
    QVERIFY2(firstDifference(pcxReader.read(), picture).isEmpty(),
             qPrintable(pcxReader.errorString()));

    // Qt's TGA reader answers to "tga" as well, so ours is asked directly.
    const TgaCase packedMapped = TgaCase()
                                     .set(&TgaCase::imageType, 9)
                                     .set(&TgaCase::depth, 8)
                                     .set(&TgaCase::mapEntryBits, 24);
    QByteArray tga = writeTga(picture, packedMapped);
    QBuffer tgaBuffer(&tga);
    QVERIFY(tgaBuffer.open(QIODevice::ReadOnly));
    auto handler = createOwnReader(&tgaBuffer);
    QVERIFY(handler);
    QImage img;
    QVERIFY(handler->read(&img));
    QVERIFY(firstDifference(img, picture).isEmpty());

    QByteArray format;
    // Fresh buffers over the same bytes, since the earlier ones have already been read from. A
    // QBuffer works on the array it is given, so both arrays must outlive them.
    QBuffer again(&tga);
    QVERIFY(again.open(QIODevice::ReadOnly));
    QVERIFY(ownReaderFormat(&again, &format));
    QCOMPARE(format, QByteArray("tga"));
    QBuffer againPcx(&pcx);
    QVERIFY(againPcx.open(QIODevice::ReadOnly));
    QVERIFY(ownReaderFormat(&againPcx, &format));
    QCOMPARE(format, QByteArray("pcx"));
}

// The cuts leave the whole header and a few bytes more: 18 + 22 for TGA and 128 + 12 for PCX. The
// size must be known from that, while decoding has to fail for want of pixels. The window offset
// checks that the PCX size is a difference and not the far corner.
void TestReaders::reportsSizeFromHeaderAlone() {
    const QImage picture = mapPixels(reference(), opaque);
    const QByteArray files[] = {
        writeTga(picture, TgaCase().set(&TgaCase::imageType, 10)).left(40),
        writePcx(picture, PcxCase().set(&PcxCase::xmin, 100).set(&PcxCase::ymin, 200)).left(140)};
    for (const QByteArray& bytes : files) {
        QTemporaryDir dir;
        QImageReader reader(saveAs(dir, bytes));
        reader.setDecideFormatFromContent(true);
        QCOMPARE(reader.size(), picture.size());
        QVERIFY(reader.read().isNull());
    }
}

void TestReaders::truncatedFilesGiveNoPicture_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("dataStart");
    QTest::addColumn<int>("tail"); // bytes after the pixels
    const QImage picture = reference();
    auto add = [](const char* name, const QByteArray& bytes, int start, int tail) {
        QTest::newRow(name) << bytes << start << tail;
    };
    add("tga true 24", writeTga(picture, {}), 18, 0);
    add("tga packed true 32",
        writeTga(picture, TgaCase()
                              .set(&TgaCase::imageType, 10)
                              .set(&TgaCase::depth, 32)
                              .set(&TgaCase::alphaBits, 8)),
        18, 0);
    // The two id bytes move the start from 18 to 20. The colour map begins there, ahead of the
    // pixels, so the cuts around that point fall at the edge of the map.
    const TgaCase mapped = TgaCase()
                               .set(&TgaCase::imageType, 9)
                               .set(&TgaCase::depth, 8)
                               .set(&TgaCase::mapEntryBits, 24)
                               .set(&TgaCase::id, QByteArray("id"));
    add("tga packed mapped", writeTga(picture, mapped), 20, 0);
    add("pcx 24-bit",
        writePcx(picture,
                 PcxCase().set(&PcxCase::planes, 3).set(&PcxCase::palette, PcxPalette::Header)),
        128, 0);
    add("pcx 4 planes",
        writePcx(mapPixels(picture, [](QRgb p) { return nearest(p, sixteen); }),
                 PcxCase()
                     .set(&PcxCase::bits, 1)
                     .set(&PcxCase::planes, 4)
                     .set(&PcxCase::palette, PcxPalette::Header)
                     .set(&PcxCase::colours, sixteen)),
        128, 0);
    // The tail is one marker byte and 256 * 3 palette bytes, 769 in all. It is kept out of the
    // cuts because an 8-bit file that has lost only its palette still reads, as a grey picture.
    add("pcx 8-bit", writePcx(mapPixels(picture, opaque), {}), 128, 769);
}

void TestReaders::truncatedFilesGiveNoPicture() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, dataStart);
    QFETCH(int, tail);
    const int end = int(bytes.size()) - tail;
    // The uncut file has to read first; otherwise the null results below would prove nothing about
    // cutting.
    QVERIFY(!readBack(bytes).isNull());
    // For a start of 18 the first cuts are 1, 9, 17, 18 and 19: inside the header, just short of
    // it, exactly after it and one byte beyond. A PCX run takes two bytes, so if the data ends in
    // one, the last two cuts remove it whole and split it.
    const int cuts[] = {1,         dataStart / 2, dataStart - 1,
                        dataStart, dataStart + 1, (dataStart + end) / 2,
                        end - 2,   end - 1};
    for (int cut : cuts)
        QVERIFY2(readBack(bytes.left(cut)).isNull(), qPrintable(QString::number(cut)));
}

void TestReaders::hugeHeadersRefusedBeforeDecoding_data() {
    QTest::addColumn<QByteArray>("head");
    // Builds a bare 18-byte header with little-endian width and height. The device that serves it
    // adds zeros, which are valid grey pixels, so nothing but the size speaks against the file.
    auto tga = [](int w, int h) {
        QByteArray b(18, '\0');
        b[2] = 3; // grey: one byte a pixel
        qToLittleEndian<quint16>(quint16(w), b.data() + 12);
        qToLittleEndian<quint16>(quint16(h), b.data() + 14);
        b[16] = 8;
        b[17] = 0x20;
        return b;
    };
    // The window starts at 0, so the corners are one less than the size: xmax 65534 means 65535
    // pixels.
    auto pcx = [](int xmax, int ymax, int bits) {
        QByteArray b(128, '\0');
        b[0] = 0x0a;
        b[1] = 5;
        b[2] = 0; // unpacked, so zeros are pixels
        b[3] = char(bits);
        qToLittleEndian<quint16>(quint16(xmax), b.data() + 8);
        qToLittleEndian<quint16>(quint16(ymax), b.data() + 10);
        b[65] = 1;
        qToLittleEndian<quint16>(quint16(((xmax + 1) * bits + 7) / 8), b.data() + 66);
        return b;
    };
    QTest::newRow("tga 65535 x 65535") << tga(65535, 65535);
    // 65535 * 3815 is 250,016,025 pixels; the last PCX row below has the same size, as ymax 3814
    // means 3815 lines.
    QTest::newRow("tga just over the pixel cap") << tga(65535, 3815);
    QTest::newRow("pcx 65535 x 65535") << pcx(65534, 65534, 8);
    // A single line of 65536 pixels is small in total, so it has to be refused for its width. One
    // bit a pixel keeps the line length at 8192; at 8 bits it would be 65536 and wrap to 0 in the
    // 16-bit field.
    QTest::newRow("pcx 65536 wide") << pcx(65535, 0, 1);
    QTest::newRow("pcx just over the pixel cap") << pcx(65534, 3814, 8);
}

void TestReaders::hugeHeadersRefusedBeforeDecoding() {
    QFETCH(QByteArray, head);
    // Without Qt's own limit, only the readers' cap stands in the way.
    const int limit = QImageReader::allocationLimit();
    // The limit is global to all QImageReaders, hence the saved value. 0 switches it off.
    QImageReader::setAllocationLimit(0);
    // The endless zeros mean a decoder would not run out of data, so a failed read cannot be put
    // down to a short file.
    StreamDevice device(head, true);
    QByteArray format;
    // The device cannot seek, so this check must leave the header unread for createOwnReader() to
    // find.
    QVERIFY(ownReaderFormat(&device, &format));
    auto handler = createOwnReader(&device);
    QVERIFY(handler);
    QImage img;
    const bool read = handler->read(&img);
    // Put back before the result is checked, because a failing QVERIFY returns from the test at
    // once.
    QImageReader::setAllocationLimit(limit);
    QVERIFY(!read);
    QVERIFY(img.isNull());
    // Under 1 MiB served, counting read-ahead, shows the refusal came before the pixels for the
    // large sizes, which would need some 250 million bytes or more. The one-line PCX needs only
    // 8192, so there the failed read is what counts.
    QVERIFY2(device.served() < 1 << 20, qPrintable(QString::number(device.served())));
}

void TestReaders::otherContentNotClaimed_data() {
    QTest::addColumn<QByteArray>("bytes");
    const QImage picture = reference();
    // TGA has no signature at its start, so it can be recognised only by plausible header fields.
    // Real files of other kinds show whether that check is strict enough.
    for (const char* format : {"png", "jpg", "bmp", "ppm", "xpm", "ico"}) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        QVERIFY(buffer.open(QIODevice::WriteOnly));
        QVERIFY(picture.save(&buffer, format));
        QTest::newRow(format) << bytes;
    }
    // The length is given because the literal contains zero bytes, at which the constructor would
    // otherwise stop.
    QTest::newRow("gif") << QByteArray("GIF89a\x25\0\x17\0\xf7\0\0", 13) + QByteArray(200, 'x');
    QTest::newRow("text") << QByteArray("a.jpg\r\nb.jpg\r\n").repeated(20);
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("zeros") << QByteArray(4096, '\0');
    for (quint32 seed = 1; seed <= 40; ++seed) {
        QRandomGenerator random(seed);
        QByteArray bytes(2048, '\0');
        // Fills whole 32-bit words, 2048 / 4 = 512 of them. Fixed seeds give the same bytes on
        // every run, so a failing row can be repeated.
        random.fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
        QTest::newRow(qPrintable(QStringLiteral("random %1").arg(seed))) << bytes;
    }
}

// All three checks share one buffer without rewinding, so each relies on the one before having
// left the position alone.
void TestReaders::otherContentNotClaimed() {
    QFETCH(QByteArray, bytes);
    QBuffer buffer(&bytes);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    QVERIFY(!TgaHandler::canRead(&buffer));
    QVERIFY(!PcxHandler::canRead(&buffer));
    QByteArray format;
    QVERIFY(!ownReaderFormat(&buffer, &format));
}

void TestReaders::claimingOnlyPeeks() {
    const QImage picture = mapPixels(reference(), opaque);
    for (QByteArray bytes : {writeTga(picture, {}), writePcx(picture, {})}) {
        QBuffer buffer(&bytes);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        QVERIFY(buffer.seek(0));
        // The inequality holds only if exactly one of the two handlers claims the file; both or
        // neither would fail.
        QVERIFY(TgaHandler::canRead(&buffer) != PcxHandler::canRead(&buffer));
        QCOMPARE(buffer.pos(), 0);
        QByteArray format;
        QVERIFY(ownReaderFormat(&buffer, &format));
        QCOMPARE(buffer.pos(), 0);
        auto handler = createOwnReader(&buffer);
        QVERIFY(handler);
        // Even creating the handler must not consume anything: the read below starts from the
        // header.
        QCOMPARE(buffer.pos(), 0);
        QImage img;
        QVERIFY(handler->read(&img));
        QVERIFY(firstDifference(img, picture).isEmpty());
    }
}

void TestReaders::readsFromStreams_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QImage>("want");
    const QImage picture = mapPixels(reference(), opaque);
    // The palette follows the pixels, and a stream allows no jump ahead to fetch it. The reader
    // has to get through the pixels before it can know their colours.
    QTest::newRow("pcx 8-bit, palette at the end") << writePcx(picture, {}) << picture;
    // Here the stream simply ends after the pixels, and the reader has to take that as a grey
    // picture and not as an error.
    QTest::newRow("pcx 8-bit, no palette")
        << writePcx(mapPixels(picture, grey), PcxCase().set(&PcxCase::palette, PcxPalette::NoTail))
        << mapPixels(picture, grey);
    QTest::newRow("tga packed 24")
        << writeTga(picture, TgaCase().set(&TgaCase::imageType, 10).set(&TgaCase::footer, true))
        << picture;
}

void TestReaders::readsFromStreams() {
    QFETCH(QByteArray, bytes);
    QFETCH(QImage, want);
    StreamDevice stream(bytes, false);
    auto handler = createOwnReader(&stream);
    QVERIFY(handler);
    QImage img;
    QVERIFY(handler->read(&img));
    const QString diff = firstDifference(img, want);
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
}

// Photo-like noise makes packets of every length; read from a file of several
// read chunks and from a stream that trickles, they fall on buffer ends
// everywhere.
void TestReaders::packetsAcrossReadChunks() {
    // 1400 * 1000 pixels of three bytes make 4.2 million bytes unpacked, enough for the packed
    // files to stay above the size demanded below.
    QImage noisy(1400, 1000, QImage::Format_ARGB32);
    QRandomGenerator rng(7);
    for (int y = 0; y < noisy.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(noisy.scanLine(y));
        for (int x = 0; x < noisy.width(); ++x) {
            // About one pixel in four is shifted by 40, which breaks up the runs of seven equal
            // pixels at irregular places. The fixed seed keeps the picture the same from run to
            // run.
            const int n = rng.bounded(4u) == 0 ? 40 : 0;
            line[x] = qRgb((x / 7 + n) & 255, (y / 5 + n) & 255, ((x / 7 + y / 5) * 3 + n) & 255);
        }
    }
    const QList<std::pair<const char*, QByteArray>> files = {
        {"tga",
         writeTga(noisy, TgaCase().set(&TgaCase::imageType, 10).set(&TgaCase::acrossRows, true))},
        {"pcx",
         writePcx(noisy,
                  PcxCase().set(&PcxCase::planes, 3).set(&PcxCase::palette, PcxPalette::Header))},
    };
    for (const auto& [name, bytes] : files) {
        // Guards the premise of the test: a smaller file might fit in too few chunks to put
        // packets on their borders.
        QVERIFY2(bytes.size() > 2 * 1024 * 1024, name);
        const QImage got = readBack(bytes);
        const QString diff = firstDifference(got, noisy);
        QVERIFY2(diff.isEmpty(), qPrintable(QStringLiteral("%1: %2").arg(name, diff)));

        // Five shares no factor with the 2 bytes of a PCX run or the 4 bytes of a 24-bit TGA run
        // packet, so the break between reads keeps shifting through the packets and does not
        // settle on their ends.
        StreamDevice trickle(bytes, false, 5);
        const auto handler = createOwnReader(&trickle);
        QVERIFY(handler);
        QImage streamed;
        QVERIFY(handler->read(&streamed));
        const QString streamDiff = firstDifference(streamed, noisy);
        QVERIFY2(streamDiff.isEmpty(),
                 qPrintable(QStringLiteral("%1 trickled: %2").arg(name, streamDiff)));
    }
}

// The moc file has to be included after the class, because a Q_OBJECT class defined in a .cpp file
// is not visible to moc's output otherwise.
KORVANE_TEST_MAIN(TestReaders)
#include "test_readers.moc"
