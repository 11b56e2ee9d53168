// Decoding speed of our decoder on 24-megapixel pictures, each against a
// reference measured in the same run, and the peak memory of decoding a
// 100-megapixel 16-bit PNG, against the program's memory budget. Prints
// `name value unit` lines.
#include "benchreport.h"
#include "platform/decoder.h"
#include "slides/picturecache.h"
#include "support/pictureencoders.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImageWriter>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <spng.h>
#include <sys/resource.h>
#include <turbojpeg.h>
#include <vector>

namespace {

// 6000 x 4000 is the 24 megapixels in the printed names. The decode checks compare against these
// two constants, and the EXIF check expects them swapped, so changing them changes what counts as
// a decoded picture.
constexpr int kWidth = 6000;
constexpr int kHeight = 4000;
// An odd number, so the median is a time that was really measured: with 5 rounds it is the sorted
// entry at index 2.
constexpr int kRounds = 5;

// Smooth areas with fine texture: compresses and run-length-encodes like a photo.
QImage photoLike() {
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    // A fixed seed gives the same pixels, and so the same workload, on every run.
    quint32 noise = 12345;
    for (int y = 0; y < kHeight; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < kWidth; ++x) {
            // The product wraps modulo 2^32, which is well defined for unsigned numbers. Only the
            // top three bits are used, because the low bits of such a generator repeat after short
            // periods.
            noise = noise * 1664525u + 1013904223u;
            const int n = int(noise >> 29); // 0..7
            const int sky = y < kHeight / 3;
            // No channel can leave 0..255. In the lower part red peaks at 199 + 7 = 206, green at
            // 149 + 7 = 156, and blue is 60 or 100 plus noise, in a checkerboard of 40-pixel
            // squares. In the sky, the top 1333 rows, only blue varies along a row, between 219
            // and 220, so there are runs to encode.
            line[x] = sky ? qRgb(90 + y * 60 / kHeight, 140, 220 - (n & 1))
                          : qRgb((x * 200) / kWidth + n, (y * 150) / kHeight + n,
                                 60 + ((x / 40 + y / 40) & 1) * 40 + n);
        }
    }
    return image;
}

// A short write counts as a failure too, so no benchmark goes on to decode a file that was only
// partly accepted.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray tga24(const QImage& image) {
    // Bytes left at zero say that there is no id text and no colour map, so the pixels start right
    // after the 18 bytes.
    QByteArray out(18, '\0');
    out[2] = 2; // uncompressed true colour
    // Sizes are little-endian 16-bit values: a width of 6000 is 0x1770, stored as 0x70, 0x17.
    out[12] = char(image.width() & 0xff);
    out[13] = char(image.width() >> 8);
    out[14] = char(image.height() & 0xff);
    out[15] = char(image.height() >> 8);
    out[16] = 24;
    // With this bit set the rows can be written in QImage's own order. Without it a TGA reader
    // takes the first row as the bottom one.
    out[17] = 0x20; // top-left origin
    out.reserve(18 + qsizetype(image.width()) * image.height() * 3);
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // TGA stores blue first, so the order is the reverse of PCX's red, green, blue planes.
            const char px[3] = {char(qBlue(line[x])), char(qGreen(line[x])), char(qRed(line[x]))};
            out.append(px, 3);
        }
    }
    return out;
}

void pcxRunLength(QByteArray& out, const uchar* row, int count) {
    for (int i = 0; i < count;) {
        int run = 1;
        // The bound is tested before the byte is read, so a run reaching the end of the row stops
        // there. 63 is the longest run because the count has only the low six bits of its byte.
        while (i + run < count && run < 63 && row[i + run] == row[i])
            ++run;
        // A byte with both top bits set is read as a count, so a single value from 0xC0 up needs a
        // count of its own. Five bytes of 0x10 become C5 10, a lone 0xC8 becomes C1 C8, and a lone
        // 0x10 stays as it is.
        if (run > 1 || row[i] >= 0xC0)
            out.append(char(0xC0 | run));
        out.append(char(row[i]));
        i += run;
    }
}

QByteArray pcx24(const QImage& image) {
    const int w = image.width(), h = image.height();
    // PCX wants an even number of bytes per plane row: 5999 would round up to 6000, while 6000
    // stays.
    const int bytesPerLine = (w + 1) & ~1;
    QByteArray out(128, '\0');
    out[0] = 0x0A;
    out[1] = 5;
    out[2] = 1;
    out[3] = 8;
    // The header holds the last column and row, not the size, so a width of 6000 is stored as
    // 5999.
    out[8] = char((w - 1) & 0xff);
    out[9] = char((w - 1) >> 8);
    out[10] = char((h - 1) & 0xff);
    out[11] = char((h - 1) >> 8);
    out[65] = 3;
    out[66] = char(bytesPerLine & 0xff);
    out[67] = char(bytesPerLine >> 8);
    out[68] = 1;
    // With an odd width the loop below never writes the last byte, which keeps this zero as
    // padding.
    std::vector<uchar> plane(size_t(bytesPerLine), 0);
    for (int y = 0; y < h; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        // Each row is stored as a whole red plane, then green, then blue. Encoding them in
        // separate calls keeps a run from crossing from one plane into the next.
        for (int channel = 0; channel < 3; ++channel) {
            for (int x = 0; x < w; ++x)
                plane[size_t(x)] = uchar(channel == 0   ? qRed(line[x])
                                         : channel == 1 ? qGreen(line[x])
                                                        : qBlue(line[x]));
            pcxRunLength(out, plane.data(), bytesPerLine);
        }
    }
    return out;
}

// The same JPEG marked "turn a quarter clockwise to show" (EXIF orientation 6),
// as portrait photos from phones are.
QByteArray turnedByExif(const QByteArray& jpeg) {
    // The length 0x22 is 34 bytes: 2 for itself, 6 for the Exif tag, 8 for the TIFF header, 2 for
    // the entry count, 12 for the one entry and 4 for the end of the list. The literal must stay
    // split before "Exif", because a hex escape would otherwise swallow the E as another digit.
    static const char exif[] = "\xFF\xE1\x00\x22"
                               "Exif\0\0"
                               "MM\0\x2a\0\0\0\x08"
                               "\0\x01"
                               "\x01\x12\0\x03\0\0\0\x01\0\x06\0\0"
                               "\0\0\0\0";
    // The segment goes right after the two-byte start marker. Its size is passed explicitly
    // because it contains zero bytes, less one for the literal's terminator. The compressed data
    // is untouched, so both files cost the same to decode apart from the turning.
    return jpeg.left(2) + QByteArray(exif, sizeof exif - 1) + jpeg.mid(2);
}

// Median wall time in milliseconds, the two workloads interleaved so a busy
// neighbour slows both alike.
std::pair<double, double> medianPair(const std::function<bool()>& a,
                                     const std::function<bool()>& b) {
    std::vector<double> ta, tb;
    for (int i = 0; i < kRounds; ++i) {
        QElapsedTimer t;
        t.start();
        // A failure of either workload gives -1 for both, which is why callers test only the first
        // value.
        if (!a())
            return {-1, -1};
        ta.push_back(t.nsecsElapsed() / 1e6);
        t.restart();
        if (!b())
            return {-1, -1};
        tb.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(ta.begin(), ta.end());
    std::sort(tb.begin(), tb.end());
    return {ta[ta.size() / 2], tb[tb.size() / 2]};
}

// A null image has width 0, so a failed decode is caught by the same size check.
bool decodesWhole(const QString& path) {
    const QImage image = NViewLibLoad(path, 0);
    return image.width() == kWidth && image.height() == kHeight;
}

// Like any caller, it needs fresh memory for the pixels on each decode.
bool turboDecode(const QString& path) {
    // Plain new leaves the 96 million bytes uninitialised, so the reference does not pay for
    // clearing them first.
    const std::unique_ptr<uchar[]> pixels(new uchar[size_t(kWidth) * kHeight * 4]);
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // Reading the file is inside the measured time, since the decoder it is compared with also
    // starts from a path.
    const QByteArray data = f.readAll();
    tjhandle tj = tjInitDecompress();
    const int rc = tjDecompress2(tj, reinterpret_cast<const uchar*>(data.constData()),
                                 static_cast<unsigned long>(data.size()), pixels.get(), kWidth,
                                 kWidth * 4, kHeight, TJPF_BGRX, 0);
    tjDestroy(tj);
    return rc == 0;
}

using bench::print;

// A 100-megapixel RGB picture at 16 bits a sample, written a row at a time
// so the writer never holds it whole: smooth ramps under fine noise.
bool writePng16(const QString& path, int w, int h) {
    std::unique_ptr<FILE, int (*)(FILE*)> file(
        std::fopen(QFile::encodeName(path).constData(), "wb"), std::fclose);
    // Declared after the file so that it is destroyed first, while the FILE it was given is still
    // open.
    std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> ctx(spng_ctx_new(SPNG_CTX_ENCODER),
                                                       spng_ctx_free);
    if (!file || !ctx)
        return false;
    spng_set_png_file(ctx.get(), file.get());
    spng_set_option(ctx.get(), SPNG_IMG_COMPRESSION_LEVEL, 1);
    spng_ihdr ihdr{};
    ihdr.width = quint32(w);
    ihdr.height = quint32(h);
    ihdr.bit_depth = 16;
    ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
    spng_set_ihdr(ctx.get(), &ihdr);
    // No pixels are passed here: the call only starts a progressive encode, and the rows follow
    // one by one. The finalize flag makes the library end the PNG after the last row.
    if (spng_encode_image(ctx.get(), nullptr, 0, SPNG_FMT_PNG,
                          SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE) != 0)
        return false;
    std::vector<quint16> row(size_t(w) * 3);
    quint32 noise = 12345;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            noise = noise * 1664525u + 1013904223u;
            const quint32 n = noise >> 26;
            auto put = [&](int c, quint32 v) {
                row[size_t(x) * 3 + c] = quint16(std::min<quint32>(v, 0xffff));
            };
            // At the last column of 10000 this is 9999 * 60000 / 10000 = 59994, plus noise of at
            // most 63. The product, 599,940,000, still fits in 32 bits; a much wider picture would
            // overflow it before the clamp.
            put(0, quint32(x) * 60000 / w + n);
            put(1, quint32(y) * 60000 / h + n);
            put(2, 30000 + n * 8);
        }
        const int rc = spng_encode_row(ctx.get(), row.data(), row.size() * 2);
        // The last row reports the end of the image instead of 0, which is success there and an
        // error on an earlier row.
        if (rc != 0 && !(rc == SPNG_EOI && y == h - 1))
            return false;
    }
    return true;
}

long peakRssKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    // A high-water mark for the life of the process, in kilobytes on Linux. It never falls, so
    // memory used before the decode would count as well.
    return u.ru_maxrss;
}

// Only the decode, as the picture cache runs it, in a process of its own.
int png16PeakMode(const QString& path) {
    const QImage shown = PictureCache::decodeForDisplay(path);
    if (shown.width() != 10000 || shown.height() != 10000) {
        std::fprintf(stderr, "bench_decode: the 16-bit PNG did not decode\n");
        return 1;
    }
    const double budgetMb = double(PictureCache::programBudget()) / (1024.0 * 1024.0);
    print("png16_100mp_peak_rss_mb", double(peakRssKb()) / 1024.0, "MB");
    // The limit is the cache's budget plus 300 MB. It is only printed beside the peak; nothing
    // here compares the two.
    print("png16_100mp_limit_mb", budgetMb + 300.0, "MB");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Has to come before the application object, which picks its platform plugin when constructed.
    // A value set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // The child run branches off before any test picture is made, so its peak covers start-up and
    // the decode only.
    if (argc == 3 && QByteArray(argv[1]) == "--png16-peak")
        return png16PeakMode(QString::fromLocal8Bit(argv[2]));
    QTemporaryDir dir;

    // Peak memory in a fresh process, so the writing here does not count.
    const QString png16 = dir.filePath(QStringLiteral("100mp16.png"));
    if (!writePng16(png16, 10000, 10000)) {
        std::fprintf(stderr, "bench_decode: cannot write the 16-bit PNG\n");
        return 1;
    }
    QProcess child;
    // Lets the figures the child prints appear in this program's own output.
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--png16-peak"), png16});
    // -1 waits without a time limit. A child that could not be started also makes the wait return
    // false.
    if (!child.waitForFinished(-1) || child.exitCode() != 0)
        return 1;
    QFile::remove(png16);

    const QImage photo = photoLike();

    const QString jpg = dir.filePath(QStringLiteral("photo.jpg"));
    QImageWriter writer(jpg, "jpeg");
    writer.setQuality(90);
    if (!writer.write(photo)) {
        std::fprintf(stderr, "bench_decode: cannot write the JPEG\n");
        return 1;
    }
    auto [ours, turbo] =
        medianPair([&] { return decodesWhole(jpg); }, [&] { return turboDecode(jpg); });
    if (ours < 0) {
        std::fprintf(stderr, "bench_decode: JPEG decode failed\n");
        return 1;
    }
    print("decode_jpeg_24mp_ms", ours, "ms");
    print("turbojpeg_24mp_ms", turbo, "ms");
    print("decode_vs_turbojpeg_ratio", ours / turbo, "x");

    const QString turnedJpg = dir.filePath(QStringLiteral("turned.jpg"));
    QFile plain(jpg);
    if (!plain.open(QIODevice::ReadOnly) || !writeFile(turnedJpg, turnedByExif(plain.readAll()))) {
        std::fprintf(stderr, "bench_decode: cannot write the turned JPEG\n");
        return 1;
    }
    auto [turned, upright] = medianPair(
        [&] {
            const QImage image = NViewLibLoad(turnedJpg, 0);
            // Width and height must come out swapped, 4000 x 6000, which proves that the
            // orientation was applied and not ignored.
            return image.width() == kHeight && image.height() == kWidth;
        },
        [&] { return decodesWhole(jpg); });
    if (turned < 0) {
        std::fprintf(stderr, "bench_decode: the turned JPEG did not come out turned\n");
        return 1;
    }
    print("exif_turned_vs_upright_ratio", turned / upright, "x");

    // Thousands of scans that each read the same: refused after a bounded
    // number of them, so this stays a small multiple of the honest file.
    const QString progressive = dir.filePath(QStringLiteral("progressive.jpg"));
    const QString bomb = dir.filePath(QStringLiteral("scans.jpg"));
    const QByteArray progressiveBytes = progressiveJpeg(photo);
    if (!writeFile(progressive, progressiveBytes) ||
        !writeFile(bomb, withRepeatedScan(progressiveBytes, 1, 3000))) {
        std::fprintf(stderr, "bench_decode: cannot write the progressive JPEGs\n");
        return 1;
    }
    // Here success is reversed: the first workload must yield a null image, so a decoder that
    // accepts the file ends the benchmark with an error.
    auto [refused, honest] = medianPair([&] { return NViewLibLoad(bomb, 0).isNull(); },
                                        [&] { return decodesWhole(progressive); });
    if (refused < 0) {
        std::fprintf(stderr, "bench_decode: the scan bomb was not refused\n");
        return 1;
    }
    print("jpeg_3000_scans_vs_progressive_ratio", refused / honest, "x");

    const QString bmp = dir.filePath(QStringLiteral("photo.bmp"));
    const QString tga = dir.filePath(QStringLiteral("photo.tga"));
    const QString pcx = dir.filePath(QStringLiteral("photo.pcx"));
    if (!photo.convertToFormat(QImage::Format_RGB888).save(bmp, "BMP") ||
        !writeFile(tga, tga24(photo)) || !writeFile(pcx, pcx24(photo))) {
        std::fprintf(stderr, "bench_decode: cannot write the test pictures\n");
        return 1;
    }
    for (const auto& [name, path] :
         {std::pair{"tga_vs_bmp_ratio", tga}, std::pair{"pcx_vs_bmp_ratio", pcx}}) {
        // The BMP is timed again for each format, so each ratio uses times from the same
        // interleaved rounds.
        auto [reader, bmpTime] =
            medianPair([&] { return decodesWhole(path); }, [&] { return decodesWhole(bmp); });
        if (reader < 0) {
            std::fprintf(stderr, "bench_decode: %s: picture not decoded\n", name);
            return 1;
        }
        print(name, reader / bmpTime, "x");
    }
    return 0;
}
