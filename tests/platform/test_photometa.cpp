// Ratings and photo facts, read from files whose metadata the exiv2 tool
// wrote, and sidecars as darktable and digiKam write them.
#include "platform/photometa.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QtConcurrent>
#include <QtTest>

namespace {

// QVERIFY returns from the function it stands in, so a failed save marks the test as failed and
// leaves this helper, but the calling test runs on.
void writeJpeg(const QString& path) {
    QImage image(32, 24, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QVERIFY(image.save(path, "JPEG"));
}

// Sets each "Key value" with the exiv2 tool.
void exiv2Set(const QString& path, const QStringList& settings) {
    QStringList args;
    // A setting becomes its own -M argument pair. QProcess passes arguments without a shell, so a
    // value with spaces such as "Canon EOS R5" stays in one piece and needs no quoting.
    for (const QString& s : settings)
        args << QStringLiteral("-M") << QStringLiteral("set ") + s;
    QProcess tool;
    tool.start(QStringLiteral("exiv2"), args << QStringLiteral("mo") << path);
    // This returns false after 30 seconds, and also when the tool could not be started, so these
    // tests need exiv2 on the PATH. The exit code is meaningful only once the process has
    // finished.
    QVERIFY(tool.waitForFinished(30000));
    QVERIFY2(tool.exitCode() == 0, tool.readAllStandardError().constData());
}

// The rating is written as a plain number, so -1 and 0 go into the attribute like the others;
// callers leave the sidecar out altogether when they want no rating.
QByteArray sidecarText(int rating) {
    return QByteArrayLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
               " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
               "  <rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\"\n"
               "    xmlns:darktable=\"http://darktable.sf.net/\" xmp:Rating=\"") +
           QByteArray::number(rating) +
           QByteArrayLiteral("\" darktable:xmp_version=\"5\"/>\n"
                             " </rdf:RDF>\n"
                             "</x:xmpmeta>\n");
}

// Opening with WriteOnly empties an existing file. The QFile closes and flushes when it goes out
// of scope, so the bytes are on disk before the caller reads them back.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

} // namespace

// Each test that writes files makes its own QTemporaryDir, which is removed when the function
// ends, so no sidecar left by one test can be found by another.
class TestPhotoMeta : public QObject {
    Q_OBJECT

private slots:
    void factsFromExif() {
        QTemporaryDir dir;
        const QString photo = dir.filePath(QStringLiteral("IMG_1.jpg"));
        writeJpeg(photo);
        // The model already begins with the maker's name, so the camera is expected to read "Canon
        // EOS R5" and not "Canon Canon EOS R5". The fractions test the division: 28/10 is 2.8, and
        // 4000/100 is 40 seconds of arc.
        exiv2Set(photo, {"Exif.Image.Make Canon", "Exif.Image.Model Canon EOS R5",
                         "Exif.Photo.LensModel RF24-70mm F2.8 L IS USM",
                         "Exif.Photo.ExposureTime 1/250", "Exif.Photo.FNumber 28/10",
                         "Exif.Photo.ISOSpeedRatings 400", "Exif.Photo.FocalLength 50/1",
                         "Exif.Photo.DateTimeOriginal 2024:05:06 07:08:09",
                         "Exif.Photo.SubSecTimeOriginal 12",
                         "Exif.Photo.OffsetTimeOriginal -03:30",
                         "Exif.GPSInfo.GPSLatitudeRef S", "Exif.GPSInfo.GPSLatitude 33/1 51/1 36/1",
                         "Exif.GPSInfo.GPSLongitudeRef E",
                         "Exif.GPSInfo.GPSLongitude 151/1 12/1 4000/100"});
        const PhotoFacts f = readPhotoFacts(photo);
        QVERIFY2(f.readable, qPrintable(f.why));
        QCOMPARE(f.camera, QStringLiteral("Canon EOS R5"));
        QCOMPARE(f.lens, QStringLiteral("RF24-70mm F2.8 L IS USM"));
        // QCOMPARE compares doubles with a relative tolerance, so the quotient need not match to
        // the last bit.
        QCOMPARE(f.exposureSeconds, 1.0 / 250);
        QCOMPARE(f.aperture, 2.8);
        QCOMPARE(f.iso, 400);
        QCOMPARE(f.focalLengthMm, 50.0);
        // The sub-second text is a decimal fraction: "12" means 0.12 s, which is 120 ms and not
        // 12. The offset -03:30 comes to -12600 seconds.
        const QDateTime expected(QDate(2024, 5, 6), QTime(7, 8, 9, 120),
                                 QTimeZone(-(3 * 3600 + 30 * 60)));
        QCOMPARE(f.captured, expected);
        // Two QDateTime values are equal when they name the same instant, so 10:38:09.120 in UTC
        // would pass the comparison above. The offset therefore needs a check of its own.
        QCOMPARE(f.captured.offsetFromUtc(), -(3 * 3600 + 30 * 60));
        QVERIFY(f.hasGps);
        // South makes the latitude negative: 33 + 0.85 + 0.01 gives -33.86. East leaves the
        // longitude positive, about 151.2111.
        QVERIFY(qAbs(f.latitude - -(33 + 51 / 60.0 + 36 / 3600.0)) < 1e-9);
        QVERIFY(qAbs(f.longitude - (151 + 12 / 60.0 + 40 / 3600.0)) < 1e-9);
        QVERIFY(!f.hasRating);
    }

    void makerBesideModel() {
        QTemporaryDir dir;
        const QString photo = dir.filePath(QStringLiteral("a.jpg"));
        writeJpeg(photo);
        // Here the model does not begin with the maker's name, so both are expected, joined by a
        // space.
        exiv2Set(photo, {"Exif.Image.Make NIKON CORPORATION", "Exif.Image.Model Z 6"});
        QCOMPARE(readPhotoFacts(photo).camera, QStringLiteral("NIKON CORPORATION Z 6"));
    }

    // Each row: what the picture and its sidecars hold, and the rating read.
    void ratingPrecedence_data() {
        // -2 stands for "not written", since -1 (reject) and 0 are ratings a file can hold. An
        // empty sidecar name means no such file, and the number beside it is then ignored.
        QTest::addColumn<int>("exif");         // -2: none
        QTest::addColumn<int>("embeddedXmp");  // -2: none
        QTest::addColumn<QString>("sidecarName");
        QTest::addColumn<int>("sidecar");
        QTest::addColumn<QString>("otherSidecarName");
        QTest::addColumn<int>("otherSidecar");
        QTest::addColumn<int>("expected");
        QTest::newRow("exif only") << 2 << -2 << "" << 0 << "" << 0 << 2;
        QTest::newRow("xmp over exif") << 2 << 4 << "" << 0 << "" << 0 << 4;
        QTest::newRow("sidecar over xmp") << 2 << 4 << "IMG_1.xmp" << 1 << "" << 0 << 1;
        QTest::newRow("full name over base name")
            << -2 << 4 << "IMG_1.xmp" << 1 << "IMG_1.JPG.xmp" << 5 << 5;
        // The photo is IMG_1.JPG, so this sidecar differs from it in the case of both name and
        // suffix, and must be found even where the file system tells case apart.
        QTest::newRow("any case") << -2 << 4 << "img_1.jpg.XMP" << 3 << "" << 0 << 3;
        QTest::newRow("reject in sidecar") << 3 << -2 << "IMG_1.JPG.xmp" << -1 << "" << 0 << -1;
        // A zero in the sidecar must win over the 3 and 4 in the picture; code that took zero for
        // "no rating" would return 4.
        QTest::newRow("stored zero counts") << 3 << 4 << "IMG_1.Xmp" << 0 << "" << 0 << 0;
    }
    void ratingPrecedence() {
        QFETCH(int, exif);
        QFETCH(int, embeddedXmp);
        QFETCH(QString, sidecarName);
        QFETCH(int, sidecar);
        QFETCH(QString, otherSidecarName);
        QFETCH(int, otherSidecar);
        QFETCH(int, expected);
        QTemporaryDir dir;
        const QString photo = dir.filePath(QStringLiteral("IMG_1.JPG"));
        writeJpeg(photo);
        QStringList settings;
        if (exif != -2)
            settings << QStringLiteral("Exif.Image.Rating %1").arg(exif);
        if (embeddedXmp != -2)
            settings << QStringLiteral("Xmp.xmp.Rating %1").arg(embeddedXmp);
        if (!settings.isEmpty())
            exiv2Set(photo, settings);
        if (!sidecarName.isEmpty())
            writeFile(dir.filePath(sidecarName), sidecarText(sidecar));
        if (!otherSidecarName.isEmpty())
            writeFile(dir.filePath(otherSidecarName), sidecarText(otherSidecar));

        // Starts as the opposite of the expected answer, so the check passes only if the call sets
        // it.
        bool found = false;
        QCOMPARE(readRating(photo, &found), expected);
        QVERIFY(found);
        // The rating is reached by two calls, readRating and readPhotoFacts, and both must settle
        // on the same source.
        const PhotoFacts f = readPhotoFacts(photo);
        QVERIFY(f.readable);
        QVERIFY(f.hasRating);
        QCOMPARE(f.rating, expected);
    }

    void noMetadata() {
        QTemporaryDir dir;
        const QString png = dir.filePath(QStringLiteral("plain.png"));
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(png, "PNG"));
        // A sound picture without metadata is still readable; its facts are simply left empty.
        const PhotoFacts f = readPhotoFacts(png);
        QVERIFY2(f.readable, qPrintable(f.why));
        QVERIFY(!f.hasRating);
        QVERIFY(f.camera.isEmpty());
        QVERIFY(!f.captured.isValid());
        QVERIFY(!f.hasGps);
        bool found = true;
        QCOMPARE(readRating(png, &found), int(RatingNone));
        QVERIFY(!found);
    }

    void notAPicture_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("text") << QByteArray("just some words\n");
        QTest::newRow("empty") << QByteArray();
        // The length is given because the data holds zero bytes, at the first of which a plain C
        // string would end. The literal is split before "Exif" because the E would otherwise be
        // taken as another hex digit of \x40.
        QTest::newRow("cut-off jpeg") << QByteArray("\xFF\xD8\xFF\xE1\x00\x40" "Exif\0\0II*\0", 16);
    }
    void notAPicture() {
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("notes.jpg"));
        writeFile(path, content);
        const PhotoFacts f = readPhotoFacts(path);
        QVERIFY(!f.readable);
        QVERIFY(!f.why.isEmpty());
        bool found = true;
        QCOMPARE(readRating(path, &found), int(RatingNone));
        QVERIFY(!found);
        // A sidecar's rating still stands for it.
        writeFile(path + QStringLiteral(".xmp"), sidecarText(4));
        // The same path gave RatingNone a moment ago, so the sidecar must be looked up afresh on
        // this call.
        QCOMPARE(readRating(path), 4);
        QCOMPARE(readPhotoFacts(path).rating, 4);
    }

    void missingFile() {
        const PhotoFacts f = readPhotoFacts(QStringLiteral("/nonexistent/korvane/x.jpg"));
        QVERIFY(!f.readable);
        QVERIFY(!f.why.isEmpty());
    }

    // Many workers at once, each on its own files: every answer right.
    void readsFromManyThreads() {
        QTemporaryDir dir;
        QStringList paths;
        for (int i = 0; i < 12; ++i) {
            const QString photo = dir.filePath(QStringLiteral("p%1.jpg").arg(i));
            writeJpeg(photo);
            // The ISO value marks the file, 100 to 111, so an answer that went to the wrong file
            // shows up. The files are all written before the threads start.
            exiv2Set(photo, {QStringLiteral("Xmp.xmp.Rating %1").arg(i % 6),
                             QStringLiteral("Exif.Photo.ISOSpeedRatings %1").arg(100 + i)});
            // The sidecar's rating differs from the embedded one: for i = 3 the picture holds 3
            // and the sidecar 2, and for i = 6 they hold 0 and 5.
            if (i % 3 == 0)
                writeFile(photo + QStringLiteral(".xmp"), sidecarText(5 - i % 6));
            paths << photo;
        }
        // Twelve paths repeated eight times make 96 reads, so several workers may also have the
        // same file open at once.
        QList<QString> many;
        for (int round = 0; round < 8; ++round)
            many += paths;
        const QList<PhotoFacts> facts =
            QtConcurrent::blockingMapped(many, [](const QString& p) { return readPhotoFacts(p); });
        for (qsizetype n = 0; n < many.size(); ++n) {
            // blockingMapped keeps the order of its input, and the list repeats the paths in
            // order, so result 25 belongs to photo 1.
            const int i = int(n % paths.size());
            QCOMPARE(facts[n].iso, 100 + i);
            QCOMPARE(facts[n].rating, i % 3 == 0 ? 5 - i % 6 : i % 6);
        }
    }

    void sidecarsInOrder() {
        QTemporaryDir dir;
        const QString photo = dir.filePath(QStringLiteral("a.tif"));
        // The content is no TIFF: ratingSidecars has to go by the file names here.
        writeFile(photo, "x");
        QVERIFY(ratingSidecars(photo).isEmpty());
        writeFile(dir.filePath(QStringLiteral("a.xmp")), sidecarText(1));
        writeFile(dir.filePath(QStringLiteral("a.TIF.xmp")), sidecarText(2));
        const QStringList found = ratingSidecars(photo);
        // A wrong count ends the test here, before the list is indexed.
        QCOMPARE(found.size(), 2);
        // The full-name sidecar comes first although it was written last, and the path keeps the
        // case the file has on disk.
        QCOMPARE(found[0], dir.filePath(QStringLiteral("a.TIF.xmp")));
        QCOMPARE(found[1], dir.filePath(QStringLiteral("a.xmp")));
    }
};

// QImage needs no GUI application, so the test can run without a display.
QTEST_GUILESS_MAIN(TestPhotoMeta)
#include "test_photometa.moc"
