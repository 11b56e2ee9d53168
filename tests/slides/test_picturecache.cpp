// The program-wide picture cache: one memory budget, least recently used
// first, never what a window shows; renamed and changed files.
#include "slides/picturecache.h"
#include "support/testsupport.h"

#include <QFile>
#include <QFileInfo>
#include <QThreadPool>
#include <atomic>
#include <chrono>
#include <new>
#include <thread>

class TestPictureCache : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void budgetDropsLeastRecentlyUsed();
    void shownPicturesStayOverBudget();
    void readAheadThatDoesNotFitIsNotStarted();
    void readAheadIsChargedWhatItsDecodeHolds_data();
    void readAheadIsChargedWhatItsDecodeHolds();
    void readAheadWaitsForTheDecodesUnderWay();
    void renamedFileKeepsItsPicture();
    void forgottenPathIsDecodedAgain();
    void missingFileGivesNoPicture();
    void fileStillBeingWrittenIsDecodedAgain();
    void outOfMemoryOnAWorkerGivesNoPicture();
    void decodesLeaveQtsPoolFree();
    void endOfDecodeNeverPublishesNothing();

private:
    // What the budget counts for a decode of path while it is under way (the
    // workers must be held).
    static qint64 chargeOf(const QString& path) {
        PictureCache cache;
        const PictureHandle decoding = cache.take(path);
        return decoding->finished() ? -1 : decoding->bytes();
    }
    // 100 x 100 pictures take 40000 bytes each.
    QString picture(const QString& name, QColor c = Qt::red);
    static constexpr qint64 kPicture = 100 * 100 * 4;
    QTemporaryDir* m_dir = nullptr;
};

void TestPictureCache::init() {
    m_dir = new QTemporaryDir;
}

void TestPictureCache::cleanup() {
    delete m_dir;
}

QString TestPictureCache::picture(const QString& name, QColor c) {
    const QString path = m_dir->filePath(name);
    if (!writePicture(path, 100, 100, c))
        qWarning("could not write %s", qPrintable(path));
    return path;
}

void TestPictureCache::budgetDropsLeastRecentlyUsed() {
    PictureCache cache(2 * kPicture + kPicture / 2);
    const QString a = picture("a.png"), b = picture("b.png"), c = picture("c.png");
    cache.prefetch(a);
    cache.prefetch(b);
    QCOMPARE(cache.entryCount(), 2);
    cache.prefetch(a); // used again: b is now the oldest
    // Decodes under way are never let go to make room for another.
    QTRY_VERIFY(cache.isReady(a) && cache.isReady(b));
    cache.prefetch(c);
    QCOMPARE(cache.entryCount(), 2);
    QTRY_VERIFY(cache.isReady(a) && cache.isReady(c));
    QVERIFY(!cache.isReady(b));
    QVERIFY(cache.bytesHeld() <= cache.budget());
    const PictureHandle shown = cache.take(a);
    QCOMPARE(cache.lastServed(), PictureCache::Served::Cached);
    QCOMPARE(shown->size(), QSize(100, 100));
}

void TestPictureCache::shownPicturesStayOverBudget() {
    PictureCache cache(2 * kPicture);
    const QStringList files{picture("a.png"), picture("b.png"), picture("c.png")};
    QList<PictureHandle> shown;
    for (const QString& file : files)
        shown << cache.take(file);
    QCOMPARE(cache.entryCount(), 3);
    QVERIFY(cache.bytesHeld() > cache.budget());
    for (const PictureHandle& p : shown)
        QTRY_VERIFY(p->finished());
    QCOMPARE(shown[0]->result().pixelColor(0, 0), QColor(Qt::red));
    // A window moving on lets its old picture go at the next change.
    shown.removeFirst();
    shown << cache.take(picture("d.png"));
    QCOMPARE(cache.entryCount(), 3);
    QVERIFY(!cache.isReady(files[0]));
    QVERIFY(cache.isReady(files[1]) && cache.isReady(files[2]));
}

void TestPictureCache::readAheadThatDoesNotFitIsNotStarted() {
    PictureCache cache(2 * kPicture);
    const PictureHandle a = cache.take(picture("a.png"));
    const PictureHandle b = cache.take(picture("b.png"));
    const QString c = picture("c.png");
    cache.prefetch(c);
    QCOMPARE(cache.entryCount(), 2);
    QVERIFY(!cache.isReady(c));
    cache.take(c);
    QCOMPARE(cache.lastServed(), PictureCache::Served::Decoded);
}

void TestPictureCache::readAheadIsChargedWhatItsDecodeHolds_data() {
    QTest::addColumn<QImage>("picture");
    QTest::addColumn<QByteArray>("format");
    QImage rgba(100, 100, QImage::Format_ARGB32);
    rgba.fill(QColor(200, 100, 50, 128));
    QImage grey16(100, 100, QImage::Format_Grayscale16);
    grey16.fill(QColor(90, 90, 90));
    QImage palette(100, 100, QImage::Format_Indexed8);
    palette.setColorTable({qRgb(10, 20, 30), qRgb(200, 100, 0)});
    palette.fill(1);
    QTest::newRow("8-bit RGBA PNG") << rgba << QByteArray("png");
    QTest::newRow("16-bit RGBA PNG")
        << rgba.convertToFormat(QImage::Format_RGBA64) << QByteArray("png");
    QTest::newRow("16-bit RGB PNG")
        << rgba.convertToFormat(QImage::Format_RGBX64) << QByteArray("png");
    QTest::newRow("16-bit grey TIFF") << grey16 << QByteArray("tiff");
    QTest::newRow("palette BMP") << palette << QByteArray("bmp");
    QTest::newRow("JPEG") << rgba.convertToFormat(QImage::Format_RGB32) << QByteArray("jpg");
}

// A decode holds the decoder's picture and, when its form is not the one
// shown, the copy made for display beside it: the budget is charged all of it
// before the decode starts.
void TestPictureCache::readAheadIsChargedWhatItsDecodeHolds() {
    QFETCH(QImage, picture);
    QFETCH(QByteArray, format);
    const QString path = m_dir->filePath(QStringLiteral("p.") + QString::fromLatin1(format));
    QVERIFY(picture.save(path, format.constData()));
    const QImage decoded = NViewLibLoad(path);
    const QImage shown = PictureCache::decodeForDisplay(path);
    QVERIFY(!decoded.isNull() && !shown.isNull());
    QVERIFY(decoded.depth() <= 32);
    const qint64 held =
        decoded.sizeInBytes() + (decoded.format() == shown.format() ? 0 : shown.sizeInBytes());
    WorkersHeld workers;
    const qint64 charged = chargeOf(path);
    QVERIFY2(charged >= held, qPrintable(QStringLiteral("%1 < %2").arg(charged).arg(held)));
    // Beside it only the decoder's rows, strips or the file read whole.
    QVERIFY(charged <= held + QFileInfo(path).size() + 8 * 1024);
    PictureCache cache(held - 1);
    cache.prefetch(path);
    QCOMPARE(cache.entryCount(), 0);
    cache.setBudget(charged);
    cache.prefetch(path);
    QCOMPARE(cache.entryCount(), 1);
    workers.release();
    QTRY_VERIFY(cache.isReady(path));
    QCOMPARE(cache.take(path)->result(), shown);
}

// Reading ahead on every worker at once: what the decodes under way hold
// counts until they end, so together they stay within the budget.
void TestPictureCache::readAheadWaitsForTheDecodesUnderWay() {
    const QString a = picture("a.png"), b = picture("b.png"), c = picture("c.png");
    WorkersHeld workers;
    const qint64 each = chargeOf(a);
    QVERIFY(each >= kPicture);
    PictureCache cache(2 * each + each / 2);
    cache.prefetch(a);
    cache.prefetch(b);
    cache.prefetch(c);
    QCOMPARE(cache.entryCount(), 2);
    workers.release();
    QTRY_VERIFY(cache.isReady(a) && cache.isReady(b));
    QVERIFY(!cache.isReady(c));
    // Done, they are only kept: the older one makes room.
    cache.prefetch(c);
    QTRY_VERIFY(cache.isReady(c));
    QCOMPARE(cache.entryCount(), 2);
    QVERIFY(!cache.isReady(a) && cache.isReady(b));
}

void TestPictureCache::renamedFileKeepsItsPicture() {
    PictureCache cache;
    const QString before = picture("before.png", Qt::blue);
    const QString after = m_dir->filePath("after.png");
    cache.prefetch(before);
    QTRY_VERIFY(cache.isReady(before));
    QVERIFY(QFile::rename(before, after));
    cache.rename(before, after);
    const PictureHandle moved = cache.take(after);
    QCOMPARE(cache.lastServed(), PictureCache::Served::Cached);
    QCOMPARE(moved->result().pixelColor(0, 0), QColor(Qt::blue));
    // Nothing stays under the old name, even when a new file takes it.
    QVERIFY(writePicture(before, 7, 7, Qt::green));
    const PictureHandle fresh = cache.take(before);
    QCOMPARE(cache.lastServed(), PictureCache::Served::Decoded);
    QCOMPARE(fresh->size(), QSize(7, 7));
}

void TestPictureCache::forgottenPathIsDecodedAgain() {
    PictureCache cache;
    const QString a = picture("a.png");
    cache.prefetch(a);
    cache.forget(a);
    QCOMPARE(cache.entryCount(), 0);
    cache.take(a);
    QCOMPARE(cache.lastServed(), PictureCache::Served::Decoded);
}

// A file taken while its writer was halfway shows what had come; taken again
// once it has grown, it is decoded again, whole.
void TestPictureCache::fileStillBeingWrittenIsDecodedAgain() {
    // Noise, so the half written holds rows enough.
    QImage noise(300, 200, QImage::Format_RGB32);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x)
            noise.setPixel(x, y, qRgb((x * 7919 + y * 104729) % 251, (x * y) % 253, (x ^ y) & 255));
    const QString whole = m_dir->filePath("whole.png");
    QVERIFY(noise.save(whole, "PNG"));
    QFile source(whole);
    QVERIFY(source.open(QIODevice::ReadOnly));
    const QByteArray bytes = source.readAll();
    const QString path = m_dir->filePath("growing.png");
    QVERIFY(writeFile(path, bytes.left(bytes.size() / 2)));
    PictureCache cache;
    {
        const PictureHandle half = cache.take(path);
        QTRY_VERIFY(half->finished());
        QCOMPARE(half->size(), QSize(300, 200));
        QVERIFY2(half->trouble().startsWith("damaged: "), qPrintable(half->trouble()));
    }
    QCOMPARE(cache.entryCount(), 1);
    QFile rest(path);
    QVERIFY(rest.open(QIODevice::Append));
    QCOMPARE(rest.write(bytes.mid(bytes.size() / 2)), bytes.size() - bytes.size() / 2);
    rest.close();
    const PictureHandle full = cache.take(path);
    QCOMPARE(cache.lastServed(), PictureCache::Served::Decoded);
    QTRY_VERIFY(full->finished());
    QCOMPARE(full->trouble(), QString());
    QCOMPARE(full->result(), PictureCache::decodeForDisplay(whole));
}

void TestPictureCache::missingFileGivesNoPicture() {
    PictureCache cache;
    const PictureHandle none = cache.take(m_dir->filePath("missing.jpg"));
    QCOMPARE(none->size(), QSize(0, 0));
    QTRY_VERIFY(none->finished());
    QVERIFY(none->result().isNull());
    QCOMPARE(none->trouble(), QStringLiteral("file not found"));
    QVERIFY(PictureCache::decodeForDisplay(m_dir->filePath("missing.jpg")).isNull());
}

KORVANE_TEST_MAIN(TestPictureCache)
// Out of memory while a worker decodes: no picture, and the program goes on.
void TestPictureCache::outOfMemoryOnAWorkerGivesNoPicture() {
    struct StarvedSink : PictureSink {
        void begin(const QImage&) override { throw std::bad_alloc(); }
        void rowsDone(int) override {}
        bool abandoned() const override { return false; }
    };
    QTemporaryDir dir;
    const QString path = dir.filePath("photo.jpg");
    QVERIFY(writePicture(path, 640, 480, Qt::darkCyan));
    StarvedSink sink;
    QImage starved = QImage(1, 1, QImage::Format_RGB32);
    std::thread([&] { starved = PictureCache::decodeForDisplay(path, &sink); }).join();
    QVERIFY(starved.isNull());
    QImage fine;
    std::thread([&] { fine = PictureCache::decodeForDisplay(path); }).join();
    QCOMPARE(fine.size(), QSize(640, 480));
}

// Qt splits smooth scaling on the user-interface thread over its global pool
// and waits for it: decodes keeping every worker busy must not be there.
void TestPictureCache::decodesLeaveQtsPoolFree() {
    PictureCache cache;
    WorkersHeld held;
    const PictureHandle queued = cache.take(picture("a.png", Qt::green));
    QImage large(6000, 4000, QImage::Format_RGB32);
    large.fill(Qt::darkCyan);
    // Were the workers Qt's, the scale would wait for them for ever: a
    // watchdog lets them go, and the test fails instead of hanging.
    std::atomic<bool> scaled{false};
    std::atomic<bool> rescued{false};
    std::thread watchdog([&] {
        using namespace std::chrono_literals;
        for (int i = 0; i < 600 && !scaled; ++i)
            std::this_thread::sleep_for(50ms);
        if (!scaled) {
            rescued = true;
            held.release();
        }
    });
    const QImage small = large.scaled(600, 400, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    scaled = true;
    watchdog.join();
    QVERIFY(!rescued);
    QCOMPARE(small.pixelColor(300, 200), QColor(Qt::darkCyan));
    // The scale's own threads leave Qt's pool a moment after it returns;
    // a held decode of ours would stay there.
    QTRY_COMPARE(QThreadPool::globalInstance()->activeThreadCount(), 0);
    QVERIFY(!queued->finished());
    held.release();
    QTRY_VERIFY(queued->finished());
    QCOMPARE(queued->result().pixelColor(0, 0), QColor(Qt::green));
}

// A paint on the user-interface thread while the decode ends sees the rows
// published so far or the whole picture, never nothing.
void TestPictureCache::endOfDecodeNeverPublishesNothing() {
    QImage buffer(16, 16, QImage::Format_RGB32);
    buffer.fill(Qt::blue);
    const QImage whole = buffer.copy();
    int blanks = 0;
    for (int round = 0; round < 500 && blanks == 0; ++round) {
        DecodedPicture decoding(QStringLiteral("unused"), QSize(16, 16));
        decoding.begin(buffer);
        decoding.rowsDone(8);
        std::atomic<bool> reading{false};
        std::thread painter([&] {
            reading = true;
            for (bool done = false; !done;) {
                done = decoding.finished();
                if (decoding.publishedRows().isNull())
                    ++blanks;
            }
        });
        while (!reading)
            std::this_thread::yield();
        decoding.finish(whole);
        painter.join();
    }
    QCOMPARE(blanks, 0);
}

#include "test_picturecache.moc"
