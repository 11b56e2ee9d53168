// Phone and camera photos: HEIC, AVIF and JPEG XL pictures made here by the
// formats' own encoders and compared with their own decoders, and RAW files
// written by the test itself.
#include "platform/decoder.h"
#include "platform/jpegdecode.h"
#include "platform/picturesink.h"
#include "platform/rawdecode.h"
#include "support/dngwriter.h"
#include "support/rowrecorder.h"
#include "support/testsupport.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <libheif/heif.h>
#include <memory>

namespace {

// Smooth colour with a stepped alpha: lossy coders keep it close, and any
// swap of channels, rows or columns shows.
QImage gradient(int w, int h, bool alpha) {
    // Red grows with x and green with y, reaching 255 in the last column and row, while blue stays
    // at 128. Both sides must be at least 2, since w - 1 and h - 1 are divisors. At 67 wide,
    // column 33 gets red 33 * 255 / 66 = 127 and is the first with alpha 96.
    QImage image(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y,
                           qRgba(x * 255 / (w - 1), y * 255 / (h - 1), 128,
                                 alpha ? (x < w / 2 ? 255 : 96) : 255));
    return image;
}

// Four quadrant colours: any rotation or mirror moves them apart.
QImage quadrants(int w, int h, QRgb a = qRgb(255, 0, 0), QRgb b = qRgb(0, 0, 255),
                 QRgb c = qRgb(0, 255, 0), QRgb d = qRgb(255, 255, 0)) {
    // The colours are given row by row: a top left, b top right, c bottom left, d bottom right,
    // the same order in which quadrantColours() reads them back.
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, x < w / 2 ? (y < h / 2 ? a : c) : (y < h / 2 ? b : d));
    return image;
}

// False covers a tool that is not installed, crashes, returns an error or runs past two minutes.
// The encoders and reference decoders are separate programs, so the log line tells which one
// failed and why.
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

// The largest difference of any channel, alpha included, between two
// pictures of one size (in straight, not premultiplied, alpha).
int largestDifference(const QImage& a, const QImage& b) {
    // ARGB32 holds straight alpha. Comparing premultiplied values would shrink colour errors in
    // see-through pixels: at alpha 96 a difference of 8 would look like 3.
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    int most = 0;
    // The loops follow the first picture's size, so the second must be at least as large.
    for (int r = 0; r < x.height(); ++r)
        for (int c = 0; c < x.width(); ++c) {
            const QRgb p = x.pixel(c, r), q = y.pixel(c, r);
            most = std::max({most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                             std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return most;
}

// The tolerance is inclusive and applies to each channel alone; alpha is ignored.
bool near(QRgb p, QRgb q, int tolerance) {
    return std::abs(qRed(p) - qRed(q)) <= tolerance &&
           std::abs(qGreen(p) - qGreen(q)) <= tolerance &&
           std::abs(qBlue(p) - qBlue(q)) <= tolerance;
}

// The colour at the middle of each quadrant, top left first, row by row.
QList<QRgb> quadrantColours(const QImage& image) {
    // Samples at a quarter and three quarters of each side, for 64 x 48 at (16, 12), (48, 12),
    // (16, 36) and (48, 36). These points lie far from the borders between colours, where lossy
    // coding blurs.
    const int w = image.width(), h = image.height();
    return {image.pixel(w / 4, h / 4), image.pixel(3 * w / 4, h / 4), image.pixel(w / 4, 3 * h / 4),
            image.pixel(3 * w / 4, 3 * h / 4)};
}

// A HEIC storing `stored` upright, to be shown turned by an EXIF-style
// orientation: libheif's encoder writes the matching irot and imir boxes.
bool writeOrientedHeic(const QString& path, const QImage& stored, int orientation) {
    const int w = stored.width(), h = stored.height();
    heif_image* image = nullptr;
    if (heif_image_create(w, h, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image).code !=
        heif_error_Ok)
        return false;
    // The release functions are tied to the objects as soon as these exist, so each early return
    // below frees what was made so far.
    std::unique_ptr<heif_image, void (*)(const heif_image*)> ownedImage(image, heif_image_release);
    if (heif_image_add_plane(image, heif_channel_interleaved, w, h, 8).code != heif_error_Ok)
        return false;
    // libheif may pad its rows, so the stride it reports, not w * 3, leads from one row to the
    // next.
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const QRgb p = stored.pixel(x, y);
            uint8_t* d = plane + y * stride + x * 3;
            d[0] = uint8_t(qRed(p));
            d[1] = uint8_t(qGreen(p));
            d[2] = uint8_t(qBlue(p));
        }
    std::unique_ptr<heif_context, void (*)(heif_context*)> context(heif_context_alloc(),
                                                                   heif_context_free);
    heif_encoder* encoder = nullptr;
    // Fails when the installed libheif has no HEVC encoder, and the caller's check then fails
    // before anything is compared.
    if (heif_context_get_encoder_for_format(context.get(), heif_compression_HEVC, &encoder).code !=
        heif_error_Ok)
        return false;
    std::unique_ptr<heif_encoder, void (*)(heif_encoder*)> ownedEncoder(encoder,
                                                                        heif_encoder_release);
    heif_encoder_set_lossy_quality(encoder, 90);
    std::unique_ptr<heif_encoding_options, void (*)(heif_encoding_options*)> options(
        heif_encoding_options_alloc(), heif_encoding_options_free);
    // libheif numbers its orientations as EXIF does, 1 to 8, so the number can be cast directly.
    // The pixels are stored unturned, and only the boxes tell how to show them.
    options->image_orientation = heif_orientation(orientation);
    // The file is written only if encoding succeeded, since && stops at the first failure.
    return heif_context_encode_image(context.get(), image, encoder, options.get(), nullptr).code ==
               heif_error_Ok &&
           heif_context_write_to_file(context.get(), QFile::encodeName(path).constData()).code ==
               heif_error_Ok;
}

// A picture as an EXIF orientation says to show it.
QImage oriented(const QImage& stored, int orientation) {
    // A positive angle turns clockwise, because y grows downwards in a QImage. The cases with a
    // quarter turn all start from this one and add mirroring, whose arguments are horizontal
    // first, then vertical.
    QTransform right;
    right.rotate(90);
    switch (orientation) {
    case 2:
        return stored.mirrored(true, false);
    case 3:
        return stored.mirrored(true, true);
    case 4:
        return stored.mirrored(false, true);
    case 5:
        // The clockwise turn takes pixel (x, y) to (h - 1 - y, x) and the mirror takes that to (y,
        // x), so rows and columns simply change places.
        return stored.transformed(right).mirrored(true, false);
    case 6:
        return stored.transformed(right);
    case 7:
        // Here the turned pixel is flipped top to bottom instead, so the top left pixel ends at
        // the bottom right.
        return stored.transformed(right).mirrored(false, true);
    case 8:
        // Mirroring both ways is a half turn; added to the quarter turn it makes 270 degrees
        // clockwise, a quarter turn to the left.
        return stored.transformed(right).mirrored(true, true);
    // Orientation 1 and numbers outside 1 to 8 leave the picture as stored.
    default:
        return stored;
    }
}

} // namespace

// Makes small pictures with known colours, has an outside encoder or the test's own DNG writer
// turn them into files in one temporary directory, and loads them with the viewer's decoder.
// Results are held against a reference decoder, against the source, or both, and the size read
// from the header must agree with the decoded one. The directory is shared by all tests, and the
// one for cut-off files reads what earlier tests left there, so the order of the slots matters.
class TestPhotoDecode : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString at(const QString& name) const { return m_dir.filePath(name); }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void matchesTheFormatsOwnDecoder_data();
    void matchesTheFormatsOwnDecoder();
    void highBitDepthShowsInEightBits_data();
    void highBitDepthShowsInEightBits();
    void heicOrientationApplies_data();
    void heicOrientationApplies();
    void headerSizeOfALargeHeic();
    void jxlRowsArePublishedAsTheyArrive_data();
    void jxlRowsArePublishedAsTheyArrive();
    void jxlOrientationApplies_data();
    void jxlOrientationApplies();
    void rawShowsItsFullSizePreview_data();
    void rawShowsItsFullSizePreview();
    void rawWithoutLargePreviewDecodesTheSensor_data();
    void rawWithoutLargePreviewDecodesTheSensor();
    void rawHalfSizeCoversTheNeed();
    void plainTiffIsNoRaw();
    // Has to stay below matchesTheFormatsOwnDecoder and rawWithoutLargePreviewDecodesTheSensor. Qt
    // Test runs slots in the order they are declared, and this one reads files those two write;
    // run alone, it fails for want of them.
    void cutOffFilesGiveNoPicture_data();
    void cutOffFilesGiveNoPicture();
    void hostileHeadersAreRefused();
};

void TestPhotoDecode::matchesTheFormatsOwnDecoder_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("encoder");
    QTest::addColumn<QStringList>("encode");
    QTest::addColumn<QString>("decoder");
    QTest::addColumn<QString>("decoded");
    QTest::addColumn<bool>("alpha");
    // {in} and {out} stand for the source PNG and the encoded file.
    const QStringList heif = {"-q", "90", "{in}", "-o", "{out}"};
    // The last text column names the reference decoder's output. It must not equal the source
    // PNG's name, which is the encoded file's name with .png added: a.heic has its source in
    // a.heic.png and its reference in a-heic.png.
    QTest::newRow("heic") << "a.heic"
                          << "heif-enc" << heif << "heif-convert"
                          << "a-heic.png" << false;
    QTest::newRow("heic with alpha") << "b.heic"
                                     << "heif-enc" << heif << "heif-convert"
                                     << "b-heic.png" << true;
    QTest::newRow("avif by libheif")
        << "c.avif"
        << "heif-enc" << QStringList{"-A", "{in}", "-o", "{out}"} << "heif-convert"
        << "c-avif.png" << false;
    // Written by one library and read back by another, so a quirk shared by an encoder and its own
    // decoder cannot hide here.
    QTest::newRow("avif by libavif with alpha")
        << "d.avif"
        << "avifenc" << QStringList{"{in}", "{out}"} << "heif-convert"
        << "d-avif.png" << true;
    QTest::newRow("jxl") << "e.jxl"
                         << "cjxl" << QStringList{"{in}", "{out}"} << "djxl"
                         << "e-jxl.png" << false;
    // Distance 0 makes cjxl lossless.
    QTest::newRow("jxl lossless with alpha")
        << "f.jxl"
        << "cjxl" << QStringList{"{in}", "{out}", "-d", "0"} << "djxl"
        << "f-jxl.png" << true;
}

void TestPhotoDecode::matchesTheFormatsOwnDecoder() {
    QFETCH(QString, name);
    QFETCH(QString, encoder);
    QFETCH(QStringList, encode);
    QFETCH(QString, decoder);
    QFETCH(QString, decoded);
    QFETCH(bool, alpha);
    // Both sides are odd, so codecs that store colour at half resolution or pad to even blocks
    // must still give back exactly 67 x 45.
    const QImage source = gradient(67, 45, alpha);
    const QString png = at(name + ".png");
    // The opaque picture is saved without an alpha channel. With one, the encoder could store it,
    // and the check on hasAlphaChannel() below would no longer mean much.
    QVERIFY(source.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32)
                .save(png, "PNG"));
    // Only an argument that is exactly a placeholder is replaced; options such as -q pass through.
    // The list is this test's own copy, so the data row stays as it was.
    for (QString& arg : encode)
        arg = arg == "{in}" ? png : arg == "{out}" ? at(name) : arg;
    QVERIFY(run(encoder, encode));
    QVERIFY(run(decoder, {at(name), at(decoded)}));
    const QImage theirs(at(decoded));
    QVERIFY(!theirs.isNull());

    const QImage ours = NViewLibLoad(at(name));
    QCOMPARE(ours.size(), source.size());
    QCOMPARE(ours.hasAlphaChannel(), alpha);
    QCOMPARE(pictureHeaderSize(at(name)), source.size());
    // One step in each channel is allowed for rounding in the conversion to RGB.
    QVERIFY2(largestDifference(ours, theirs) <= 1,
             qPrintable(QString::number(largestDifference(ours, theirs))));
    // And both near the source: the same picture, not the same mistake.
    QVERIFY(largestDifference(ours, source) <= 40);
    if (alpha) {
        // The alpha step lies in the middle, so the top left corner is opaque and the top right
        // one has 96, give or take 2 for lossy coding. Alpha that was dropped, mirrored or
        // inverted fails one of the two.
        QCOMPARE(qAlpha(ours.pixel(0, 0)), 255);
        QVERIFY(std::abs(qAlpha(ours.pixel(ours.width() - 1, 0)) - 96) <= 2);
    }
}

void TestPhotoDecode::highBitDepthShowsInEightBits_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("encoder");
    QTest::addColumn<QStringList>("encode");
    QTest::addColumn<QString>("decoder");
    QTest::addColumn<QStringList>("decode");
    // {in} and {out} stand for the 16-bit source PNG and the encoded file,
    // {ref} for the reference decode.
    QTest::newRow("10-bit heic") << "deep.heic"
                                 << "heif-enc"
                                 << QStringList{"-b", "10", "-q", "90", "{in}", "-o", "{out}"}
                                 << "heif-convert" << QStringList{"{out}", "{ref}"};
    QTest::newRow("10-bit avif") << "deep10.avif"
                                 << "avifenc" << QStringList{"-d", "10", "{in}", "{out}"}
                                 << "avifdec" << QStringList{"{out}", "{ref}"};
    QTest::newRow("12-bit avif") << "deep12.avif"
                                 << "avifenc" << QStringList{"-d", "12", "{in}", "{out}"}
                                 << "avifdec" << QStringList{"{out}", "{ref}"};
}

void TestPhotoDecode::highBitDepthShowsInEightBits() {
    QFETCH(QString, name);
    QFETCH(QString, encoder);
    QFETCH(QStringList, encode);
    QFETCH(QString, decoder);
    QFETCH(QStringList, decode);
    // Sixteen bits a channel make Qt write a 16-bit PNG, so the encoder gets deep input for its 10
    // or 12 bits.
    QImage deep = gradient(64, 40, false).convertToFormat(QImage::Format_RGBX64);
    const QString png = at(name + ".png");
    const QString reference = at(name + "-ref.png");
    QVERIFY(deep.save(png, "PNG"));
    // Both argument lists are filled in through pointers to them; looping over copies would leave
    // the placeholders in place.
    for (QStringList* args : {&encode, &decode})
        for (QString& arg : *args)
            arg = arg == "{in}"    ? png
                  : arg == "{out}" ? at(name)
                  : arg == "{ref}" ? reference
                                   : arg;
    QVERIFY(run(encoder, encode));
    QVERIFY(run(decoder, decode));
    const QImage theirs(reference);
    QVERIFY(theirs.depth() == 64); // the tool keeps the depth: the file is deep
    const QImage ours = NViewLibLoad(at(name));
    QCOMPARE(ours.size(), deep.size());
    QCOMPARE(pictureHeaderSize(at(name)), deep.size());
    // Four channels of 8 bits: the deep file must arrive in the viewer's ordinary pixel depth.
    QCOMPARE(ours.depth(), 32);
    QVERIFY2(largestDifference(ours, theirs) <= 1,
             qPrintable(QString::number(largestDifference(ours, theirs))));
    // largestDifference() brings the 16-bit source down to 8 bits before comparing, so 40 is
    // measured in 8-bit steps.
    QVERIFY(largestDifference(ours, deep) <= 40);
}

void TestPhotoDecode::heicOrientationApplies_data() {
    QTest::addColumn<int>("orientation");
    QTest::newRow("mirrored") << 2;
    QTest::newRow("upside down") << 3;
    QTest::newRow("flipped") << 4;
    QTest::newRow("turned right and mirrored") << 5;
    QTest::newRow("turned right") << 6;
    QTest::newRow("turned right and flipped") << 7;
    QTest::newRow("turned left") << 8;
}

// The picture is shown as its irot and imir boxes turn it, at the turned
// size, which the header read tells before the pixels.
void TestPhotoDecode::heicOrientationApplies() {
    QFETCH(int, orientation);
    // The sides differ, so orientations 5 to 8 give 48 x 64 and a forgotten quarter turn already
    // fails on the size.
    const QImage stored = quadrants(64, 48);
    const QString name = QStringLiteral("oriented%1").arg(orientation);
    QVERIFY(writeOrientedHeic(at(name + ".heic"), stored, orientation));
    QVERIFY(run("heif-convert", {at(name + ".heic"), at(name + "-heic.png")}));
    const QImage theirs(at(name + "-heic.png"));
    // Worked out by the test without libheif. Agreement with the tool alone would not show whether
    // the file was given the right orientation in the first place.
    const QImage expected = oriented(stored, orientation);

    const QImage ours = NViewLibLoad(at(name + ".heic"));
    QCOMPARE(ours.size(), expected.size());
    QCOMPARE(pictureHeaderSize(at(name + ".heic")), expected.size());
    QCOMPARE(theirs.size(), expected.size());
    QVERIFY2(largestDifference(ours, theirs) <= 1,
             qPrintable(QString::number(largestDifference(ours, theirs))));
    const QList<QRgb> got = quadrantColours(ours), want = quadrantColours(expected);
    // 12 leaves room for lossy coding, while the four colours differ by 255 in at least one
    // channel. A failure prints the colour found in hexadecimal.
    for (int i = 0; i < 4; ++i)
        QVERIFY2(near(got[i], want[i], 12), qPrintable(QString::number(got[i], 16)));
}

// The picture data runs far past what a header read looks at.
void TestPhotoDecode::headerSizeOfALargeHeic() {
    // Noise hardly compresses, which is what makes the file large enough without a huge picture.
    QImage noise(900, 700, QImage::Format_RGB32);
    quint32 state = 1;
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x) {
            // A simple generator whose unsigned arithmetic wraps at 32 bits by definition. The
            // fixed start value gives the same picture in each run, and the shift below drops the
            // lowest bits, which repeat soonest.
            state = state * 1664525u + 1013904223u;
            noise.setPixel(x, y, state >> 8);
        }
    QVERIFY(noise.save(at("noise.png"), "PNG"));
    QVERIFY(run("heif-enc", {"-q", "100", at("noise.png"), "-o", at("noise.heic")}));
    // Makes sure the case is what it claims to be: a smaller file could pass without testing
    // anything.
    QVERIFY(QFileInfo(at("noise.heic")).size() > 512 * 1024);
    QCOMPARE(pictureHeaderSize(at("noise.heic")), noise.size());
}

void TestPhotoDecode::jxlRowsArePublishedAsTheyArrive_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("alpha");
    QTest::newRow("lossy") << QStringList{} << false;
    QTest::newRow("lossless with alpha") << QStringList{"-d", "0"} << true;
}

// libjxl delivers its groups one by one: the rows above the first unfinished
// one are shown before the picture is whole, and each published row is final.
void TestPhotoDecode::jxlRowsArePublishedAsTheyArrive() {
    QFETCH(QStringList, options);
    QFETCH(bool, alpha);
    const int w = 600, h = 800; // groups of 256 x 256: four bands of them
    const QString name = alpha ? QStringLiteral("rows-alpha") : QStringLiteral("rows");
    QVERIFY(gradient(w, h, alpha)
                .convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32)
                .save(at(name + ".png"), "PNG"));
    // The options go after the two file names; for the lossy row the list is empty and cjxl uses
    // its default quality.
    QVERIFY(run("cjxl", QStringList{at(name + ".png"), at(name + ".jxl")} + options));
    QVERIFY(run("djxl", {at(name + ".jxl"), at(name + "-jxl.png")}));
    const QImage theirs(at(name + "-jxl.png"));

    RowRecorder rows;
    // The recorder listens during the load and is asked only afterwards, when the finished picture
    // is there to hold the published rows against.
    const QImage ours = NViewLibLoad(at(name + ".jxl"), 0, &rows);
    QCOMPARE(ours.size(), QSize(w, h));
    QVERIFY2(largestDifference(ours, theirs) <= 1,
             qPrintable(QString::number(largestDifference(ours, theirs))));
    // An empty text is a pass; otherwise the text becomes the failure message.
    const QString problems = rows.problemsAgainst(ours, h - 1);
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
}

void TestPhotoDecode::jxlOrientationApplies_data() {
    QTest::addColumn<int>("orientation");
    QTest::addColumn<int>("degrees");
    // The degrees are clockwise, as QTransform turns: EXIF 6 is a quarter turn to the right, 8 is
    // three of them.
    QTest::newRow("upside down") << 3 << 180;
    QTest::newRow("turned right") << 6 << 90;
    QTest::newRow("turned left") << 8 << 270;
}

// cjxl carries a JPEG's EXIF orientation into the code stream.
void TestPhotoDecode::jxlOrientationApplies() {
    QFETCH(int, orientation);
    QFETCH(int, degrees);
    const QImage source = quadrants(64, 48);
    QByteArray jpeg = jpegBytes(source, 95);
    // An APP1 segment holding a big-endian TIFF directory with one entry.
    QByteArray exif("Exif\0\0MM\0\x2a\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01\0", 25);
    // The orientation fills the one byte left open between the fixed start and the zeros that
    // follow. The start is given with its length, 25, because it contains zero bytes that would
    // otherwise end the string early.
    exif += char(orientation);
    exif += QByteArray(6, '\0');
    QByteArray segment("\xff\xe1", 2);
    // A JPEG segment's length is big-endian and counts its own two bytes but not the marker. The
    // block is 25 + 1 + 6 = 32 bytes, so 34 is stored as 0x00 0x22.
    segment += char((exif.size() + 2) >> 8);
    segment += char((exif.size() + 2) & 0xff);
    // Offset 2 is right behind the start-of-image marker, ahead of the other segments.
    jpeg.insert(2, segment + exif);
    const QString name = QStringLiteral("turned%1").arg(orientation);
    QVERIFY(writeFile(at(name + ".jpg"), jpeg));
    QVERIFY(run("cjxl", {at(name + ".jpg"), at(name + ".jxl")}));
    QVERIFY(run("djxl", {at(name + ".jxl"), at(name + "-jxl.png")}));
    const QImage theirs(at(name + "-jxl.png"));

    QTransform turn;
    turn.rotate(degrees);
    const QImage expected = source.transformed(turn);
    const QImage ours = NViewLibLoad(at(name + ".jxl"));
    QCOMPARE(ours.size(), expected.size());
    QCOMPARE(pictureHeaderSize(at(name + ".jxl")), expected.size());
    QCOMPARE(theirs.size(), expected.size());
    // Both decoders have turned the picture by now, so they are compared pixel by pixel; the
    // quadrants below then show that the turn was the right one.
    QVERIFY(largestDifference(ours, theirs) <= 1);
    const QList<QRgb> got = quadrantColours(ours), want = quadrantColours(expected);
    for (int i = 0; i < 4; ++i)
        QVERIFY2(near(got[i], want[i], 12), qPrintable(QString::number(got[i], 16)));
}

void TestPhotoDecode::rawShowsItsFullSizePreview_data() {
    QTest::addColumn<int>("orientation");
    QTest::addColumn<bool>("bigEndian");
    QTest::newRow("upright") << 1 << false;
    QTest::newRow("upright, big-endian") << 1 << true;
    QTest::newRow("turned right") << 6 << false;
    QTest::newRow("upside down") << 3 << false;
    QTest::newRow("turned left") << 8 << false;
}

void TestPhotoDecode::rawShowsItsFullSizePreview() {
    QFETCH(int, orientation);
    QFETCH(bool, bigEndian);
    // The preview's colours differ from the sensor's, so the test sees which
    // one is shown.
    const QImage sensor = quadrants(96, 64);
    const QImage preview =
        quadrants(96, 64, qRgb(255, 255, 255), qRgb(0, 0, 0), qRgb(0, 255, 255), qRgb(255, 0, 255));
    DngCase c;
    c.orientation = orientation;
    c.bigEndian = bigEndian;
    // As large as the sensor, 96 x 64, which is what lets it stand in for the sensor's picture.
    c.preview = jpegBytes(preview, 95);
    // The flag is written as 0 or 1, so the two upright rows get preview10.dng and preview11.dng
    // and do not overwrite each other.
    const QString path = at(QStringLiteral("preview%1%2.dng").arg(orientation).arg(bigEndian));
    QVERIFY(writeFile(path, writeDng(sensor, c)));

    const QImage shown = NViewLibLoad(path);
    QTransform turn;
    // Orientation 1 falls through to 0 degrees, and only the turns listed in the data rows are
    // handled. A new row with a mirrored orientation would need more than a rotation here.
    turn.rotate(orientation == 6 ? 90 : orientation == 3 ? 180 : orientation == 8 ? 270 : 0);
    const QImage expected = preview.transformed(turn);
    QCOMPARE(shown.size(), expected.size());
    QCOMPARE(pictureHeaderSize(path), expected.size());
    // Read by LibRaw from the file, or from bytes in memory: the same picture.
    QCOMPARE(decodePictureData(readFile(path)), shown);
    const QList<QRgb> got = quadrantColours(shown), want = quadrantColours(expected);
    for (int i = 0; i < 4; ++i)
        QVERIFY2(near(got[i], want[i], 12), qPrintable(QString::number(got[i], 16)));
}

void TestPhotoDecode::rawWithoutLargePreviewDecodesTheSensor_data() {
    QTest::addColumn<int>("orientation");
    QTest::addColumn<bool>("smallPreview");
    QTest::addColumn<bool>("mosaic");
    QTest::newRow("no preview") << 1 << false << false;
    QTest::newRow("small preview") << 1 << true << false;
    QTest::newRow("no preview, turned right") << 6 << false << false;
    QTest::newRow("small preview, turned left") << 8 << true << false;
    QTest::newRow("mosaic") << 1 << false << true;
    // Two things at once: a preview too small to show, and sensor data that has to be rebuilt from
    // a mosaic before it is turned.
    QTest::newRow("mosaic, turned right") << 6 << true << true;
}

void TestPhotoDecode::rawWithoutLargePreviewDecodesTheSensor() {
    QFETCH(int, orientation);
    QFETCH(bool, smallPreview);
    QFETCH(bool, mosaic);
    const QImage sensor = quadrants(96, 64);
    DngCase c;
    c.orientation = orientation;
    c.mosaic = mosaic;
    if (smallPreview) {
        // All black and only 24 x 16, so showing it by mistake would fail both on the size and on
        // the colours.
        const QImage thumb =
            quadrants(24, 16, qRgb(0, 0, 0), qRgb(0, 0, 0), qRgb(0, 0, 0), qRgb(0, 0, 0));
        c.preview = jpegBytes(thumb, 95);
        c.previewSize = thumb.size();
    }
    // The first row, upright with no preview and no mosaic, becomes sensor10.dng. The test for
    // cut-off files opens it by that name, so a change here has to be made there too.
    const QString path = at(QStringLiteral("sensor%1%2%3.dng")
                                .arg(orientation)
                                .arg(smallPreview)
                                .arg(mosaic ? "-mosaic" : ""));
    QVERIFY(writeFile(path, writeDng(sensor, c)));

    const QImage shown = NViewLibLoad(path);
    QTransform turn;
    turn.rotate(orientation == 6 ? 90 : orientation == 8 ? 270 : 0);
    const QImage expected = sensor.transformed(turn);
    QCOMPARE(shown.size(), expected.size());
    // The sensor path runs white balance and a tone curve: the colours are
    // near, not equal.
    const QList<QRgb> got = quadrantColours(shown), want = quadrantColours(expected);
    // Even 70 off, the quadrants cannot be taken for one another, as any two of them differ by 255
    // in some channel.
    for (int i = 0; i < 4; ++i)
        QVERIFY2(near(got[i], want[i], 70), qPrintable(QString::number(got[i], 16)));
}

void TestPhotoDecode::rawHalfSizeCoversTheNeed() {
    const QImage sensor = quadrants(96, 64);
    DngCase c;
    c.mosaic = true;
    const QByteArray dng = writeDng(sensor, c);
    // Points into the byte array, which therefore has to outlive each call below.
    const auto* data = reinterpret_cast<const uchar*>(dng.constData());
    QCOMPARE(rawHeaderSize(data, dng.size()), sensor.size());
    // Starts as false, so the check after the call shows that decodeRaw itself claimed the file.
    bool handled = false;
    // Asks for at least 40 x 30. Half of 96 x 64 is 48 x 32, which still covers that on both
    // sides, so the full size is not needed.
    const QImage half = decodeRaw(data, dng.size(), &handled, nullptr, QSize(40, 30));
    QVERIFY(handled);
    // Half the sensor's pixels; the header still tells the real size.
    QCOMPARE(half.size(), sensor.size() / 2);
    QCOMPARE(rawHeaderSize(data, dng.size()), sensor.size());
    const QList<QRgb> got = quadrantColours(half), want = quadrantColours(sensor);
    for (int i = 0; i < 4; ++i)
        QVERIFY2(near(got[i], want[i], 70), qPrintable(QString::number(got[i], 16)));
}

void TestPhotoDecode::plainTiffIsNoRaw() {
    // Same container as most RAW files, but no camera's: Qt's reader keeps it.
    const QImage picture = quadrants(40, 30);
    QVERIFY(picture.save(at("plain.tif"), "TIFF"));
    const QImage shown = NViewLibLoad(at("plain.tif"));
    // TIFF is saved without loss, so the pixels must be equal and not just near. The conversion
    // only evens out the format, since QImage's comparison looks at that too.
    QCOMPARE(shown.convertToFormat(QImage::Format_RGB32), picture);
}

void TestPhotoDecode::cutOffFilesGiveNoPicture_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<double>("kept");
    // Four files at three lengths give twelve rows, named like "a.heic at 10%".
    for (const char* name : {"a.heic", "d.avif", "e.jxl", "f.jxl"})
        for (double kept : {0.1, 0.5, 0.9})
            QTest::addRow("%s at %d%%", name, int(kept * 100)) << QString(name) << kept;
    QTest::newRow("dng at 50%") << "sensor10.dng" << 0.5;
    QTest::newRow("dng at 90%") << "sensor10.dng" << 0.9;
}

// Uses the files the tests above wrote.
void TestPhotoDecode::cutOffFilesGiveNoPicture() {
    QFETCH(QString, name);
    QFETCH(double, kept);
    const QByteArray whole = readFile(at(name));
    QVERIFY(!whole.isEmpty());
    // The whole file must load first; otherwise a null picture from the cut one would prove
    // nothing about the cut.
    QVERIFY(!NViewLibLoad(at(name)).isNull());
    const QString cut = at("cut-" + name);
    // The length is rounded down: of 1001 bytes, 0.9 keeps 900.
    QVERIFY(writeFile(cut, whole.left(qsizetype(whole.size() * kept))));
    QVERIFY(NViewLibLoad(cut).isNull());
    // And the same bytes in memory, as the fuzzing harness hands them over.
    QVERIFY(decodePictureData(readFile(cut)).isNull());
}

void TestPhotoDecode::hostileHeadersAreRefused() {
    // A RAW claiming a sensor far over the pixel cap, with no data behind it.
    QByteArray dng = writeDng(quadrants(16, 16));
    // The directory entry to look for, 12 bytes long with the value in the last four. It only
    // matches while the picture above is 16 wide and the file is little-endian.
    const QByteArray width("\x00\x01\x04\x00\x01\x00\x00\x00\x10\x00\x00\x00", 12);
    const qsizetype at16 = dng.indexOf(width);
    // indexOf() gives -1 when the entry is not there, and the test stops before patching the wrong
    // bytes.
    QVERIFY(at16 > 0);
    // Eight bytes into the entry is its value; 12 bytes further on is the value of the next entry,
    // the height. Both become 65536, together about 4.3 thousand million pixels.
    dng.replace(at16 + 8, 4, QByteArray("\x00\x00\x01\x00", 4));      // 65536 wide
    dng.replace(at16 + 12 + 8, 4, QByteArray("\x00\x00\x01\x00", 4)); // 65536 high
    QVERIFY(decodePictureData(dng).isNull());
    // Brands of a HEIF file and nothing after them.
    QVERIFY(decodePictureData(QByteArray("\0\0\0\x18"
                                         "ftypheic\0\0\0\0mif1heic",
                                         24))
                .isNull());
    // A JPEG XL signature followed by noise.
    QByteArray jxl("\xff\x0a", 2);
    // The products wrap at 256 as they become bytes, so i = 7 gives 259 - 256 = 3. The noise looks
    // irregular but is the same in each run.
    for (int i = 0; i < 200; ++i)
        jxl += char(i * 37);
    QVERIFY(decodePictureData(jxl).isNull());
}

QTEST_MAIN(TestPhotoDecode)
#include "test_photodecode.moc"
