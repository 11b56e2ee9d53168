/*
 * Compares the loader's GIF pictures with those of Qt's reader for files put together by writeGif.
 * A table row holds a GifPicture, made by still() and altered by withFrame() or small lambdas, or
 * bytes already spoiled; the test writes the data under a fresh name and loads it with a
 * RowRecorder attached. Three pairs of slots cover exact pixels and metadata, the rows handed over
 * during decoding, and damaged data. Qt's result serves as a reference in all three, so they need
 * Qt's GIF support at run time.
 */
#include "platform/decoder.h"
#include "support/gifwriter.h"
#include "support/rowrecorder.h"
#include "support/testsupport.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageReader>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The shift moves red and blue, so a local table is not mistaken for the global one: colour 0 is
// (0, 17, 255) without it and (100, 17, 155) with a shift of 100.
QList<QRgb> palette(int count, int shift = 0) {
    QList<QRgb> colours;
    for (int i = 0; i < count; ++i)
        colours << qRgb((i * 37 + shift) % 256, (i * 91 + 17) % 256, 255 - (i * 53 + shift) % 256);
    return colours;
}

// One frame of noise filling a screen of the given size.
GifPicture still(QSize size, int colours = 16) {
    GifPicture p;
    p.screen = size;
    p.colours = palette(colours);
    GifFrame f;
    f.rect = QRect(QPoint(0, 0), size);
    f.indices = gifNoise(size, colours, quint32(size.width() * 7 + size.height()));
    p.frames << f;
    return p;
}

// Rectangle and indexes change together, as there must be one index for each pixel of the frame.
// The noise is asked for in 16 colours, so the table in use needs at least that many entries. The
// picture comes in by value, which leaves the caller's own unchanged.
GifPicture withFrame(GifPicture p, QRect rect) {
    p.frames[0].rect = rect;
    p.frames[0].indices = gifNoise(rect.size(), 16, quint32(rect.x() + rect.width() * 3));
    return p;
}

QImage readWithQt(const QByteArray& data) {
    QByteArray copy = data;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return reader.read();
}

} // namespace

// Lets a GifPicture be stored in a test table's column. The macro has to stand at global scope,
// outside the unnamed namespace.
Q_DECLARE_METATYPE(GifPicture)

class TestGifDecode : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt runs this before each row of each test, so a missing temporary folder fails here and not
    // in a later file operation.
    void init() { QVERIFY(m_dir.isValid()); }
    void pixelsMatchQt_data();
    void pixelsMatchQt();
    void rowsArePublishedAsTheyArrive_data();
    void rowsArePublishedAsTheyArrive();
    void damagedFilesGiveWhatTheyGaveBefore_data();
    void damagedFilesGiveWhatTheyGaveBefore();

private:
    // Each call counts up and gives a new name, so a test has to keep the result to write and load
    // the same file.
    QString path() { return m_dir.filePath(QStringLiteral("p%1.gif").arg(++m_files)); }
    QTemporaryDir m_dir;
    int m_files = 0;
};

void TestGifDecode::pixelsMatchQt_data() {
    QTest::addColumn<GifPicture>("picture");
    QTest::addColumn<QImage::Format>("format");
    const QSize odd(37, 23);
    const GifPicture plain = still(odd);
    // A transparent index goes with ARGB32 in the rows below, even index 200 with only 16 colours;
    // the other rows expect RGB32.
    auto transparent = [](GifPicture p, int index) {
        p.frames[0].transparent = index;
        return p;
    };
    auto local = [](GifPicture p, bool global) {
        p.frames[0].colours = palette(16, 100);
        if (!global)
            p.colours.clear();
        return p;
    };
    auto interlaced = [](GifPicture p) {
        p.frames[0].interlaced = true;
        return p;
    };
    QTest::newRow("global table") << plain << QImage::Format_RGB32;
    QTest::newRow("global table, 2 colours") << still(odd, 2) << QImage::Format_RGB32;
    QTest::newRow("global table, 256 colours") << still(odd, 256) << QImage::Format_RGB32;
    QTest::newRow("transparent index") << transparent(plain, 3) << QImage::Format_ARGB32;
    QTest::newRow("transparent index beyond the table")
        << transparent(plain, 200) << QImage::Format_ARGB32;
    QTest::newRow("local table beside a global one") << local(plain, true) << QImage::Format_RGB32;
    QTest::newRow("local table only") << local(plain, false) << QImage::Format_RGB32;
    QTest::newRow("local table, transparent index")
        << transparent(local(plain, true), 5) << QImage::Format_ARGB32;
    QTest::newRow("interlaced") << interlaced(plain) << QImage::Format_RGB32;
    QTest::newRow("interlaced, transparent index")
        << transparent(interlaced(plain), 1) << QImage::Format_ARGB32;
    // Interlaced rows come in four passes starting at rows 0, 4, 2 and 1, with steps of 8, 8, 4
    // and 2. Up to 4 rows at least one pass is empty, and from 9 on the first pass has two rows,
    // so these heights meet each boundary.
    for (int h = 1; h <= 10; ++h)
        QTest::addRow("interlaced, %d rows", h) << interlaced(still(QSize(5, h))) << QImage::Format_RGB32;
    // The frame covers columns 5 to 24 and rows 3 to 13 of a 37 x 23 screen, so pixels remain on
    // all four sides for the loader to fill.
    GifPicture offset = withFrame(plain, QRect(5, 3, 20, 11));
    offset.background = 7;
    QTest::newRow("frame inside the screen: background") << offset << QImage::Format_RGB32;
    QTest::newRow("frame inside the screen: transparent")
        << transparent(offset, 2) << QImage::Format_ARGB32;
    QTest::newRow("frame inside the screen: transparent index beyond the table")
        << transparent(offset, 200) << QImage::Format_ARGB32;
    QTest::newRow("frame inside the screen, interlaced")
        << interlaced(offset) << QImage::Format_RGB32;
    QTest::newRow("frame inside the screen, local table only")
        << local(offset, false) << QImage::Format_RGB32;
    QTest::newRow("frame over the right and bottom edges")
        << withFrame(plain, QRect(30, 15, 20, 20)) << QImage::Format_RGB32;
    QTest::newRow("frame beyond the screen") << withFrame(plain, QRect(40, 0, 8, 8))
                                             << QImage::Format_RGB32;
    GifPicture noScreen = withFrame(plain, QRect(4, 6, 13, 9));
    noScreen.screen = QSize(0, 0);
    QTest::newRow("screen of no size: the frame's corner") << noScreen << QImage::Format_RGB32;
    QTest::newRow("one pixel") << still(QSize(1, 1)) << QImage::Format_RGB32;
    QTest::newRow("one row") << still(QSize(301, 1)) << QImage::Format_RGB32;
    QTest::newRow("one column") << still(QSize(1, 77)) << QImage::Format_RGB32;
    // Left to Qt's reader: still its picture.
    GifPicture animated = plain;
    animated.frames << withFrame(plain, QRect(2, 2, 9, 9)).frames[0];
    QTest::newRow("animated: the first frame") << animated << QImage::Format_RGB32;
    QTest::newRow("interlaced frame taller than the screen")
        << interlaced(withFrame(plain, QRect(0, 10, 37, 20))) << QImage::Format_RGB32;
}

void TestGifDecode::pixelsMatchQt() {
    QFETCH(GifPicture, picture);
    QFETCH(QImage::Format, format);
    const QByteArray data = writeGif(picture);
    QVERIFY(!data.isEmpty());
    const QString file = path();
    QVERIFY(writeFile(file, data));
    const QImage qt = readWithQt(data);
    QVERIFY(!qt.isNull());
    RowRecorder rows;
    const QImage ours = NViewLibLoad(file, 0, &rows);
    QCOMPARE(ours.format(), format);
    QCOMPARE(ours.format(), qt.format());
    QCOMPARE(ours.size(), qt.size());
    // Whole words: the transparent pixels' colours and RGB32's unused byte
    // must be Qt's too.
    for (int y = 0; y < qt.height(); ++y)
        QVERIFY2(std::memcmp(ours.constScanLine(y), qt.constScanLine(y), size_t(qt.width()) * 4) == 0,
                 qPrintable(QStringLiteral("row %1 differs").arg(y)));
    QCOMPARE(ours.dotsPerMeterX(), qt.dotsPerMeterX());
    QCOMPARE(ours.dotsPerMeterY(), qt.dotsPerMeterY());
    QCOMPARE(ours.colorSpace(), qt.colorSpace());
    // Published rows are optional here: when none were recorded, just the finished picture is
    // compared.
    if (!rows.published.isEmpty()) {
        const QString problems = rows.problemsAgainst(ours, ours.height());
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
    }
}

void TestGifDecode::rowsArePublishedAsTheyArrive_data() {
    QTest::addColumn<GifPicture>("picture");
    QTest::addColumn<int>("firstAtMost");
    const int h = 300;
    const GifPicture plain = still(QSize(64, h), 256);
    // A limit of 300 / 10 = 30 rows for the first report fails a loader that waits for the whole
    // picture; the interlaced row below allows all 300.
    QTest::newRow("full frame") << plain << h / 10;
    GifPicture transparent = plain;
    transparent.frames[0].transparent = 0;
    QTest::newRow("transparent index") << transparent << h / 10;
    // The rows above the frame are there before any of the frame's.
    QTest::newRow("frame lower in the screen") << withFrame(plain, QRect(8, 100, 40, 150)) << 100;
    // An interlaced frame comes whole.
    GifPicture interlaced = plain;
    interlaced.frames[0].interlaced = true;
    QTest::newRow("interlaced") << interlaced << h;
}

void TestGifDecode::rowsArePublishedAsTheyArrive() {
    QFETCH(GifPicture, picture);
    QFETCH(int, firstAtMost);
    const QString file = path();
    QVERIFY(writeFile(file, writeGif(picture)));
    RowRecorder rows;
    const QImage whole = NViewLibLoad(file, 0, &rows);
    QVERIFY(!whole.isNull());
    const QString problems = rows.problemsAgainst(whole, firstAtMost);
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
    QCOMPARE(whole, readWithQt(readFile(file)));
}

void TestGifDecode::damagedFilesGiveWhatTheyGaveBefore_data() {
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("picture");
    const QByteArray gif = writeGif(still(QSize(120, 90), 256));
    // Cut inside the frame: no picture, as before.
    for (const double cut : {0.01, 0.3, 0.95})
        QTest::addRow("cut at %.2f", cut) << gif.left(qsizetype(gif.size() * cut)) << false;
    // Sub-blocks intact but their codes spoiled: whatever Qt's reader makes
    // of them, which giflib refuses or reads the same. The first block's
    // length follows the header, the table, the frame's descriptor and its
    // code size.
    const int blocks = 13 + 3 * 256 + 10 + 1;
    // The first length byte is at 13 + 768 + 10 + 1 = 792. Full blocks take 256 bytes with their
    // length, so the next ones follow at 1048, 1304 and so on, and the remainder check leaves
    // those bytes alone. Changing one would break the chain of blocks and not just the codes.
    for (const int at : {800, 1500, 5000, 9000}) {
        QByteArray spoiled = gif;
        for (int p = at; p < at + 40; ++p)
            if ((p - blocks) % 256 != 0)
                spoiled[p] = char(0xff - spoiled[p]);
        // Whether a picture is expected is asked of Qt while the table is built, since spoiled
        // codes can still decode.
        QTest::addRow("codes spoiled at %d", at) << spoiled << !readWithQt(spoiled).isNull();
    }
    // A screen past the pixel cap, with a small frame.
    QByteArray huge = gif;
    // Bytes 6 to 9 are the screen's width and height, right after the six-byte signature.
    huge[6] = huge[7] = huge[8] = huge[9] = char(0xff);
    QTest::newRow("screen of 65535 x 65535") << huge << false;
}

void TestGifDecode::damagedFilesGiveWhatTheyGaveBefore() {
    QFETCH(QByteArray, data);
    QFETCH(bool, picture);
    const QString file = path();
    QVERIFY(writeFile(file, data));
    RowRecorder rows;
    const QImage ours = NViewLibLoad(file, 0, &rows);
    // The file and memory entries must agree on whether there is a picture; its pixels are
    // compared with Qt's just when one is expected.
    QCOMPARE(!ours.isNull(), picture);
    QCOMPARE(!decodePictureData(data).isNull(), picture);
    if (picture)
        QCOMPARE(ours, readWithQt(data));
}

QTEST_MAIN(TestGifDecode)
#include "test_gifdecode.moc"
