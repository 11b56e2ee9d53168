// A slide-show step under the full-screen preview, against the same step
// with no preview, measured in the same run.
#include "benchreport.h"
#include "preview/PreviewImage.h"
#include "preview/UPreview.h"
#include "preview/wallpaperexport.h"
#include "shell/OpenDialog.h"
#include "shell/UImgView.h"
#include "shell/app.h"
#include "slides/UMDISlide.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Smooth waves under fine noise: JPEG has to work on it as on a photo.
QImage wavesWithNoise(int w, int h, quint32 seed) {
    QImage img(w, h, QImage::Format_RGB32);
    QRandomGenerator rng(seed);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        const int wave = int(60 * std::sin(y / 97.0));
        for (int x = 0; x < w; ++x) {
            const int n = int(rng.bounded(20u));
            line[x] = qRgb((128 + wave + n + x / 50) & 255, (x * 7 / 100 + n) & 255,
                           (200 - wave + n) & 255);
        }
    }
    return img;
}

template <class F> double timeMs(F&& f) {
    QElapsedTimer t;
    t.start();
    f();
    return double(t.nsecsElapsed()) / 1e6;
}

using bench::median;
using bench::print;

// Paints the widget as the screen would and checks one pixel of the picture
// landed where it belongs.
void paintAndCheck(QWidget* widget, const QImage& picture, QPoint at, QPoint source) {
    const QImage shot = widget->grab().toImage();
    if (shot.isNull() || picture.isNull() || shot.pixel(at) != picture.pixel(source)) {
        std::fprintf(stderr, "bench_preview: the picture was not painted\n");
        std::exit(1);
    }
}

// One step from the first to the second picture, the second decoded ahead.
double step(bool withPreview, const QStringList& files) {
    Form1->OpenDialog1->prepareAnswer(files);
    Form1->SBOpenSlideClick();
    TFrmSlide* w = Form1->activeSlide();
    if (withPreview) {
        Form1->FullScreen1->trigger();
        QCoreApplication::processEvents();
        FormPreview->resize(1920, 1080);
    }
    while (!w->cache().isReady(files[1]))
        QThread::msleep(5);
    const double ms = timeMs([&] {
        w->SBNextClick();
        // Centred on 1920 x 1080, the screen's middle is the picture's.
        if (withPreview)
            paintAndCheck(FormPreview, w->picture(), QPoint(960, 540), QPoint(3000, 2000));
        else
            paintAndCheck(w->ScrollBox1->viewport(), w->picture(), QPoint(100, 100),
                          QPoint(100, 100));
    });
    if (withPreview) {
        FormPreview->Returntomain1Click();
        Form1->FullScreen1->trigger();
    }
    Form1->CloseAll1Click();
    // Closed windows go away in the event loop, which a benchmark lacks.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    return ms;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QStringList files = {dir.filePath("a.jpg"), dir.filePath("b.jpg")};
    wavesWithNoise(6000, 4000, 1).save(files[0], "JPEG", 90);
    wavesWithNoise(6000, 4000, 2).save(files[1], "JPEG", 90);

    createMainWindows();
    Form1->resize(1920, 1080);
    Form1->show();
    Form1->SortList1->setChecked(true);
    std::vector<double> follow, next;
    for (int i = 0; i < 5; ++i) {
        next.push_back(step(false, files));
        follow.push_back(step(true, files));
    }
    print("preview_follow_24mp_ms", median(follow), "ms");
    print("preview_follow_vs_next_ratio", median(follow) / median(next), "ratio");

    // The wallpaper file: written whole or not at all, against a plain save.
    const QImage picture = wavesWithNoise(6000, 4000, 3);
    std::vector<double> safe, plain;
    for (int i = 0; i < 3; ++i) {
        safe.push_back(timeMs([&] { wallpaper::writeBitmap(picture, dir.filePath("w.bmp")); }));
        plain.push_back(timeMs([&] { picture.save(dir.filePath("p.bmp"), "BMP"); }));
    }
    print("wallpaper_bmp_24mp_ms", median(safe), "ms");
    print("wallpaper_bmp_vs_plain_save_ratio", median(safe) / median(plain), "ratio");
    destroyMainWindows();
    return 0;
}
