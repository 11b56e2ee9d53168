// Thumbnails in the desktop's shared cache, checked against GNOME's own
// writer and readers of it (its thumbnail factory, GIO) and against the
// cache's rules read with Qt's PNG reader.
#include "platform/decoder.h"
#include "platform/thumbnails.h"
#include "support/testsupport.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QImageReader>
#include <QProcess>
#include <QtTest>

#include <sys/stat.h>

namespace {

// Stored quadrant colours of the pictures (top left, top right, bottom
// left, bottom right) and of their embedded EXIF thumbnails.
const QList<QRgb> kPicture = {qRgb(230, 20, 20), qRgb(20, 200, 20), qRgb(20, 20, 230),
                              qRgb(230, 230, 20)};
// Each colour lies at least 210 from each in kPicture by nearest()'s measure, so a joined search
// of both lists tells which source a pixel came from, even after JPEG loss and scaling.
const QList<QRgb> kEmbedded = {qRgb(20, 220, 220), qRgb(220, 20, 220), qRgb(250, 250, 250),
                               qRgb(10, 10, 10)};

// The colour index is built from two halves, 2 for the bottom and 1 for the right, so (w - 1, 0)
// gives 1. At odd sizes the extra row and column go to the bottom and right. The list must hold
// four colours.
QImage quadrants(int w, int h, const QList<QRgb>& colours) {
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, colours[(y >= h / 2 ? 2 : 0) + (x >= w / 2 ? 1 : 0)]);
    return img;
}

// Quality 95 keeps the flat quadrants close enough to their colours for nearest() to name them.
QByteArray jpegOf(const QImage& img) {
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "jpeg", 95);
    return out;
}

// High byte first, to match the "MM" header: 0x0112 becomes 01 12. Bits above the low 16 are
// dropped.
void p16(QByteArray& b, quint32 v) {
    b.append(char(v >> 8)).append(char(v & 0xff));
}
void p32(QByteArray& b, quint32 v) {
    p16(b, v >> 16);
    p16(b, v & 0xffff);
}

// An EXIF block (big-endian) after the SOI: IFD0 with the orientation,
// IFD1 with the JPEG thumbnail.
QByteArray withExifThumbnail(const QByteArray& jpeg, int orientation, const QByteArray& thumb) {
    // The explicit length is needed because the literal holds zero bytes. Its last four bytes say
    // that IFD0 starts at offset 8.
    QByteArray tiff("MM\0\x2a\0\0\0\x08", 8);
    p16(tiff, 1);
    // Orientation (0x0112), a single SHORT. Such a value fills only the first two bytes of the
    // four-byte value field, so a zero pads the entry to 12 bytes.
    p16(tiff, 0x0112), p16(tiff, 3), p32(tiff, 1), p16(tiff, quint32(orientation)), p16(tiff, 0);
    // IFD0 takes 2 bytes of count, 12 of entry and 4 for this link, so the next directory starts
    // at 8 + 18 = 26.
    p32(tiff, 26); // IFD1
    p16(tiff, 3);
    p16(tiff, 0x0103), p16(tiff, 3), p32(tiff, 1), p16(tiff, 6), p16(tiff, 0);
    // The thumbnail's offset counts from the "MM" header, not from the start of the JPEG. IFD1
    // takes 2 + 3 * 12 + 4 = 42 bytes, and 26 + 42 = 68.
    p16(tiff, 0x0201), p16(tiff, 4), p32(tiff, 1), p32(tiff, 68);
    p16(tiff, 0x0202), p16(tiff, 4), p32(tiff, 1), p32(tiff, quint32(thumb.size()));
    p32(tiff, 0);
    // Adding or removing an entry moves the thumbnail; this catches a 26 or 68 that was not
    // adjusted with it.
    Q_ASSERT(tiff.size() == 68);
    tiff += thumb;
    const QByteArray body = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment("\xFF\xE1", 2);
    // The segment length counts its own two bytes but not the marker. It is a 16-bit field, so the
    // thumbnail has to stay well under 64 KB.
    p16(segment, quint32(body.size() + 2));
    return jpeg.left(2) + segment + body + jpeg.mid(2);
}

// Whole seconds, the precision the cache stores in Thumb::MTime; -1 when the file cannot be read
// by stat.
qint64 mtimeOf(const QString& path) {
    struct stat st{};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? qint64(st.st_mtime) : -1;
}

// The file has to be open for its time to be set. ReadWrite does so without truncating it.
bool setMtime(const QString& path, qint64 secs) {
    QFile file(path);
    return file.open(QIODevice::ReadWrite) &&
           file.setFileTime(QDateTime::fromSecsSinceEpoch(secs), QFileDevice::FileModificationTime);
}

// Rewrites the file's content, its modification time as it was.
bool rewriteKeepingMtime(const QString& path, const QByteArray& data) {
    // Read before the write, which would itself move the modification time.
    const qint64 was = mtimeOf(path);
    return writeFile(path, data) && setMtime(path, was);
}

// Index of the palette colour with the smallest sum of channel differences. A tie goes to the
// earlier colour, and an empty palette gives 0.
int nearest(QRgb c, const QList<QRgb>& palette) {
    int best = 0, bestDistance = INT_MAX;
    for (int i = 0; i < palette.size(); ++i) {
        const QRgb p = palette[i];
        const int d = std::abs(qRed(c) - qRed(p)) + std::abs(qGreen(c) - qGreen(p)) +
                      std::abs(qBlue(c) - qBlue(p));
        if (d < bestDistance)
            best = i, bestDistance = d;
    }
    return best;
}

// In the same order as the colour lists, so index q means the same quadrant in both. A 128 x 80
// picture gives (32, 20), (96, 20), (32, 60) and (96, 60).
QList<QPoint> quadrantCentres(QSize s) {
    return {{s.width() / 4, s.height() / 4},
            {3 * s.width() / 4, s.height() / 4},
            {s.width() / 4, 3 * s.height() / 4},
            {3 * s.width() / 4, 3 * s.height() / 4}};
}

// Walks the chunks from just after the 8-byte signature and collects the text ones in file order,
// repeats included, so the caller can check both their kind and their number.
QByteArrayList pngTextChunkTypes(const QByteArray& png) {
    QByteArrayList types;
    for (qsizetype pos = 8; pos + 8 <= png.size();) {
        // The length is big-endian. Going through uchar keeps bytes of 0x80 and above from being
        // sign-extended into the other bits.
        const quint32 length = quint32(uchar(png[pos])) << 24 | quint32(uchar(png[pos + 1])) << 16 |
                               quint32(uchar(png[pos + 2])) << 8 | uchar(png[pos + 3]);
        const QByteArray type = png.mid(pos + 4, 4);
        if (type == "tEXt" || type == "zTXt" || type == "iTXt")
            types << type;
        // Besides its data, a chunk has 4 bytes each of length, type and checksum.
        pos += 12 + qsizetype(length);
    }
    return types;
}

// GNOME's thumbnail factory, through its Python binding: "lookup" prints
// the thumbnail it accepts as fresh for the file, "save" stores a picture
// for it the way GNOME's file manager does.
const char kGnomeFactory[] = R"(
import os, sys, gi
gi.require_version('GnomeDesktop', '3.0')
from gi.repository import GnomeDesktop, GdkPixbuf, Gio
mode, path, size = sys.argv[1], sys.argv[2], int(sys.argv[3])
S = GnomeDesktop.DesktopThumbnailSize
factory = GnomeDesktop.DesktopThumbnailFactory.new(
    {128: S.NORMAL, 256: S.LARGE, 512: S.XLARGE, 1024: S.XXLARGE}[size])
uri = Gio.File.new_for_path(path).get_uri()
mtime = int(os.stat(path).st_mtime)
if mode == 'lookup':
    print(factory.lookup(uri, mtime) or '')
else:
    factory.save_thumbnail(GdkPixbuf.Pixbuf.new_from_file(sys.argv[4]), uri, mtime)
)";

// Sets *ok only if the program started, ended within a minute, did not crash and returned 0;
// otherwise its error output is logged. The trimming removes the final newline, so a printed path
// can be compared as it is.
QString run(const QString& program, const QStringList& args, bool* ok) {
    QProcess process;
    process.start(program, args);
    *ok = process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit &&
          process.exitCode() == 0;
    if (!*ok)
        qWarning().noquote() << program << args << process.readAllStandardError();
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

QString systemPython() {
    // GNOME's bindings belong to the system's Python, not to one on PATH.
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"),
                                                          {QStringLiteral("/usr/bin")});
    // With nothing in /usr/bin the bare name is returned, and starting it searches PATH after all.
    return python.isEmpty() ? QStringLiteral("python3") : python;
}

// After "-c" and the script, args become sys.argv[1] onwards: the mode, the picture's path, the
// size and, for "save", the picture to store.
QString gnomeFactory(const QStringList& args, bool* ok) {
    return run(systemPython(), QStringList{QStringLiteral("-c"), QString::fromLatin1(kGnomeFactory)}
                                   << args,
               ok);
}

} // namespace

// The tests share one cache folder, so each picture, and each data row's picture, has a file name
// of its own: an entry left by one cannot answer for another.
class TestThumbnails : public QObject {
    Q_OBJECT
    QTemporaryDir m_cache;
    // Apart from the cache folder, because makeThumbnail refuses pictures that lie inside the
    // cache.
    QTemporaryDir m_pictures;

    // A name the URI has to encode: a space, a hash, non-ASCII letters.
    QString picturePath(const QString& name) const {
        return m_pictures.path() + QStringLiteral("/Été #1/") + name;
    }
    // Makes the folder on first use and returns an empty path if the write fails. The bytes need
    // not be a valid JPEG: the failure test passes spoilt ones.
    QString writeJpeg(const QString& name, const QByteArray& bytes) const {
        const QString path = picturePath(name);
        QDir().mkpath(QFileInfo(path).path());
        return writeFile(path, bytes) ? path : QString();
    }

private slots:
    void initTestCase() {
        QVERIFY(m_cache.isValid() && m_pictures.isValid());
        // Must come before any thumbnail call. It keeps the user's real cache untouched, and the
        // GNOME and GIO programs started later inherit it, so they look in the same folder.
        qputenv("XDG_CACHE_HOME", QFile::encodeName(m_cache.path()));
        QCOMPARE(thumbnailCacheFolder(), m_cache.path() + QStringLiteral("/thumbnails"));
    }

    void writtenByTheCacheRules_data() {
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("folder");
        QTest::newRow("normal") << 128 << "normal";
        QTest::newRow("large") << 256 << "large";
        QTest::newRow("x-large") << 512 << "x-large";
        QTest::newRow("xx-large") << 1024 << "xx-large";
    }
    void writtenByTheCacheRules() {
        QFETCH(int, size);
        QFETCH(QString, folder);
        const QString path = writeJpeg(QStringLiteral("wide %1.jpg").arg(size),
                                       jpegOf(quadrants(1200, 800, kPicture)));
        QVERIFY(!path.isEmpty());
        // Nothing is stored yet, and a lookup alone does not make a thumbnail. What is found later
        // therefore comes from the makeThumbnail call below.
        QVERIFY(cachedThumbnail(path, size).isNull());

        QString why;
        const QImage made = makeThumbnail(path, size, &why);
        QVERIFY2(!made.isNull() && why.isEmpty(), qPrintable(why));
        // The longer side fills the size and the other is rounded down: at 128, 800 * 128 / 1200
        // gives 128 x 85.
        QCOMPARE(made.size(), QSize(1200, 800).scaled(size, size, Qt::KeepAspectRatio));

        // The name is the MD5 of the percent-encoded file URI.
        const QByteArray uri = QUrl::fromLocalFile(path).toEncoded();
        // Proves that the path really exercises the encoding: upper-case hex, UTF-8 bytes for the
        // accented letters, and the hash as %23 rather than as the start of a fragment.
        QVERIFY(uri.contains("/%C3%89t%C3%A9%20%231/"));
        // Put together here from the rules alone, so that thumbnailFile is checked against
        // something other than itself.
        const QString file = m_cache.path() + QStringLiteral("/thumbnails/") + folder +
                             QLatin1Char('/') +
                             QCryptographicHash::hash(uri, QCryptographicHash::Md5).toHex() +
                             QStringLiteral(".png");
        QCOMPARE(thumbnailFile(path, size), file);
        QVERIFY(QFileInfo::exists(file));

        const QImage stored(file, "png");
        QCOMPARE(stored.text(QStringLiteral("Thumb::URI")).toUtf8(), uri);
        QCOMPARE(stored.text(QStringLiteral("Thumb::MTime")).toLongLong(), mtimeOf(path));
        QCOMPARE(stored.text(QStringLiteral("Thumb::Size")).toLongLong(), QFileInfo(path).size());
        // Width and height are those of the picture, not of the thumbnail stored.
        QCOMPARE(stored.text(QStringLiteral("Thumb::Image::Width")), QStringLiteral("1200"));
        QCOMPARE(stored.text(QStringLiteral("Thumb::Image::Height")), QStringLiteral("800"));
        QVERIFY(stored.text(QStringLiteral("Software")).startsWith(QStringLiteral("Korvane ")));
        QCOMPARE(stored.size(), made.size());
        // Plain tEXt chunks only: GIO reads no other kind.
        QCOMPARE(pngTextChunkTypes(readFile(file)), QByteArrayList(6, "tEXt"));

        // The user's alone, and no temporary file left beside it.
        QCOMPARE(QFileInfo(file).permissions() & 0x0777,
                 QFile::ReadUser | QFile::WriteUser);
        // The mask keeps one hex digit each for user, group and others. It drops the separate
        // owner bits that Qt also reports, which would spoil the comparison.
        QCOMPARE(QFile::permissions(QFileInfo(file).path()) & 0x0777,
                 QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
        QCOMPARE(QFile::permissions(thumbnailCacheFolder()) & 0x0777,
                 QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
        // Counts all files, hidden ones included, against the visible PNGs. A leftover temporary
        // file, hidden or with another ending, would make the first number larger.
        QCOMPARE(QDir(QFileInfo(file).path()).entryList(QDir::Files | QDir::Hidden).size(),
                 QDir(QFileInfo(file).path()).entryList(QStringList{"*.png"}, QDir::Files).size());

        // GNOME's factory takes it as the file's fresh thumbnail.
        bool ok = false;
        // The script prints an empty line when the factory finds no thumbnail matching the URI and
        // modification time, so equality with the path shows that it was accepted.
        QCOMPARE(gnomeFactory({QStringLiteral("lookup"), path, QString::number(size)}, &ok), file);
        QVERIFY(ok);
        QCOMPARE(cachedThumbnail(path, size).size(), made.size());
    }

    // Asks GIO through its command-line tool, a reader independent of the GNOME factory, for both
    // the path it finds and its verdict on freshness.
    void gioFindsItValid() {
        const QString path =
            writeJpeg(QStringLiteral("for gio.jpg"), jpegOf(quadrants(400, 300, kPicture)));
        QString why;
        QVERIFY2(!makeThumbnail(path, 256, &why).isNull(), qPrintable(why));
        bool ok = false;
        const QString info = run(QStringLiteral("gio"),
                                 {QStringLiteral("info"), QStringLiteral("-a"),
                                  QStringLiteral("thumbnail::*"), path},
                                 &ok);
        QVERIFY(ok);
        QVERIFY2(info.contains(QStringLiteral("thumbnail::path: ") + thumbnailFile(path, 256)),
                 qPrintable(info));
        QVERIFY2(info.contains(QStringLiteral("thumbnail::is-valid: TRUE")), qPrintable(info));
    }

    // Made by GNOME's thumbnailer, stored by GNOME's factory, read by us;
    // stale once the file changes.
    void readsGnomeThumbnails() {
        const QString path =
            writeJpeg(QStringLiteral("by gnome.jpg"), jpegOf(quadrants(600, 300, kPicture)));
        const QString made = m_pictures.path() + QStringLiteral("/gnome.png");
        bool ok = false;
        run(QStringLiteral("gdk-pixbuf-thumbnailer"),
            {QStringLiteral("-s"), QStringLiteral("256"), path, made}, &ok);
        QVERIFY(ok);
        gnomeFactory({QStringLiteral("save"), path, QStringLiteral("256"), made}, &ok);
        QVERIFY(ok);
        // GNOME chose this file name, so its existence shows that both sides derive the same name
        // from the path.
        QVERIFY(QFileInfo::exists(thumbnailFile(path, 256)));

        const QImage read = cachedThumbnail(path, 256);
        QCOMPARE(read.size(), QSize(256, 128));
        // In a 256 x 128 thumbnail (32, 32) lies in the top left quadrant and (224, 96) in the
        // bottom right, hence colours 0 and 3.
        QCOMPARE(nearest(read.pixel(32, 32), kPicture), 0);
        QCOMPARE(nearest(read.pixel(224, 96), kPicture), 3);
        // An entry of one size does not answer for another, though it could be scaled down.
        QVERIFY(cachedThumbnail(path, 128).isNull());

        // The file now looks older than its thumbnail, and the entry is stale all the same: the
        // times must be equal, not merely in order.
        QVERIFY(setMtime(path, mtimeOf(path) - 60));
        QVERIFY(cachedThumbnail(path, 256).isNull());
    }

    void staleThumbnailRemade() {
        const QString path =
            writeJpeg(QStringLiteral("changes.jpg"), jpegOf(quadrants(300, 200, kPicture)));
        QVERIFY(!makeThumbnail(path, 128).isNull());
        QCOMPARE(nearest(cachedThumbnail(path, 128).pixel(10, 10), kPicture), 0);

        // Another picture under the same name, a minute later.
        QVERIFY(writeFile(path, jpegOf(quadrants(300, 200, kEmbedded))));
        // Both writes may fall within the same second, which the stored time could not tell apart.
        // The added minute makes the difference certain.
        QVERIFY(setMtime(path, mtimeOf(path) + 60));
        QVERIFY(cachedThumbnail(path, 128).isNull());
        QString why;
        const QImage remade = makeThumbnail(path, 128, &why);
        QVERIFY2(!remade.isNull(), qPrintable(why));
        // Here kEmbedded is only a second set of colours; the file has no EXIF thumbnail.
        QCOMPARE(nearest(remade.pixel(10, 10), kEmbedded), 0);
        QCOMPARE(nearest(cachedThumbnail(path, 128).pixel(10, 10), kEmbedded), 0);
        QCOMPARE(QImage(thumbnailFile(path, 128), "png").text(QStringLiteral("Thumb::MTime")).toLongLong(),
                 mtimeOf(path));
    }

    void failuresRecordedAndHonoured() {
        // Its first bytes spoilt: the same length as the picture it becomes.
        const QByteArray picture = jpegOf(quadrants(64, 64, kPicture));
        // Without its opening marker the data is no JPEG. Keeping the length means that the later
        // repair changes neither size nor time, so only the recorded failure can explain a
        // refusal.
        const QString path =
            writeJpeg(QStringLiteral("broken.jpg"), QByteArray("BAD") + picture.mid(3));
        QString why;
        QVERIFY(makeThumbnail(path, 256, &why).isNull());
        QVERIFY2(why.contains(QStringLiteral("broken.jpg")), qPrintable(why));
        QVERIFY(!QFileInfo::exists(thumbnailFile(path, 256)));

        const QString fail = thumbnailFailFile(path);
        QVERIFY2(fail.startsWith(thumbnailCacheFolder() + QStringLiteral("/fail/korvane-")), qPrintable(fail));
        // The record's name carries no size, so a failure at 256 also stops the attempt at 128
        // below.
        QCOMPARE(QFileInfo(fail).fileName(), QFileInfo(thumbnailFile(path, 256)).fileName());
        const QImage record(fail, "png");
        QCOMPARE(record.text(QStringLiteral("Thumb::URI")).toUtf8(), thumbnailUri(path));
        QCOMPARE(record.text(QStringLiteral("Thumb::MTime")).toLongLong(), mtimeOf(path));
        QCOMPARE(QFileInfo(fail).permissions() & 0x0777, QFile::ReadUser | QFile::WriteUser);

        // A picture now, but its modification time says unchanged: not tried.
        QVERIFY(rewriteKeepingMtime(path, picture));
        why.clear();
        QVERIFY(makeThumbnail(path, 256, &why).isNull());
        QVERIFY2(why.contains(QStringLiteral("before")), qPrintable(why));
        QVERIFY(makeThumbnail(path, 128).isNull());

        // One second is enough for the record to stop matching, and the picture is tried again.
        QVERIFY(setMtime(path, mtimeOf(path) + 1));
        QVERIFY(!makeThumbnail(path, 256, &why).isNull());
        QVERIFY(!cachedThumbnail(path, 256).isNull());
    }

    void cacheItselfIsNotThumbnailed() {
        const QString path =
            writeJpeg(QStringLiteral("source.jpg"), jpegOf(quadrants(300, 200, kPicture)));
        QVERIFY(!makeThumbnail(path, 128).isNull());
        const QString inCache = thumbnailFile(path, 128);
        // Listed after the source's own thumbnail was made, so any later difference comes from the
        // refused calls.
        const QStringList before = QDir(QFileInfo(inCache).path()).entryList(QDir::Files);
        QString why;
        QVERIFY(makeThumbnail(inCache, 128, &why).isNull());
        QVERIFY2(why.contains(QStringLiteral("thumbnail cache")), qPrintable(why));
        // Nor through a link to it.
        const QString link = m_pictures.path() + QStringLiteral("/cache link");
        // The path through the link does not begin with the cache folder's name, so a comparison
        // of the text alone would let it pass.
        QVERIFY(QFile::link(thumbnailCacheFolder(), link));
        QVERIFY(makeThumbnail(link + QStringLiteral("/normal/") + QFileInfo(inCache).fileName(),
                              128)
                    .isNull());
        QCOMPARE(QDir(QFileInfo(inCache).path()).entryList(QDir::Files), before);
    }

    // Upright whatever the EXIF orientation, from the EXIF thumbnail when it
    // is large enough and shows the whole picture, else from the picture.
    void orientationAndSource_data() {
        QTest::addColumn<int>("orientation");
        QTest::addColumn<int>("size");
        QTest::addColumn<QSize>("embedded");
        QTest::addColumn<bool>("fromEmbedded");
        for (int o = 1; o <= 8; ++o) {
            // The EXIF thumbnail of 160 x 100 has the picture's 640 x 400 proportions. It is large
            // enough for 128 but not for 256, where the picture itself must be decoded.
            QTest::addRow("embedded %d", o) << o << 128 << QSize(160, 100) << true;
            QTest::addRow("decoded %d", o) << o << 256 << QSize(160, 100) << false;
        }
        // Large enough for 128, but 4:3 where the picture is 8:5, so it cannot show the same view
        // and must be passed over.
        QTest::addRow("embedded with bars") << 6 << 128 << QSize(160, 120) << false;
    }
    void orientationAndSource() {
        QFETCH(int, orientation);
        QFETCH(int, size);
        QFETCH(QSize, embedded);
        QFETCH(bool, fromEmbedded);
        // Stored unturned like the picture itself, so the one orientation tag applies to both.
        const QByteArray thumb = jpegOf(quadrants(embedded.width(), embedded.height(), kEmbedded));
        const QString path = writeJpeg(
            QStringLiteral("turned %1 %2 %3.jpg").arg(orientation).arg(size).arg(embedded.height()),
            withExifThumbnail(jpegOf(quadrants(640, 400, kPicture)), orientation, thumb));

        // Where each stored quadrant lands, as the decoder turns the picture.
        const QImage full = NViewLibLoad(path);
        QVERIFY(!full.isNull());
        QString why;
        const QImage made = makeThumbnail(path, size, &why);
        QVERIFY2(!made.isNull(), qPrintable(why));
        // Orientations 5 to 8 swap the sides: 640 x 400 becomes 400 x 640, and its thumbnail at
        // 128 is 80 x 128.
        QCOMPARE(made.size(), full.size().scaled(size, size, Qt::KeepAspectRatio));
        const QList<QPoint> fullAt = quadrantCentres(full.size());
        const QList<QPoint> madeAt = quadrantCentres(made.size());
        for (int q = 0; q < 4; ++q) {
            // The decoder's own result tells which stored quadrant ends up at position q, so no
            // table of the eight turns is needed here.
            const int stored = nearest(full.pixel(fullAt[q]), kPicture);
            const QRgb seen = made.pixel(madeAt[q]);
            // In the joined list 0 to 3 are the picture's colours and 4 to 7 the EXIF thumbnail's.
            // Stored quadrant 2 must be seen as 2 when decoded and as 6 when taken from the EXIF
            // thumbnail, which checks turn and source together.
            QCOMPARE(nearest(seen, kPicture + kEmbedded),
                     stored + (fromEmbedded ? kPicture.size() : 0));
        }
    }
};

QTEST_MAIN(TestThumbnails)
#include "test_thumbnails.moc"
