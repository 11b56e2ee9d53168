// Filing a picture with a category key, against decoding one photo: the
// whole cycle must cost the user far less than waiting for a picture.
#include "benchreport.h"
#include "files/URename.h"
#include "files/dirlistbox.h"
#include "photolike.h"
#include "platform/decoder.h"
#include "shell/OpenDialog.h"
#include "shell/UImgView.h"
#include "shell/app.h"
#include "slides/UMDISlide.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtTest/QTest>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

[[noreturn]] void fail(const char* why) {
    bench::fail("bench_filecommands", why);
}

using bench::median;
using bench::print;

// Ends the program on failure, so callers need no check of their own.
void saveNoisyJpeg(const QString& path, int w, int h, quint32 seed) {
    if (!photoLike(w, h, seed).save(path, "JPEG", 90))
        fail("cannot write a picture");
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QTemporaryDir dir;
    // The journal each move writes goes into the temporary folder too.
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath("data")));
    const QString photo = dir.filePath("photo24mp.jpg");
    saveNoisyJpeg(photo, 6000, 4000, 1);
    std::vector<double> decode;
    // The baseline is the median of five full decodes of the 24-megapixel photo, taken before any
    // window exists.
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer t;
        t.start();
        if (NViewLibLoad(photo, 0).isNull())
            fail("the photo did not decode");
        decode.push_back(double(t.nsecsElapsed()) / 1e6);
    }

    // A well-used category folder: many pictures and subfolders.
    const QString root = dir.filePath("pic/");
    const QString error = root + "error";
    QDir().mkpath(error);
    for (int i = 0; i < 10000; ++i)
        QFile(QStringLiteral("%1/old%2.jpg").arg(error).arg(i)).open(QIODevice::WriteOnly);
    // The files are empty and never decoded; they and the subfolders only make the target folder
    // long to list.
    for (int i = 0; i < 500; ++i)
        QDir(error).mkdir(QStringLiteral("sub%1").arg(i));

    constexpr int cycles = 21;
    const QString pics = dir.filePath("pics");
    QDir().mkpath(pics);
    QStringList files;
    // One picture more than there are cycles, so the last cycle still has a next one to show. The
    // numbers are padded to three digits, so p002 sorts before p010, and the seeds start at 2 so
    // that none repeats the photo's.
    for (int i = 0; i < cycles + 1; ++i) {
        files << QStringLiteral("%1/p%2.jpg").arg(pics).arg(i, 3, 10, QLatin1Char('0'));
        saveNoisyJpeg(files.last(), 1920, 1080, quint32(i + 2));
    }

    createMainWindows();
    Form1->resize(1920, 1080);
    Form1->show();
    Form1->activateWindow();
    Form1->CategoryRoot() = root;
    Form1->SortList1->setChecked(true);
    // The answer is prepared before the click, which then opens these files.
    Form1->OpenDialog1->prepareAnswer(files);
    Form1->SBOpenSlideClick();
    TFrmSlide* w = Form1->activeSlide();

    std::vector<double> cycle;
    for (int i = 0; i < cycles; ++i) {
        const QString next = w->SlideList.value(w->SlideIndex + 1);
        // Waiting happens before the clock starts, so the cycle measures the filing and not the
        // decode of the next picture.
        while (!w->cache().isReady(next))
            QThread::msleep(2);
        // Keys reach the frame only while it is the active window.
        if (!QTest::qWaitForWindowActive(Form1))
            fail("the frame never became active");
        w->setFocus();
        bool answered = false;
        // Runs inside the dialog's own event loop, as soon as it is shown.
        QTimer::singleShot(0, [&] {
            answered = RenameDlg->isVisible() && RenameDlg->DLBRename->directory() == error;
            QTest::keyClick(RenameDlg->EdtNewName, Qt::Key_Return);
        });
        QElapsedTimer t;
        t.start();
        // This returns only once the dialog has closed, so the timer that answers it must already
        // be armed. The measured time thus covers opening the dialog, accepting the name and
        // moving the file.
        QTest::keyClick(w, Qt::Key_Q, Qt::ControlModifier);
        // Paints at once instead of queuing an update, so the cost of showing the next picture
        // falls inside the measured time.
        w->ScrollBox1->viewport()->repaint();
        cycle.push_back(double(t.nsecsElapsed()) / 1e6);
        // The filed picture stays in the list under its new path, just before the current index,
        // and the current entry must be the one that was next. Without these checks a key press
        // that did nothing would pass as a very fast cycle.
        if (!answered || !w->SlideList[w->SlideIndex - 1].startsWith(error) ||
            w->SlideList[w->SlideIndex] != next || w->picture().isNull())
            fail("the cycle did not file the picture and show the next one");
    }
    destroyMainWindows();
    print("category_move_cycle_ms", median(cycle), "ms");
    print("category_move_cycle_vs_decode_ratio", median(cycle) / median(decode), "ratio");
    return 0;
}
