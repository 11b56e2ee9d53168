// Painting cost and memory of the scaled picture view, through the frame's
// own zoom and fit commands on a 24-megapixel picture in a 1920 x 1080 view
// (device pixels). Run once at device-pixel ratio 1, then again by a child
// of itself at ratio 2, whose figures carry "_scale2" in their names.
// Prints `name value unit` lines.
#include "common/workers.h"
#include "shell/UImgView.h"
#include "shell/app.h"
#include "slides/PictureView.h"
#include "slides/UMDISlide.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QMdiSubWindow>
#include <QProcess>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// A field from /proc/self/status in kB (VmRSS, VmHWM), or -1.
long statusKb(const char* field) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Starts the peak figure afresh at the current resident size.
bool resetPeak() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}

QImage photoLike(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x)
            line[x] = qRgb((x * 255) / w, (y * 255) / h, ((x ^ y) * 7) & 0xff);
    }
    return image;
}

// Counts the picture view's paint events, so a figure never times nothing.
struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        paints += event->type() == QEvent::Paint;
        return false;
    }
};
PaintCounter* counter = nullptr;

// Repaints everything of the picture the viewport shows, now.
void paintNow(TFrmSlide* slide) {
    const int before = counter->paints;
    slide->Image1->repaint(slide->Image1->visibleRegion());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    if (counter->paints == before && !slide->Image1->visibleRegion().isEmpty()) {
        std::fprintf(stderr, "bench_scaling: the view was not painted\n");
        std::exit(1);
    }
}

// Median time of full repaints of the view's viewport, in milliseconds.
double repaintMs(TFrmSlide* slide, int rounds) {
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer t;
        t.start();
        paintNow(slide);
        times.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Lets the frame come on screen and finish its pending paints.
void settle() {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 2000 && !(Form1->windowHandle() && Form1->windowHandle()->isExposed()))
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

// The figures' names get this after their first word at ratio 2.
QByteArray tag;

void print(const char* name, double value, const char* unit) {
    QByteArray tagged(name);
    if (!tag.isEmpty()) {
        // fit_repaint_vs_blit_ratio -> fit_repaint_scale2_vs_blit_ratio,
        // zoom1600_repaint_ms -> zoom1600_repaint_scale2_ms
        const qsizetype at =
            tagged.endsWith("_ratio") ? tagged.indexOf("_vs_") : tagged.lastIndexOf('_');
        tagged.insert(at < 0 ? tagged.size() : at, tag);
    }
    std::printf("%s %.3f %s\n", tagged.constData(), value, unit);
    std::fflush(stdout);
}

constexpr char kScale2Flag[] = "--scale2";

} // namespace

int main(int argc, char** argv) {
    const bool scale2 = argc > 1 && qstrcmp(argv[1], kScale2Flag) == 0;
    if (scale2) {
        qputenv("QT_SCALE_FACTOR", "2");
        tag = "_scale2";
    }
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    createMainWindows();
    Form1->resize(2200, 1500);
    Form1->show();
    settle();

    TFrmSlide* slide = Form1->createSlideWindow();
    slide->subWindow()->showNormal();
    slide->setClientDeviceSize(1924, 1084);
    settle();

    PaintCounter paints;
    counter = &paints;
    slide->Image1->installEventFilter(&paints);

    const QImage picture = photoLike(6000, 4000);
    slide->Image1->setPicture(picture);
    slide->Image1->setDisplaySize(picture.width(), picture.height());
    Form1->SBtnFit2ScreenClick();
    QElapsedTimer first;
    first.start();
    paintNow(slide);
    print("fit_first_paint_ms", double(first.nsecsElapsed()) / 1e6, "ms");
    // The smooth copy a large picture's reduced view is made on a worker.
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
        waitForWorkers();
    }
    QApplication::processEvents();
    if (slide->Image1->scaledCopySize() != slide->Image1->displaySize()) {
        std::fprintf(stderr, "bench_scaling: the scaled copy did not arrive\n");
        return 1;
    }
    const double fitMs = repaintMs(slide, 60);
    print("fit_repaint_ms", fitMs, "ms");

    // Memory of four zoom steps from the picture at 100 %, starting from the
    // fitted view; every step repainted.
    settle();
    const long fittedKb = statusKb("VmRSS");
    const bool peakReset = resetPeak();
    const long peakBeforeKb = statusKb("VmHWM");
    Form1->CBSize->setEditText(QStringLiteral("100%"));
    Form1->CBSizeChange();
    paintNow(slide);
    for (int i = 0; i < 4; ++i) {
        Form1->SBtnZoomInClick();
        paintNow(slide);
    }
    const long peakKb = statusKb("VmHWM");
    const long baseKb = peakReset ? fittedKb : peakBeforeKb;
    print("zoom1600_extra_rss_mb", double(peakKb - baseKb) / 1024.0, "MB");
    print("zoom1600_percent", 100.0 * slide->Image1->displaySize().width() / picture.width(), "%");
    print("zoom1600_repaint_ms", repaintMs(slide, 30), "ms");

    // The same content already at the view's size, drawn unscaled.
    const QImage screenSized =
        picture.scaled(1920, 1080, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    slide->Image1->setPicture(screenSized);
    slide->Image1->setDisplaySize(1920, 1080);
    settle();
    paintNow(slide);
    const double blitMs = repaintMs(slide, 60);
    print("blit_repaint_ms", blitMs, "ms");
    print("fit_repaint_vs_blit_ratio", fitMs / blitMs, "ratio");

    destroyMainWindows();
    if (scale2)
        return 0;
    // The same figures at ratio 2, which must be set before Qt starts.
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kScale2Flag)});
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit)
        return 1;
    return child.exitCode();
}
