// Hostile pictures: headers and scans made to cost the decoder undefined
// behaviour, time or memory. Each must give no picture, cheaply.
#include "platform/decoder.h"
#include "support/pictureencoders.h"
#include "support/testsupport.h"

#include <QtEndian>
#include <climits>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char** environ;

namespace {

QImage gradient(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb(x * 255 / w, y * 255 / h, (x ^ y) & 0xff));
    return image;
}

// A bare 54-byte BMP header: no pixels at all.
QByteArray bmpHeader(qint32 width, qint32 height, quint16 bits) {
    QByteArray b(54, '\0');
    auto* p = reinterpret_cast<uchar*>(b.data());
    p[0] = 'B';
    p[1] = 'M';
    qToLittleEndian<quint32>(54, p + 2);
    qToLittleEndian<quint32>(54, p + 10);
    qToLittleEndian<quint32>(40, p + 14);
    qToLittleEndian<qint32>(width, p + 18);
    qToLittleEndian<qint32>(height, p + 22);
    qToLittleEndian<quint16>(1, p + 26);
    qToLittleEndian<quint16>(bits, p + 28);
    return b;
}

// Peak memory in MB of the decode tool reading one file in a process of its
// own, so nothing this test did before counts; -1 when the tool failed.
long decodeToolPeakMb(const QString& file) {
    QByteArray tool = KORVANE_DECODE_TOOL;
    QByteArray arg = QFile::encodeName(file);
    char* argv[] = {tool.data(), arg.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, tool.constData(), nullptr, nullptr, argv, environ) != 0)
        return -1;
    int status = 0;
    struct rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return usage.ru_maxrss / 1024;
}

} // namespace

class TestHostile : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void bmpClaimsBeyondTheCap_data();
    void bmpClaimsBeyondTheCap();
    void jpegScanCount_data();
    void jpegScanCount();
    void progressiveJpegAtTheCapStaysSmall();
};

void TestHostile::bmpClaimsBeyondTheCap_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("bits");
    // Stride times height no longer fits in 64 bits: undefined behaviour,
    // which the sanitizer build turns into an abort.
    QTest::newRow("largest, bottom-up") << INT_MAX << INT_MAX << 32;
    QTest::newRow("largest, top-down") << INT_MAX << INT_MIN << 32;
    QTest::newRow("largest, 24 bits") << INT_MAX << INT_MAX << 24;
    QTest::newRow("just over the cap") << 65536 << 65536 << 1;
}

void TestHostile::bmpClaimsBeyondTheCap() {
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, bits);
    QVERIFY(decodePictureData(bmpHeader(width, height, quint16(bits))).isNull());
}

void TestHostile::jpegScanCount_data() {
    QTest::addColumn<int>("repeats");
    QTest::addColumn<bool>("shown");
    // The picture's own ten scans, then a few dozen more: still a picture.
    QTest::newRow("as written") << 0 << true;
    QTest::newRow("50 more scans") << 50 << true;
    QTest::newRow("3000 more scans") << 3000 << false;
}

// A file with thousands of scans would burn the thread decoding it; the
// repeats here read the same each time, so only their number can refuse it.
void TestHostile::jpegScanCount() {
    QFETCH(int, repeats);
    QFETCH(bool, shown);
    const QImage source = gradient(320, 240);
    const QByteArray jpeg = withRepeatedScan(progressiveJpeg(source), 1, repeats);
    QVERIFY(!jpeg.isEmpty());
    const QImage image = decodePictureData(jpeg);
    QCOMPARE(!image.isNull(), shown);
    if (shown)
        QCOMPARE(image.size(), source.size());
}

// A few kilobytes claiming 25000 x 10000 progressive pixels: libjpeg would
// want 750 MB of coefficient buffers before it sees the data is missing.
void TestHostile::progressiveJpegAtTheCapStaysSmall() {
    QCOMPARE(qint64(25000) * 10000, kDecoderMaxPixels);
    const QByteArray bomb = withClaimedSize(progressiveJpeg(gradient(64, 64)), 25000, 10000);
    QVERIFY(!bomb.isEmpty());
    QVERIFY(decodePictureData(bomb).isNull());
    QTemporaryDir dir;
    const QString path = dir.filePath("bomb.jpg");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write(bomb) == bomb.size());
    f.close();
    const long peakMb = decodeToolPeakMb(path);
    QVERIFY2(peakMb > 0 && peakMb < 300, qPrintable(QString::number(peakMb)));
}

KORVANE_TEST_MAIN(TestHostile)
#include "test_hostile.moc"
