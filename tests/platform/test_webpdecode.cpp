/*
 * Builds WebP files in memory with libwebp from seeded noise, writes them to a temporary directory
 * and loads them with NViewLibLoad, and for most checks also from memory with decodePictureData.
 * For intact files Qt's own reader supplies the expected pixels; a cut file is measured against
 * the load of the whole one. A RowRecorder handed to the loader collects what is published during
 * decoding, and its findings come back as text that is empty when the rows agree. Test cases come
 * from the function with the same name plus _data, which Qt Test runs first.
 */
#include "platform/decoder.h"
#include "support/rowrecorder.h"
#include "support/testsupport.h"

#include <QColorSpace>
#include <QImageReader>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <webp/encode.h>
#include <webp/mux.h>

namespace {

enum class Coding { Lossy, Lossless };

// The test rows fill this by position, so the order of the fields matters: {Coding::Lossless,
// true, true} means lossless with alpha and a profile. Fields left out keep the defaults.
struct WebpKind {
    Coding coding = Coding::Lossy;
    bool alpha = false;
    bool profile = false;
    bool animated = false;
};

// Smooth colour with noise on top: lossy coding keeps it recognisable, and
// the data stays large enough to arrive in many pieces.
QImage noisePicture(int w, int h, bool alpha, quint32 seed) {
    QImage image(w, h, QImage::Format_ARGB32);
    QRandomGenerator rng(seed);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        // Red is a ramp plus noise of 0 to 63 and may wrap: at x = 36 of 37 the ramp gives 248,
        // and 248 + 63 = 311 becomes 55. Green climbs by 7 a row and wraps after row 36 (252, then
        // 3).
        for (int x = 0; x < w; ++x)
            row[x] = qRgba((x * 255 / w + int(rng.bounded(64))) & 0xff, (y * 7) & 0xff,
                           int(rng.bounded(256)), alpha ? int(rng.bounded(256)) : 255);
    }
    return image;
}

QByteArray encodeFrame(const QImage& argb, Coding coding, bool alpha) {
    uint8_t* out = nullptr;
    size_t size = 0;
    const QImage rgba = argb.convertToFormat(QImage::Format_RGBA8888);
    const QImage rgb = argb.convertToFormat(QImage::Format_RGB888);
    const int w = argb.width(), h = argb.height();
    // The stride has to be bytesPerLine, not width times pixel size, because QImage pads its rows
    // to 4 bytes: 37 RGB888 pixels take 111 bytes but the row takes 112.
    if (coding == Coding::Lossless)
        size = alpha ? WebPEncodeLosslessRGBA(rgba.constBits(), w, h, int(rgba.bytesPerLine()), &out)
                     : WebPEncodeLosslessRGB(rgb.constBits(), w, h, int(rgb.bytesPerLine()), &out);
    else
        size = alpha ? WebPEncodeRGBA(rgba.constBits(), w, h, int(rgba.bytesPerLine()), 85, &out)
                     : WebPEncodeRGB(rgb.constBits(), w, h, int(rgb.bytesPerLine()), 85, &out);
    // This copies the bytes, so libwebp's buffer can be freed right after. A failed encode gives
    // size 0 and therefore an empty array, which callers can test for.
    QByteArray result(reinterpret_cast<const char*>(out), qsizetype(size));
    WebPFree(out);
    return result;
}

QByteArray withProfile(const QByteArray& webp) {
    const QByteArray icc = QColorSpace(QColorSpace::DisplayP3).iccProfile();
    WebPMux* mux = WebPMuxNew();
    // WebPData only points at the bytes. The 1 passed to the mux calls below makes the mux keep
    // copies of its own.
    const WebPData image{reinterpret_cast<const uint8_t*>(webp.constData()), size_t(webp.size())};
    const WebPData profile{reinterpret_cast<const uint8_t*>(icc.constData()), size_t(icc.size())};
    // Zeroed so that WebPDataClear is valid even when an earlier step fails and nothing is
    // assembled; the result then stays empty.
    WebPData assembled{};
    QByteArray result;
    if (WebPMuxSetImage(mux, &image, 1) == WEBP_MUX_OK &&
        WebPMuxSetChunk(mux, "ICCP", &profile, 1) == WEBP_MUX_OK &&
        WebPMuxAssemble(mux, &assembled) == WEBP_MUX_OK)
        result = QByteArray(reinterpret_cast<const char*>(assembled.bytes), qsizetype(assembled.size));
    WebPDataClear(&assembled);
    WebPMuxDelete(mux);
    return result;
}

QByteArray animation(int w, int h) {
    WebPAnimEncoderOptions options;
    WebPAnimEncoderOptionsInit(&options);
    WebPAnimEncoder* encoder = WebPAnimEncoderNew(w, h, &options);
    WebPConfig config;
    WebPConfigInit(&config);
    bool ok = encoder != nullptr;
    // Two frames, at 0 and 100 ms, with seeds 5 and 6 so that they differ. The first failure ends
    // the loop through ok.
    for (int frame = 0; ok && frame < 2; ++frame) {
        const QImage rgba =
            noisePicture(w, h, false, quint32(frame + 5)).convertToFormat(QImage::Format_RGBA8888);
        WebPPicture picture;
        WebPPictureInit(&picture);
        picture.width = w;
        picture.height = h;
        ok = WebPPictureImportRGBA(&picture, rgba.constBits(), int(rgba.bytesPerLine())) &&
             WebPAnimEncoderAdd(encoder, &picture, frame * 100, &config);
        WebPPictureFree(&picture);
    }
    WebPData data{};
    QByteArray result;
    // The null frame ends the animation: its time, 200 ms, gives the second frame its duration of
    // 100 ms. It has to come before assembling.
    if (ok && WebPAnimEncoderAdd(encoder, nullptr, 200, nullptr) &&
        WebPAnimEncoderAssemble(encoder, &data))
        result = QByteArray(reinterpret_cast<const char*>(data.bytes), qsizetype(data.size));
    WebPDataClear(&data);
    WebPAnimEncoderDelete(encoder);
    return result;
}

// The animated flag is looked at first, and the other fields then have no effect. The seed is w +
// h, so the same kind and size give the same picture on each call.
QByteArray makeWebp(const WebpKind& kind, int w, int h) {
    if (kind.animated)
        return animation(w, h);
    const QByteArray webp =
        encodeFrame(noisePicture(w, h, kind.alpha, quint32(w + h)), kind.coding, kind.alpha);
    return kind.profile ? withProfile(webp) : webp;
}

QImage readWithQt(const QString& path) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    return reader.read();
}

} // namespace

// Lets a WebpKind travel through a QVariant, as test columns and QFETCH need. The macro must stand
// outside any namespace.
Q_DECLARE_METATYPE(WebpKind)

class TestWebpDecode : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { QVERIFY(m_dir.isValid()); }
    void pixelsMatchQt_data();
    void pixelsMatchQt();
    void rowsArePublishedAsTheyArrive_data();
    void rowsArePublishedAsTheyArrive();
    void damagedFilesGiveNoPicture_data();
    void damagedFilesGiveNoPicture();
    void cutFileShowsTheRowsThatCame_data();
    void cutFileShowsTheRowsThatCame();

private:
    QString write(const QByteArray& data) {
        // The counter goes up before use, so names run p1.webp, p2.webp and so on, and cases
        // sharing this directory never load each other's files.
        const QString path = m_dir.filePath(QStringLiteral("p%1.webp").arg(++m_files));
        if (!writeFile(path, data))
            qWarning("could not write %s", qPrintable(path));
        return path;
    }
    QTemporaryDir m_dir;
    int m_files = 0;
};

void TestWebpDecode::pixelsMatchQt_data() {
    QTest::addColumn<WebpKind>("kind");
    QTest::addColumn<QImage::Format>("format");
    // Opaque stills are expected as RGB32 and those with alpha as ARGB32. The animated case
    // expects ARGB32 although its frames are opaque.
    const auto rgb = QImage::Format_RGB32, argb = QImage::Format_ARGB32;
    QTest::newRow("lossy") << WebpKind{Coding::Lossy, false} << rgb;
    QTest::newRow("lossy with alpha") << WebpKind{Coding::Lossy, true} << argb;
    QTest::newRow("lossless") << WebpKind{Coding::Lossless, false} << rgb;
    QTest::newRow("lossless with alpha") << WebpKind{Coding::Lossless, true} << argb;
    QTest::newRow("lossy with a colour profile") << WebpKind{Coding::Lossy, false, true} << rgb;
    QTest::newRow("lossless with alpha and a colour profile")
        << WebpKind{Coding::Lossless, true, true} << argb;
    // Left to Qt's reader: its first frame, as before.
    QTest::newRow("animated") << WebpKind{Coding::Lossy, false, false, true} << argb;
}

void TestWebpDecode::pixelsMatchQt() {
    QFETCH(WebpKind, kind);
    QFETCH(QImage::Format, format);
    // Both sides are odd, so lossy coding's halved colour planes round up, to 19 x 12 here.
    const QByteArray webp = makeWebp(kind, 37, 23);
    QVERIFY(!webp.isEmpty());
    const QString path = write(webp);
    const QImage qt = readWithQt(path);
    QVERIFY(!qt.isNull());
    const QImage ours = NViewLibLoad(path);
    QCOMPARE(ours.format(), format);
    QCOMPARE(ours.format(), qt.format());
    QCOMPARE(ours.size(), qt.size());
    QCOMPARE(ours, qt);
    QCOMPARE(ours.colorSpace(), qt.colorSpace());
    QCOMPARE(decodePictureData(webp), qt);
}

void TestWebpDecode::rowsArePublishedAsTheyArrive_data() {
    QTest::addColumn<WebpKind>("kind");
    QTest::newRow("lossy") << WebpKind{Coding::Lossy, false};
    QTest::newRow("lossy with alpha") << WebpKind{Coding::Lossy, true};
    QTest::newRow("lossless with alpha") << WebpKind{Coding::Lossless, true};
}

void TestWebpDecode::rowsArePublishedAsTheyArrive() {
    QFETCH(WebpKind, kind);
    const int h = 1600;
    const QString path = write(makeWebp(kind, 400, h));
    RowRecorder rows;
    const QImage whole = NViewLibLoad(path, 0, &rows);
    QVERIFY(!whole.isNull());
    // Published rows are checked against the finished picture, and that picture against Qt's
    // below, so an error common to both still shows.
    const QString problems = rows.problemsAgainst(whole, h / 4);
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
    QCOMPARE(whole, readWithQt(path));
}

void TestWebpDecode::damagedFilesGiveNoPicture_data() {
    QTest::addColumn<QByteArray>("data");
    for (const Coding coding : {Coding::Lossy, Coding::Lossless}) {
        // The first 40 bytes keep the 12-byte RIFF and WEBP signature, so the data still announces
        // itself as WebP.
        const QByteArray webp = makeWebp({coding, true}, 300, 200);
        const char* name = coding == Coding::Lossy ? "lossy" : "lossless";
        // Cut before its first row came.
        QTest::addRow("%s cut in its header", name) << webp.left(40);
    }
}

void TestWebpDecode::damagedFilesGiveNoPicture() {
    QFETCH(QByteArray, data);
    RowRecorder rows;
    QVERIFY(NViewLibLoad(write(data), 0, &rows).isNull());
    QVERIFY(decodePictureData(data).isNull());
}

void TestWebpDecode::cutFileShowsTheRowsThatCame_data() {
    QTest::addColumn<WebpKind>("kind");
    QTest::addColumn<double>("kept");
    for (const Coding coding : {Coding::Lossy, Coding::Lossless}) {
        const char* name = coding == Coding::Lossy ? "lossy" : "lossless";
        for (const double kept : {0.5, 0.95})
            QTest::addRow("%s, %.2f kept", name, kept)
                << WebpKind{coding, coding == Coding::Lossless} << kept;
    }
}

void TestWebpDecode::cutFileShowsTheRowsThatCame() {
    QFETCH(WebpKind, kind);
    QFETCH(double, kept);
    const QByteArray webp = makeWebp(kind, 300, 200);
    const QImage whole = NViewLibLoad(write(webp));
    QVERIFY(!whole.isNull());
    RowRecorder rows;
    // The product is truncated to whole bytes: 1001 bytes at 0.5 keep 500.
    const QByteArray cut = webp.left(qsizetype(webp.size() * kept));
    const QImage shown = NViewLibLoad(write(cut), 0, &rows);
    const QString problems = rows.damageAgainst(shown, whole);
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
    // The picture is 200 rows high, so at least one row must have come through undamaged.
    QVERIFY(rows.damagedRows < 200);
    const QString published = rows.problemsAgainst(shown, 200);
    QVERIFY2(published.isEmpty(), qPrintable(published));
    // The same cut bytes decoded from memory must give the same partial picture as the file.
    QCOMPARE(decodePictureData(cut), shown);
}

QTEST_MAIN(TestWebpDecode)
#include "test_webpdecode.moc"
