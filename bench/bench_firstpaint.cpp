// How soon a window shows its first screen of pixels, against a baseline
// measured in the same run: a large PNG's, TIFF's (in strips and in tiles),
// WebP's and GIF's first rows against their whole decode (and that decode against Qt's reader's), and a
// folder of 100,000 pictures against find | sort.
#include "benchreport.h"
#include "photolike.h"
#include "platform/decoder.h"
#include "shell/OpenDialog.h"
#include "shell/UImgView.h"
#include "shell/app.h"
#include "slides/PictureView.h"
#include "slides/UMDISlide.h"
#include "slides/picturecache.h"
#include "support/gifwriter.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QProcess>
#include <QScrollArea>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <tiffio.h>
#include <unistd.h>
#include <vector>

namespace {

using bench::median;
using bench::print;

[[noreturn]] void fail(const char* why) {
    bench::fail("bench_firstpaint", why);
}

// Opens the path in a window of its own and returns the milliseconds until
// a paint of its top-left corner shows the expected colour; `whole` gets
// the time until the picture is all there.
double openUntilCornerShows(const QString& path, QRgb corner, double* whole = nullptr) {
    QElapsedTimer t;
    t.start();
    Form1->OpenDialog1->prepareAnswer({path});
    Form1->Open1Click();
    TFrmSlide* w = Form1->activeSlide();
    if (!w)
        fail("no window opened");
    double first = -1;
    while (first < 0 || (whole && (w->picture().isNull() && w->Image1->decoding()))) {
        if (first < 0) {
            // A corner only: the paint the screen would get, at little cost.
            const QImage shot = w->ScrollBox1->viewport()->grab(QRect(0, 0, 8, 8)).toImage();
            if (!shot.isNull() && shot.pixel(2, 2) == corner)
                first = double(t.nsecsElapsed()) / 1e6;
            else if (!w->Image1->decoding() && w->picture().isNull() && t.elapsed() > 60000)
                fail("the picture was not painted");
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    if (whole)
        *whole = double(t.nsecsElapsed()) / 1e6;
    return first;
}

void closeAll() {
    Form1->CloseAll1Click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    PictureCache::shared().clear();
}

// A large picture at 100 %: its decode by us and by Qt's reader, and its
// first screen in a window against our whole decode. `name` prefixes the
// figures.
void firstPaintAgainstDecode(const char* name, const QString& path, QRgb corner) {
    std::vector<double> decode, qt, first;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer t;
        t.start();
        if (NViewLibLoad(path, 0).isNull())
            fail("a picture did not decode");
        decode.push_back(double(t.nsecsElapsed()) / 1e6);
        t.restart();
        QImageReader reader(path);
        reader.setAutoTransform(true);
        if (reader.read().isNull())
            fail("Qt's reader did not decode a picture");
        qt.push_back(double(t.nsecsElapsed()) / 1e6);
        double whole = 0;
        first.push_back(openUntilCornerShows(path, corner, &whole));
        closeAll();
    }
    const QByteArray n(name);
    print(("decode_" + n + "_24mp_ms").constData(), median(decode), "ms");
    print(("qt_reader_" + n + "_24mp_ms").constData(), median(qt), "ms");
    print((n + "_24mp_first_paint_ms").constData(), median(first), "ms");
    print((n + "_24mp_first_paint_vs_decode_ratio").constData(), median(first) / median(decode), "ratio");
}

// The photo in 256-pixel tiles, as scanners and map tools write large
// TIFFs; Qt's writer makes strips only.
bool writeTiledTiff(const QString& path, const QImage& photo) {
    TIFF* tiff = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tiff)
        return false;
    constexpr int kTile = 256;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(photo.width()));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(photo.height()));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(3));
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_RGB));
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
    TIFFSetField(tiff, TIFFTAG_TILEWIDTH, uint32_t(kTile));
    TIFFSetField(tiff, TIFFTAG_TILELENGTH, uint32_t(kTile));
    std::vector<uchar> tile(size_t(TIFFTileSize(tiff)));
    bool ok = true;
    for (int ty = 0; ok && ty < photo.height(); ty += kTile)
        for (int tx = 0; ok && tx < photo.width(); tx += kTile) {
            std::fill(tile.begin(), tile.end(), 0);
            for (int y = ty; y < std::min(ty + kTile, photo.height()); ++y)
                for (int x = tx; x < std::min(tx + kTile, photo.width()); ++x) {
                    const QRgb c = photo.pixel(x, y);
                    uchar* p = &tile[size_t(((y - ty) * kTile + (x - tx)) * 3)];
                    p[0] = uchar(qRed(c));
                    p[1] = uchar(qGreen(c));
                    p[2] = uchar(qBlue(c));
                }
            ok = TIFFWriteTile(tiff, tile.data(), uint32_t(tx), uint32_t(ty), 0, 0) >= 0;
        }
    TIFFClose(tiff);
    return ok;
}

// The photo in 256 colours (3 bits of red and green, 2 of blue), one frame.
QByteArray photoGif(const QImage& photo) {
    GifPicture gif;
    gif.screen = photo.size();
    for (int i = 0; i < 256; ++i)
        gif.colours << qRgb((i >> 5) * 255 / 7, ((i >> 2) & 7) * 255 / 7, (i & 3) * 255 / 3);
    GifFrame frame;
    frame.rect = photo.rect();
    frame.indices.resize(qsizetype(photo.width()) * photo.height());
    for (int y = 0; y < photo.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(photo.constScanLine(y));
        for (int x = 0; x < photo.width(); ++x)
            frame.indices[qsizetype(y) * photo.width() + x] = char(
                (qRed(line[x]) >> 5) << 5 | (qGreen(line[x]) >> 5) << 2 | qBlue(line[x]) >> 6);
    }
    gif.frames << frame;
    return writeGif(gif);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QTemporaryDir dir;
    createMainWindows();
    Form1->resize(1920, 1080);
    Form1->show();

    // A 6000 x 4000 PNG at 100 %: its first screen against its whole decode.
    const QString png = dir.filePath(QStringLiteral("24mp.png"));
    const QImage photo = photoLike(6000, 4000, 3);
    if (!photo.save(png, "PNG"))
        fail("cannot write the PNG");
    std::vector<double> decode, first;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer t;
        t.start();
        if (NViewLibLoad(png, 0).isNull())
            fail("the PNG did not decode");
        decode.push_back(double(t.nsecsElapsed()) / 1e6);
        double whole = 0;
        first.push_back(openUntilCornerShows(png, photo.pixel(2, 2), &whole));
        closeAll();
    }
    print("decode_png_24mp_ms", median(decode), "ms");
    print("png_24mp_first_paint_ms", median(first), "ms");
    print("png_24mp_first_paint_vs_decode_ratio", median(first) / median(decode), "ratio");

    // The same in TIFF (strips, as Qt writes it) and lossy WebP.
    const QString tiff = dir.filePath(QStringLiteral("24mp.tif"));
    if (!photo.save(tiff, "TIFF"))
        fail("cannot write the TIFF");
    const QRgb tiffCorner = NViewLibLoad(tiff, 0).pixel(2, 2);
    firstPaintAgainstDecode("tiff", tiff, tiffCorner);
    QFile::remove(tiff);
    const QString webp = dir.filePath(QStringLiteral("24mp.webp"));
    if (!photo.save(webp, "WEBP", 90))
        fail("cannot write the WebP");
    firstPaintAgainstDecode("webp", webp, NViewLibLoad(webp, 0).pixel(2, 2));
    QFile::remove(webp);
    // And in 256-pixel tiles, and as a 256-colour GIF.
    const QString tiled = dir.filePath(QStringLiteral("24mp-tiled.tif"));
    if (!writeTiledTiff(tiled, photo))
        fail("cannot write the tiled TIFF");
    firstPaintAgainstDecode("tiled_tiff", tiled, NViewLibLoad(tiled, 0).pixel(2, 2));
    QFile::remove(tiled);
    const QString gif = dir.filePath(QStringLiteral("24mp.gif"));
    const QByteArray gifBytes = photoGif(photo);
    QFile gifFile(gif);
    if (gifBytes.isEmpty() || !gifFile.open(QIODevice::WriteOnly) ||
        gifFile.write(gifBytes) != gifBytes.size())
        fail("cannot write the GIF");
    gifFile.close();
    firstPaintAgainstDecode("gif", gif, NViewLibLoad(gif, 0).pixel(2, 2));
    QFile::remove(gif);

    // A folder of 100,000 pictures (links to a few copies of one small JPEG,
    // as a file system allows some 65,000 links to one file): its first
    // picture shown against listing and sorting the folder with the tools.
    const QString folder = dir.filePath(QStringLiteral("many"));
    QDir().mkpath(folder);
    const QImage small = photoLike(64, 48, 4);
    const QString original = dir.filePath(QStringLiteral("small.jpg"));
    small.save(original, "JPEG", 95);
    const QImage decodedSmall = NViewLibLoad(original, 0);
    QList<QByteArray> copies;
    for (int k = 0; k < 4; ++k) {
        copies << QFile::encodeName(dir.filePath(QStringLiteral("small%1.jpg").arg(k)));
        QFile::copy(original, QFile::decodeName(copies.last()));
    }
    for (int i = 0; i < 100000; ++i) {
        const QByteArray name = QFile::encodeName(
            folder + QStringLiteral("/IMG_%1.jpg").arg(i, 6, 10, QLatin1Char('0')));
        if (::link(copies[i % 4].constData(), name.constData()) != 0)
            fail("cannot fill the folder");
    }
    std::vector<double> ours, tools;
    for (int i = 0; i < 5; ++i) {
        ours.push_back(openUntilCornerShows(folder, decodedSmall.pixel(2, 2)));
        closeAll();
        QElapsedTimer t;
        t.start();
        QProcess p;
        p.setStandardOutputFile(QProcess::nullDevice());
        p.start(QStringLiteral("sh"),
                {QStringLiteral("-c"), QStringLiteral("find \"$0\" -maxdepth 1 -type f | sort -f"),
                 folder});
        p.waitForFinished(-1);
        tools.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    print("folder_100k_first_picture_ms", median(ours), "ms");
    print("find_sort_100k_ms", median(tools), "ms");
    print("folder_100k_vs_find_sort_ratio", median(ours) / median(tools), "ratio");
    destroyMainWindows();
    return 0;
}
