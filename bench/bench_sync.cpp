// A zoom step with synchronized windows: four 24-megapixel pictures in four
// windows tiled over a 1920 x 1080 area, against one such picture in one
// window of that area, through the frame's zoom buttons. A step is timed
// from the click until every window has painted what it shows, in CPU time of
// the user-interface thread (the machine may be busy with other work); between steps
// the workers finish what the step started (the scaled copies), which is not
// timed, as it is not spent on the user-interface thread.
// Prints `name value unit` lines.
#include "benchreport.h"
#include "photolike.h"
#include "common/workers.h"
#include "shell/UImgView.h"
#include "shell/app.h"
#include "slides/PictureView.h"
#include "slides/UMDISlide.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <QToolButton>
#include <QWindow>
#include <ctime>

namespace {

void settle() {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 2000 && !(Form1->windowHandle() && Form1->windowHandle()->isExposed()))
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    waitForWorkers();
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

double threadMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

struct PaintCounter : QObject {
    QHash<QObject*, int> paints;
    bool eventFilter(QObject* watched, QEvent* event) override {
        paints[watched] += event->type() == QEvent::Paint;
        return false;
    }
};

// Paints what every window shows, in one pass as the event loop does;
// fails when a window was not painted.
void paintAll(const QList<TFrmSlide*>& slides, PaintCounter& counter) {
    QList<int> before;
    for (TFrmSlide* slide : slides) {
        before << counter.paints.value(slide->Image1);
        slide->Image1->update();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    for (qsizetype i = 0; i < slides.size(); ++i)
        if (counter.paints.value(slides[i]->Image1) == before[i] &&
            !slides[i]->Image1->visibleRegion().isEmpty())
            bench::fail("bench_sync", "a view was not painted");
}

// Median time of a zoom step over the range from fitted to 400 % and back.
double zoomStepMs(const QList<TFrmSlide*>& slides, PaintCounter& counter) {
    std::vector<double> times;
    for (int round = 0; round < 5; ++round) {
        Form1->activateSlide(slides.first());
        Form1->SBtnFit2Screen->click();
        if (slides.first()->Image1->displaySize().width() >= 6000)
            bench::fail("bench_sync", "the picture was not fitted");
        paintAll(slides, counter);
        settle();
        for (bool in : {true, true, true, true, false, false, false, false}) {
            const double start = threadMs();
            (in ? Form1->SBtnZoomIn : Form1->SBtnZoomOut)->click();
            paintAll(slides, counter);
            times.push_back(threadMs() - start);
            settle();
        }
    }
    return bench::median(times);
}

TFrmSlide* window(const QImage& picture, QRect area) {
    TFrmSlide* slide = Form1->createSlideWindow();
    slide->subWindow()->showNormal();
    slide->subWindow()->setGeometry(area);
    slide->Image1->setPicture(picture);
    slide->Image1->setDisplaySize(picture.width(), picture.height());
    Form1->EnableViewTools();
    return slide;
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    createMainWindows();
    Form1->resize(2200, 1500);
    Form1->show();
    settle();
    PaintCounter counter;

    QList<QImage> pictures;
    for (quint32 i = 0; i < 4; ++i)
        pictures << photoLike(6000, 4000, 7 + i);

    TFrmSlide* one = window(pictures[0], QRect(0, 0, 1920, 1080));
    one->Image1->installEventFilter(&counter);
    settle();
    const double oneMs = zoomStepMs({one}, counter);
    bench::print("sync_zoom_1_window_step_ms", oneMs, "ms");
    one->subWindow()->close();
    settle();

    QList<TFrmSlide*> four;
    for (int i = 0; i < 4; ++i) {
        four << window(pictures[i], QRect(960 * (i % 2), 540 * (i / 2), 960, 540));
        four.last()->Image1->installEventFilter(&counter);
    }
    Form1->Synchronize1->trigger();
    settle();
    const double fourMs = zoomStepMs(four, counter);
    bench::print("sync_zoom_4_windows_step_ms", fourMs, "ms");
    bench::print("sync_zoom_4_windows_vs_one_ratio", fourMs / oneMs, "ratio");
    destroyMainWindows();
    return 0;
}
