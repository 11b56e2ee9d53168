// Showing pictures and loading lists, each against a baseline measured in
// the same run: decoding alone, and GNU sort.
#include "benchreport.h"
#include "common/randomsource.h"
#include "common/workers.h"
#include "photolike.h"
#include "platform/decoder.h"
#include "shell/OpenDialog.h"
#include "shell/UImgView.h"
#include "shell/app.h"
#include "slides/PictureView.h"
#include "slides/UMDISlide.h"
#include "slides/listfile.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QScrollArea>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>
#include <utility>
#include <vector>

namespace {

using bench::median;
using bench::print;

template <class F> double timeMs(F&& f) {
    QElapsedTimer t;
    t.start();
    f();
    return double(t.nsecsElapsed()) / 1e6;
}

// Waits for the window's pixels, paints its visible picture once, as the
// screen would, and makes sure the paint really drew the picture. The wait
// sleeps between events as the program's event loop does: processEvents with
// a time limit never sleeps, and spinning in it took a core from the
// decoding worker.
void paintOnce(TFrmSlide* w) {
    while (w->picture().isNull() && w->Image1->decoding())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const QImage shot = w->ScrollBox1->viewport()->grab().toImage();
    if (shot.isNull() || w->picture().isNull() || shot.pixel(5, 5) != w->picture().pixel(5, 5)) {
        std::fprintf(stderr, "bench_slides: the picture was not painted (%s, %08x against %08x)\n",
                     w->picture().isNull() ? "no picture" : "picture there",
                     shot.isNull() ? 0u : shot.pixel(5, 5),
                     w->picture().isNull() ? 0u : w->picture().pixel(5, 5));
        std::exit(1);
    }
}

long peakRssKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

int peakMode(const QString& jpeg) {
    createMainWindows();
    Form1->resize(1920, 1080);
    Form1->show();
    Form1->OpenDialog1->prepareAnswer({jpeg});
    Form1->Open1Click();
    TFrmSlide* w = Form1->activeSlide();
    paintOnce(w);
    const double decodedMb = double(w->picture().sizeInBytes()) / (1024.0 * 1024.0);
    print("decoded_24mp_mb", decodedMb, "MB");
    print("peak_rss_one_24mp_mb", double(peakRssKb()) / 1024.0, "MB");
    print("peak_rss_limit_mb", 1.5 * decodedMb + 80.0, "MB");
    destroyMainWindows();
    return 0;
}

// Ten windows, each a slide show of two 24-megapixel pictures of its own:
// what they show and read ahead must stay within the one budget.
int tenWindowsMode(const QString& jpeg) {
    QTemporaryDir dir;
    createMainWindows();
    Form1->resize(1920, 1080);
    Form1->show();
    for (int i = 0; i < 10; ++i) {
        QStringList pair;
        for (int k = 0; k < 2; ++k) {
            pair << dir.filePath(QStringLiteral("w%1_%2.jpg").arg(i).arg(k));
            QFile::copy(jpeg, pair.last());
        }
        Form1->OpenDialog1->prepareAnswer(pair);
        Form1->SBOpenSlideClick();
        paintOnce(Form1->activeSlide());
    }
    waitForWorkers();
    print("ten_windows_peak_rss_mb", double(peakRssKb()) / 1024.0, "MB");
    print("picture_budget_mb", double(PictureCache::shared().budget()) / (1024.0 * 1024.0), "MB");
    print("memory_budget_mb", double(PictureCache::programBudget()) / (1024.0 * 1024.0), "MB");
    destroyMainWindows();
    return 0;
}

// Eight windows, one 144-megapixel picture each, opened one after another:
// one such picture alone takes most of the budget, so the windows not
// looked at must make do with what they paint.
int eightWindowsMode(const QString& jpeg) {
    QTemporaryDir dir;
    createMainWindows();
    Form1->resize(1920, 1080);
    Form1->show();
    for (int i = 0; i < 8; ++i) {
        const QString path = dir.filePath(QStringLiteral("w%1.jpg").arg(i));
        QFile::copy(jpeg, path);
        Form1->OpenDialog1->prepareAnswer({path});
        Form1->Open1Click();
        paintOnce(Form1->activeSlide());
    }
    waitForWorkers();
    QCoreApplication::processEvents();
    const double budgetMb = double(PictureCache::shared().budget()) / (1024.0 * 1024.0);
    print("eight_windows_144mp_peak_rss_mb", double(peakRssKb()) / 1024.0, "MB");
    print("eight_windows_144mp_limit_mb", budgetMb + 300.0, "MB");
    destroyMainWindows();
    return 0;
}

// The longest wait between event-loop turns while a 100-megapixel JPEG
// opens, seen by a repeating 5 ms timer.
void uiStall(const QString& jpeg) {
    createMainWindows();
    Form1->resize(1920, 1080);
    Form1->show();
    QCoreApplication::processEvents();
    QElapsedTimer clock;
    qint64 last = 0, longest = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    clock.start();
    ticker.start(5);
    QTimer::singleShot(0, [&] {
        Form1->OpenDialog1->prepareAnswer({jpeg});
        Form1->Open1Click();
    });
    while (!Form1->activeSlide() || Form1->activeSlide()->picture().isNull())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    QCoreApplication::processEvents();
    print("ui_stall_max_100mp_ms", double(longest) / 1e6, "ms");
    destroyMainWindows();
}

// A 24-megapixel JPEG opened fitted to a full HD frame: when all of it is
// first on screen (the rows reaching the bottom, then painted) against when
// the whole picture is decoded.
void fitFirstPaint(const QString& jpeg) {
    createMainWindows();
    Form1->resize(1920, 1080);
    Form1->show();
    Form1->FitAll2Screen1Click();
    std::vector<double> bottom, whole;
    for (int i = 0; i < 5; ++i) {
        PictureCache::shared().clear();
        QElapsedTimer clock;
        clock.start();
        Form1->OpenDialog1->prepareAnswer({jpeg});
        Form1->Open1Click();
        TFrmSlide* w = Form1->activeSlide();
        const QColor background = w->Image1->palette().window().color();
        double seen = -1;
        for (;;) {
            QCoreApplication::processEvents();
            const QPoint at(w->Image1->width() / 2, w->Image1->height() - 2);
            const QColor shown = w->Image1->grab(QRect(at, QSize(1, 1))).toImage().pixelColor(0, 0);
            if (seen < 0 && shown != background)
                seen = double(clock.nsecsElapsed()) / 1e6;
            if (!w->Image1->decoding())
                break;
            QThread::msleep(1);
        }
        whole.push_back(double(clock.nsecsElapsed()) / 1e6);
        bottom.push_back(seen < 0 ? whole.back() : seen);
        Form1->CloseAll1Click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    destroyMainWindows();
    print("fit_all_shown_24mp_ms", median(bottom), "ms");
    print("fit_decoded_24mp_ms", median(whole), "ms");
    print("fit_all_shown_vs_decoded_ratio", median(bottom) / median(whole), "ratio");
}

// A random step over 24-megapixel pictures, read ahead as the user would
// meet it, against djpeg decoding one of them.
void randomStep(const QStringList& jpegs) {
    const QString djpeg = QStandardPaths::findExecutable(QStringLiteral("djpeg"));
    if (djpeg.isEmpty()) {
        std::fprintf(stderr, "bench_slides: no djpeg (libjpeg-turbo-progs): random step skipped\n");
        return;
    }
    std::vector<double> ours, reference;
    for (int i = 0; i < 5; ++i)
        reference.push_back(timeMs([&] {
            QProcess::execute(djpeg, {"-outfile", "/dev/null", jpegs.first()});
        }));
    createMainWindows();
    Form1->resize(1920, 1080);
    Form1->show();
    Form1->OpenDialog1->prepareAnswer(jpegs);
    Form1->SBOpenSlideClick();
    TFrmSlide* w = Form1->activeSlide();
    paintOnce(w);
    Form1->RandomOrder() = true;
    RandomSource::instance().seed(3);
    w->ShowCurrentPicture();
    for (int i = 0; i < 7; ++i) {
        RandomSource ahead = RandomSource::instance();
        const QString next = w->SlideList[ahead.uniform(int(w->SlideList.size()))];
        while (!w->cache().isReady(next))
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        ours.push_back(timeMs([&] {
            w->SBNextClick();
            paintOnce(w);
        }));
    }
    destroyMainWindows();
    print("random_step_24mp_ms", median(ours), "ms");
    print("djpeg_24mp_ms", median(reference), "ms");
    print("random_step_24mp_vs_djpeg_ratio", median(ours) / median(reference), "ratio");
}

// Opening one 24-megapixel JPEG up to its first paint, against decoding it
// alone; each show decodes afresh.
double showVsDecode(const QString& jpeg, int runs) {
    std::vector<double> decode, show;
    for (int i = 0; i < runs; ++i) {
        decode.push_back(timeMs([&] { NViewLibLoad(jpeg, 0); }));
        show.push_back(timeMs([&] {
            Form1->OpenDialog1->prepareAnswer({jpeg});
            Form1->Open1Click();
            paintOnce(Form1->activeSlide());
        }));
        Form1->CloseAll1Click();
        // Closed windows go away in the event loop, which a benchmark lacks.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        PictureCache::shared().clear();
    }
    const double decodeMs = median(decode);
    print("decode_24mp_ms", decodeMs, "ms");
    print("show_24mp_ms", median(show), "ms");
    print("show_vs_decode_ratio", median(show) / decodeMs, "ratio");
    return decodeMs;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString jpegA = dir.filePath("a.jpg");
    const QString jpegB = dir.filePath("b.jpg");
    if (argc == 3 && QByteArray(argv[1]) == "--peak")
        return peakMode(QString::fromLocal8Bit(argv[2]));
    if (argc == 3 && QByteArray(argv[1]) == "--ten")
        return tenWindowsMode(QString::fromLocal8Bit(argv[2]));
    if (argc == 3 && QByteArray(argv[1]) == "--eight")
        return eightWindowsMode(QString::fromLocal8Bit(argv[2]));

    photoLike(6000, 4000, 1).save(jpegA, "JPEG", 90);
    // Only the show against the decode, as often as asked: for profiling.
    if (argc == 3 && QByteArray(argv[1]) == "--show") {
        createMainWindows();
        Form1->resize(1920, 1080);
        Form1->show();
        showVsDecode(jpegA, std::max(1, std::atoi(argv[2])));
        destroyMainWindows();
        return 0;
    }
    photoLike(6000, 4000, 2).save(jpegB, "JPEG", 90);

    // Peak memory in a fresh process, so nothing else here counts.
    const QString jpeg144 = dir.filePath("144mp.jpg");
    photoLike(14400, 10000, 4).save(jpeg144, "JPEG", 90);
    const std::pair<const char*, QString> peaks[] = {
        {"--peak", jpegA}, {"--ten", jpegA}, {"--eight", jpeg144}};
    for (const auto& [mode, jpeg] : peaks) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QLatin1String(mode), jpeg});
        child.waitForFinished(-1);
    }

    createMainWindows();
    Form1->resize(1920, 1080);
    Form1->show();

    const double decodeMs = showVsDecode(jpegA, 5);

    std::vector<double> next;
    Form1->SortList1->setChecked(true);
    for (int i = 0; i < 5; ++i) {
        Form1->OpenDialog1->prepareAnswer({jpegA, jpegB});
        Form1->SBOpenSlideClick();
        TFrmSlide* w = Form1->activeSlide();
        paintOnce(w);
        while (!w->cache().isReady(jpegB))
            QThread::msleep(5);
        next.push_back(timeMs([&] {
            w->SBNextClick();
            paintOnce(w);
        }));
        Form1->CloseAll1Click();
        // Closed windows go away in the event loop, which a benchmark lacks.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    print("prefetched_next_ms", median(next), "ms");
    print("prefetched_next_vs_decode_ratio", median(next) / decodeMs, "ratio");
    destroyMainWindows();

    const QString jpegC = dir.filePath("c.jpg");
    QFile::copy(jpegA, jpegC);
    randomStep({jpegA, jpegB, jpegC});
    fitFirstPaint(jpegA);
    {
        const QString huge = dir.filePath("100mp.jpg");
        photoLike(10000, 10000, 3).save(huge, "JPEG", 90);
        uiStall(huge);
    }

    // One million list lines: load and sort against GNU sort -f.
    const QString list = dir.filePath("million.txt");
    {
        QFile f(list);
        f.open(QIODevice::WriteOnly);
        QRandomGenerator rng(7);
        QByteArray buf;
        for (int i = 0; i < 1000000; ++i) {
            buf += "/photos/";
            buf += QByteArray::number(rng.bounded(2000u));
            buf += (rng.bounded(2u) ? "/Holiday_" : "/holiday_");
            buf += QByteArray::number(rng.generate());
            buf += ".JPG\n";
        }
        f.write(buf);
    }
    std::vector<double> ours, gnu;
    for (int i = 0; i < 3; ++i) {
        ours.push_back(timeMs([&] {
            QStringList lines = readListFile(list);
            sortPathList(lines);
        }));
        gnu.push_back(timeMs([&] {
            QProcess sort;
            sort.setStandardOutputFile(QProcess::nullDevice());
            sort.start("sort", {"-f", list});
            sort.waitForFinished(-1);
        }));
    }
    print("listfile_1m_ms", median(ours), "ms");
    print("gnu_sort_1m_ms", median(gnu), "ms");
    print("listfile_1m_vs_gnu_sort_ratio", median(ours) / median(gnu), "ratio");
    return 0;
}
