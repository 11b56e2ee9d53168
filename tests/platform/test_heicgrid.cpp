// HEICs laid out as phones write them (a grid of HEVC tiles, a thumbnail, an
// orientation), written by the test through libheif's encoder and compared
// with libheif's own tool.
#include "platform/decoder.h"
#include "platform/heifdecode.h"
#include "platform/picturesink.h"
#include "slides/PictureView.h"
#include "slides/picturecache.h"
#include "support/heicgrid.h"

#include <QFile>
#include <QMutex>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <cstring>

namespace {

// Gives true only when the program started, ended by itself within two minutes and returned 0. A
// tool that is not installed therefore fails the caller's check, with its arguments and error
// output in the log.
bool run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        qWarning() << program << arguments << process.readAllStandardError();
        return false;
    }
    return true;
}

// Empty bytes count as a failure, so an encoder that returned nothing is caught here and not later
// as an unreadable file. A short write fails too.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return !bytes.isEmpty() && f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The largest difference of any colour channel within a rectangle.
int largestDifference(const QImage& a, const QImage& b, QRect area = {}) {
    // The default rectangle is null and stands for the whole of the first picture. A rectangle
    // given by a caller has to lie inside both pictures, because the loops below do not clip it.
    if (area.isNull())
        area = a.rect();
    // Both sides go to one 32-bit format first, so pictures stored differently compare by colour
    // alone; alpha plays no part.
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    int most = 0;
    // QRect's bottom() and right() name the last row and column inside the rectangle, hence the <=
    // in both loops.
    for (int r = area.top(); r <= area.bottom(); ++r)
        for (int c = area.left(); c <= area.right(); ++c) {
            const QRgb p = x.pixel(c, r), q = y.pixel(c, r);
            // The worst channel counts, not a sum: (10, 20, 30) against (12, 20, 25) gives 5.
            most = std::max({most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                             std::abs(qBlue(p) - qBlue(q))});
        }
    return most;
}

// What a decode publishes, from whichever thread: the preview, and each
// rectangle called final with its pixels at that moment.
class Recorder : public PictureSink {
public:
    // Keeps a QImage that shares its pixels with the decoder's buffer, so what the decoder later
    // writes through its own pointer can be read here without another call.
    void begin(const QImage& buffer) override { m_buffer = buffer; }
    void rowsDone(int rows) override { (void)rows; }
    bool abandoned() const override { return false; }
    void preview(const QImage& picture) override {
        // Tiles may be reported from several threads at once, so the lists are touched only under
        // the mutex.
        QMutexLocker lock(&m_mutex);
        previews << picture;
        // True only if no rectangle had been reported when the preview came; a preview arriving
        // after the first tile leaves it false.
        previewBeforeRegions = regions.isEmpty();
    }
    void regionDone(const QRect& rect) override {
        QMutexLocker lock(&m_mutex);
        regions << rect;
        // copy() takes the pixels out of the shared buffer at this moment. A tile that is still
        // written to after being called final then differs from the finished picture.
        snapshots << m_buffer.copy(rect);
    }
    QList<QImage> previews;
    bool previewBeforeRegions = false;
    QList<QRect> regions;
    QList<QImage> snapshots;

private:
    QMutex m_mutex;
    QImage m_buffer;
};

} // namespace

// Writes grid HEICs into a temporary directory and reads them back through the file loader, the
// header reader and the in-memory decoder. Sound files are measured against the reference tool's
// PNG, published tiles against the finished picture, and broken files by what is still shown. One
// test needs no file: it calls a DecodedPicture as a decoder would and watches what the view
// paints.
class TestHeicGrid : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString at(const QString& name) const { return m_dir.filePath(name); }

    // A grid HEIC and libheif's tool's picture of it.
    bool make(const QString& name, const HeicGridCase& c, QImage* theirs = nullptr) {
        if (!writeFile(at(name + ".heic"), writeHeicGrid(c)))
            return false;
        // Without a place for the reference picture the tool is not run at all, which suits files
        // that are broken on purpose or checked only against themselves.
        if (!theirs)
            return true;
        if (!run("heif-convert", {at(name + ".heic"), at(name + ".png")}))
            return false;
        *theirs = QImage(at(name + ".png"));
        // QImage gives a null picture when the PNG cannot be read, so a tool that reported success
        // without usable output still fails here.
        return !theirs->isNull();
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void gridMatchesLibheif_data() {
        // Orientations 5 to 8 include a quarter turn and swap the sides, so 1300 x 1000 is shown
        // as 1000 x 1300; 1 to 4 keep them.
        QTest::addColumn<int>("orientation");
        QTest::addColumn<QSize>("shown");
        QTest::newRow("upright") << 1 << QSize(1300, 1000);
        QTest::newRow("turned right") << 6 << QSize(1000, 1300);
        QTest::newRow("upside down") << 3 << QSize(1300, 1000);
        QTest::newRow("turned left") << 8 << QSize(1000, 1300);
        QTest::newRow("mirrored") << 2 << QSize(1300, 1000);
        QTest::newRow("mirrored and turned") << 5 << QSize(1000, 1300);
        QTest::newRow("flipped and turned") << 7 << QSize(1000, 1300);
    }
    void gridMatchesLibheif() {
        QFETCH(int, orientation);
        QFETCH(QSize, shown);
        HeicGridCase c;
        c.picture = photoScene(1300, 1000, 3);
        c.orientation = orientation;
        QImage theirs;
        const QString name = QStringLiteral("grid%1").arg(orientation);
        QVERIFY(make(name, c, &theirs));
        // The tool's size is checked first: if it is wrong, the file or the expectation is at
        // fault and not the decoder under test. The header reader must then tell the same turned
        // size as the full decode.
        QCOMPARE(theirs.size(), shown);
        QCOMPARE(pictureHeaderSize(at(name + ".heic")), shown);
        const QImage ours = NViewLibLoad(at(name + ".heic"));
        QCOMPARE(ours.size(), shown);
        QVERIFY2(largestDifference(ours, theirs) <= 1,
                 qPrintable(QString::number(largestDifference(ours, theirs))));
    }

    // The thumbnail comes before any tile; each tile is published once its
    // pixels are final, and together they make the picture.
    void thumbnailFirstThenFinalTiles() {
        HeicGridCase c;
        c.picture = photoScene(1300, 1000, 5);
        c.orientation = 6;
        QVERIFY(make("order", c));
        QFile f(at("order.heic"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        Recorder recorder;
        // The decoder gets a bare pointer into the byte array, so the array has to live until the
        // call returns.
        const QImage picture =
            decodeHeif(reinterpret_cast<const uchar*>(bytes.constData()), bytes.size(), &recorder);
        QCOMPARE(picture.size(), QSize(1000, 1300));
        QCOMPARE(recorder.previews.size(), 1);
        QVERIFY(recorder.previewBeforeRegions);
        // The thumbnail is turned as the picture is, and looks like it.
        const QImage thumbnail = recorder.previews.front();
        // The picture is 1000 x 1300 after the turn, so a thumbnail left unturned would be wider
        // than high.
        QVERIFY(thumbnail.height() > thumbnail.width());
        const QImage small = picture.scaled(thumbnail.size(), Qt::IgnoreAspectRatio,
                                            Qt::SmoothTransformation);
        // The thumbnail is a separately coded, smaller picture, so it is only roughly equal to the
        // scaled one. Four pixels on each side are left out, where scaling filters differ most.
        QVERIFY(largestDifference(thumbnail, small, thumbnail.rect().adjusted(4, 4, -4, -4)) < 48);
        // Tiles are 512 pixels square: 1300 needs three across and 1000 needs two down, which
        // makes six.
        QCOMPARE(recorder.regions.size(), 6);
        QRegion covered;
        for (qsizetype i = 0; i < recorder.regions.size(); ++i) {
            QCOMPARE(recorder.snapshots[i], picture.copy(recorder.regions[i]));
            covered += recorder.regions[i];
        }
        // The union of the rectangles must be exactly the picture: a gap or a tile reaching past
        // the edge, not clipped to it, would make the regions differ.
        QCOMPARE(covered, QRegion(picture.rect()));
    }

    // The view paints the thumbnail stretched over the picture's real size,
    // tiles over it as they are final, then the picture.
    void viewShowsThumbnailThenPicture() {
        // Smooth, so any scaling filter paints it alike.
        QImage final(1024, 512, QImage::Format_RGB32);
        {
            QLinearGradient shade(0, 0, 1024, 512);
            shade.setColorAt(0, QColor(20, 120, 220));
            shade.setColorAt(1, QColor(240, 230, 60));
            QPainter(&final).fillRect(final.rect(), shade);
        }
        // One flat red that the blue to yellow shade does not contain, so a single pixel tells
        // whether the thumbnail or the picture is on screen.
        QImage t(final.size() / 8, QImage::Format_RGB32);
        t.fill(qRgb(200, 30, 30));
        // No file of this name is written. The test itself plays the decoder, calling begin,
        // preview, regionDone and finish in that order.
        auto picture = std::make_shared<DecodedPicture>(at("by-hand.heic"), final.size());
        PictureView view;
        // Half the picture's size, so view coordinates are picture coordinates divided by two:
        // view pixel (400, 200) shows picture pixel (800, 400).
        view.setDisplaySize(512, 256);
        view.setPicture(PictureHandle(picture));
        QCOMPARE(view.pictureSize(), final.size());
        QImage buffer(final.size(), QImage::Format_RGB32);
        buffer.fill(qRgb(0, 0, 0)); // what a decoder has not written yet
        // As a decoder does: written through its pointer, shared from begin().
        uchar* const bits = buffer.bits();
        picture->begin(buffer);
        picture->preview(t);
        // The view may repaint only once events have run, so the check is repeated until it holds
        // or times out.
        QTRY_VERIFY(view.grab().toImage().pixel(400, 200) == qRgb(200, 30, 30));
        QCOMPARE(view.pictureSize(), final.size());
        // The right half's tile is final; the left still shows the thumbnail.
        const QRect right(512, 0, 512, 512);
        // Copies the right half row by row at 4 bytes a pixel, skipping the left half of each row,
        // which stays black in the buffer.
        for (int y = right.top(); y <= right.bottom(); ++y)
            std::memcpy(bits + y * buffer.bytesPerLine() + right.x() * 4,
                        final.constScanLine(y) + right.x() * 4, size_t(right.width()) * 4);
        picture->regionDone(right);
        // View pixel (384, 128) is the middle of the right half, which covers view columns 256 to
        // 511.
        QTRY_VERIFY(view.grab().toImage().pixel(384, 128) != qRgb(200, 30, 30));
        const QImage shown = view.grab().toImage();
        QCOMPARE(shown.pixel(100, 128), qRgb(200, 30, 30));
        const QImage expected = final.scaled(512, 256, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // The rectangle covers columns 300 to 479, clear of the seam at 256 and of the view's
        // edges, where scaling may mix in other pixels.
        QVERIFY(largestDifference(shown.convertToFormat(QImage::Format_RGB32), expected,
                                  QRect(300, 20, 180, 200)) <= 8);
        picture->finish(final);
        QTRY_VERIFY(!view.picture().isNull());
        // Now the left half, which showed the thumbnail until finish() handed over the whole
        // picture.
        QVERIFY(largestDifference(view.grab().toImage().convertToFormat(QImage::Format_RGB32),
                                  expected, QRect(20, 20, 180, 200)) <= 8);
    }

    void damagedGridShowsTheRest_data() {
        QTest::addColumn<int>("missing");
        QTest::addColumn<int>("damaged");
        // Tiles count row by row from 0, three to a row, and -1 means none: tile 1 is the top
        // middle one, tile 4 the bottom middle one.
        QTest::newRow("tile missing") << 1 << -1;
        QTest::newRow("tile damaged") << -1 << 4;
    }
    void damagedGridShowsTheRest() {
        QFETCH(int, missing);
        QFETCH(int, damaged);
        HeicGridCase c;
        c.picture = photoScene(1300, 1000, 7);
        QImage theirs;
        // The reference comes from the undamaged file of the same scene, so each tile left alone
        // can be held against it.
        QVERIFY(make("whole", c, &theirs));
        c.missingTile = missing;
        c.damagedTile = damaged;
        QVERIFY(make("broken", c));
        const QImage ours = NViewLibLoad(at("broken.heic"));
        QCOMPARE(ours.size(), QSize(1300, 1000));
        const int bad = missing >= 0 ? missing : damaged;
        // Tile 4 gives column 4 % 3 = 1 and row 4 / 3 = 1, so its corner is at (512, 512).
        const QRect badArea(bad % 3 * 512, bad / 3 * 512, 512, 512);
        for (int tile = 0; tile < 6; ++tile) {
            // Edge tiles are clipped to the picture: tile 5 starts at (1024, 512) and keeps 276 x
            // 488 pixels.
            const QRect area = QRect(tile % 3 * 512, tile / 3 * 512, 512, 512) & ours.rect();
            // The bad tile must differ clearly, which proves that the damage reached the file;
            // without this the test could pass on a sound picture.
            if (area == (badArea & ours.rect()))
                QVERIFY(largestDifference(ours, theirs, area) > 8);
            else
                QVERIFY2(largestDifference(ours, theirs, area) <= 1, qPrintable(QString::number(tile)));
        }
    }

    // A grid whose own numbers ask for a giant canvas or tiles it does not
    // have gives no picture, and allocates nothing for it.
    void hostileGridsAreRefused_data() {
        QTest::addColumn<QSize>("canvas");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("columns");
        // The first two canvases hold far more than the decoder's 250 million pixels: 20000 x
        // 20000 is already 400 million. The last holds only 4 million and has to fail for another
        // reason: three tiles of 512 reach 1536 pixels, not 4000.
        QTest::newRow("giant canvas") << QSize(65000, 65000) << 0 << 0;
        QTest::newRow("past the pixel cap") << QSize(20000, 20000) << 0 << 0;
        QTest::newRow("more tiles than named") << QSize() << 200 << 200;
        QTest::newRow("tiles short of the canvas") << QSize(4000, 1000) << 0 << 0;
    }
    void hostileGridsAreRefused() {
        QFETCH(QSize, canvas);
        QFETCH(int, rows);
        QFETCH(int, columns);
        HeicGridCase c;
        c.picture = photoScene(1300, 1000, 1);
        c.statedCanvas = canvas;
        c.statedRows = rows;
        c.statedColumns = columns;
        c.thumbnailWidth = 0;
        QVERIFY(make("hostile", c));
        QVERIFY(NViewLibLoad(at("hostile.heic")).isNull());
    }
};

QTEST_MAIN(TestHeicGrid)
#include "test_heicgrid.moc"
