// Phone and camera photos against references measured in the same run: a RAW
// shown through its full-size preview against the same JPEG on its own, a
// 12-megapixel HEIC against libheif's own tool, and a category move of a
// RAW+JPEG+XMP group against a single file, and finding a group's companions
// in a folder of a hundred thousand files.
#include "benchreport.h"
#include "files/URename.h"
#include "files/companions.h"
#include "photolike.h"
#include "platform/decoder.h"
#include "shell/OpenDialog.h"
#include "shell/UImgView.h"
#include "shell/app.h"
#include "slides/PictureView.h"
#include "slides/UMDISlide.h"
#include "slides/picturecache.h"
#include "support/dngwriter.h"
#include "support/heicgrid.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImageWriter>
#include <QLineEdit>
#include <QProcess>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtTest/QTest>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

[[noreturn]] void fail(const char* why) {
    bench::fail("bench_photos", why);
}

using bench::median;
using bench::print;

// Milliseconds of each of `rounds` runs.
std::vector<double> timed(int rounds, const std::function<void()>& run) {
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer t;
        t.start();
        run();
        times.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    return times;
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

void rawPreviewAgainstJpeg(const QTemporaryDir& dir) {
    // A 24-megapixel camera: the preview as large as the sensor.
    const QImage photo = photoLike(6000, 4000, 7);
    const QByteArray jpeg = jpegBytes(photo, 90);
    DngCase c;
    c.preview = jpeg;
    const QString jpg = dir.filePath("photo.jpg"), dng = dir.filePath("photo.dng");
    if (!writeFile(jpg, jpeg) || !writeFile(dng, writeDng(photo, c)))
        fail("cannot write the RAW pictures");
    const auto decode = [](const QString& path) {
        return [path] {
            if (NViewLibLoad(path).size() != QSize(6000, 4000))
                fail("a RAW picture did not decode");
        };
    };
    decode(dng)(); // warms the caches for both
    const double raw = median(timed(5, decode(dng)));
    const double plain = median(timed(5, decode(jpg)));
    print("raw_preview_ms", raw, "ms");
    print("raw_preview_vs_jpeg_decode_ratio", raw / plain, "ratio");
}

void heicAgainstTool(const QTemporaryDir& dir) {
    const QString png = dir.filePath("photo12.png"), heic = dir.filePath("photo12.heic");
    if (!photoLike(4000, 3000, 11).save(png, "PNG"))
        fail("cannot write the HEIC source");
    if (QProcess::execute("heif-enc", {"-q", "85", png, "-o", heic}) != 0)
        fail("heif-enc failed");
    const QString y4m = dir.filePath("out.y4m");
    const auto ours = [&] {
        if (NViewLibLoad(heic).size() != QSize(4000, 3000))
            fail("the HEIC did not decode");
    };
    const auto tool = [&] {
        QProcess process;
        process.start("heif-convert", {heic, y4m});
        if (!process.waitForFinished(120000) || process.exitCode() != 0)
            fail("heif-convert failed");
    };
    ours();
    const double mine = median(timed(3, ours));
    const double theirs = median(timed(3, tool));
    print("heic_12mp_ms", mine, "ms");
    print("heic_12mp_vs_libheif_tool_ratio", mine / theirs, "ratio");
}

// A 12-megapixel phone HEIC (512 x 512 tiles, a thumbnail, turned upright by
// its irot) against libheif's tool: the first paint (the thumbnail or the
// first tiles, in a picture view) and the whole decode.
void heicGridAgainstTool(const QTemporaryDir& dir) {
    HeicGridCase c;
    c.picture = photoScene(4032, 3024, 12);
    c.orientation = 6;
    const QString heic = dir.filePath("phone12.heic");
    if (!writeFile(heic, writeHeicGrid(c)))
        fail("cannot write the grid HEIC");
    const QSize shown(3024, 4032);
    const auto ours = [&] {
        if (NViewLibLoad(heic).size() != shown)
            fail("the grid HEIC did not decode");
    };
    const QString y4m = dir.filePath("phone12.y4m");
    const auto tool = [&] {
        QProcess process;
        process.start("heif-convert", {heic, y4m});
        if (!process.waitForFinished(120000) || process.exitCode() != 0)
            fail("heif-convert failed on the grid HEIC");
    };
    PictureView view;
    view.resize(1000, 750);
    view.show();
    const auto firstPaint = [&] {
        PictureCache cache;
        PictureHandle picture = cache.take(heic);
        view.setPicture(picture);
        view.setDisplaySize(750, 1000);
        while (picture->progress() == 0 && !picture->finished())
            QThread::usleep(200);
        (void)view.grab();
        // The rest of the decode is not timed, but must not overlap the next.
        while (!picture->finished())
            QThread::msleep(2);
        view.setPicture(PictureHandle());
    };
    ours();
    tool();
    const double whole = median(timed(3, ours));
    const double first = median(timed(3, firstPaint));
    const double theirs = median(timed(3, tool));
    print("heic_grid_12mp_ms", whole, "ms");
    print("heic_grid_12mp_first_paint_ms", first, "ms");
    print("heic_grid_12mp_first_paint_vs_libheif_tool_ratio", first / theirs, "ratio");
    print("heic_grid_12mp_full_vs_libheif_tool_ratio", whole / theirs, "ratio");
}

// Files each picture of `files` with the Ctrl+Q key; milliseconds a cycle.
double categoryCycles(const QStringList& files, const QString& root) {
    const QString error = root + "error";
    Form1->CategoryRoot() = root;
    Form1->OpenDialog1->prepareAnswer(files);
    Form1->SBOpenSlideClick();
    TFrmSlide* w = Form1->activeSlide();
    std::vector<double> cycle;
    for (qsizetype i = 0; i + 1 < files.size(); ++i) {
        const QString next = w->SlideList.value(w->SlideIndex + 1);
        while (!w->cache().isReady(next))
            QThread::msleep(2);
        if (!QTest::qWaitForWindowActive(Form1))
            fail("the frame never became active");
        w->setFocus();
        QTimer::singleShot(0, [&] { QTest::keyClick(RenameDlg->EdtNewName, Qt::Key_Return); });
        QElapsedTimer t;
        t.start();
        QTest::keyClick(w, Qt::Key_Q, Qt::ControlModifier);
        w->ScrollBox1->viewport()->repaint();
        cycle.push_back(double(t.nsecsElapsed()) / 1e6);
        if (!w->SlideList[w->SlideIndex - 1].startsWith(error))
            fail("the cycle did not file the picture");
    }
    return median(cycle);
}

void companionMoves(const QTemporaryDir& dir) {
    constexpr int cycles = 15;
    QStringList single, grouped;
    for (const char* kind : {"single", "group"}) {
        const QString pics = dir.filePath(QStringLiteral("pics-") + kind);
        QDir().mkpath(pics);
        const bool group = QLatin1String(kind) == QLatin1String("group");
        for (int i = 0; i <= cycles; ++i) {
            const QString base = QStringLiteral("%1/p%2").arg(pics).arg(i, 3, 10, QLatin1Char('0'));
            // The picture shown is the JPEG; its RAW and sidecar go with it.
            const QByteArray picture = jpegBytes(photoLike(1920, 1080, quint32(i + 3)), 90);
            if (!writeFile(base + ".jpg", picture))
                fail("cannot write a picture");
            if (group && (!writeFile(base + ".CR2", QByteArray(20 << 20, 'r')) ||
                          !writeFile(base + ".xmp", QByteArray(4000, 'x'))))
                fail("cannot write a companion");
            (group ? grouped : single) << base + ".jpg";
        }
    }
    createMainWindows();
    Form1->resize(1920, 1080);
    Form1->show();
    Form1->activateWindow();
    Form1->SortList1->setChecked(true);
    const double one = categoryCycles(single, dir.filePath("pic-single/"));
    const double three = categoryCycles(grouped, dir.filePath("pic-group/"));
    if (!QFileInfo::exists(dir.filePath("pic-group/error/p000.CR2")))
        fail("the companions did not move");
    destroyMainWindows();
    print("companion_move_cycle_ms", three, "ms");
    print("companion_move_cycle_vs_single_ratio", three / one, "ratio");
}

// Finding a RAW's companions beside a hundred thousand other files: what each
// category key press pays before the move.
void companionLookup(const QTemporaryDir& dir) {
    const QString folder = dir.filePath(QStringLiteral("crowded/"));
    QDir().mkpath(folder);
    for (int i = 0; i < 100000; ++i) {
        QFile f(folder + QStringLiteral("DSC%1.JPG").arg(i, 6, 10, QLatin1Char('0')));
        if (!f.open(QIODevice::WriteOnly))
            fail("cannot fill the crowded folder");
    }
    for (const char* name : {"IMG_1.CR2", "IMG_1.JPG", "IMG_1.xmp"})
        if (!writeFile(folder + QLatin1String(name), name))
            fail("cannot write a companion");
    const auto lookup = [&] {
        if (findCompanions(folder + "IMG_1.CR2", dir.filePath("elsewhere/IMG_1.CR2")).size() != 2)
            fail("the companions were not found");
    };
    lookup();
    print("companion_lookup_100k_folder_ms", median(timed(15, lookup)), "ms");
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid())
        fail("no temporary folder");
    rawPreviewAgainstJpeg(dir);
    heicAgainstTool(dir);
    heicGridAgainstTool(dir);
    companionMoves(dir);
    companionLookup(dir);
    return 0;
}
