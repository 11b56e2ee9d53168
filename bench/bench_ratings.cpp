// Rating a picture with its key, against filing the same picture with a
// category key, in one run: a rating, on disk and synced when the key
// returns, must cost no more than the move.
#include "benchreport.h"
#include "files/URename.h"
#include "photolike.h"
#include "platform/photometa.h"
#include "shell/OpenDialog.h"
#include "shell/UImgView.h"
#include "shell/app.h"
#include "slides/UMDISlide.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>
#include <vector>

namespace {

[[noreturn]] void fail(const char* why) {
    bench::fail("bench_ratings", why);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QTemporaryDir dir;
    // The journal and the settings go into the temporary folder too.
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath("data")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath("config")));
    const QString root = dir.filePath("pic/");
    QDir().mkpath(root + "error");

    // An odd count gives the median a true middle sample: with 21 times, bench::median takes index
    // 10 of the sorted list.
    constexpr int cycles = 21;
    const QString pics = dir.filePath("pics");
    QDir().mkpath(pics);
    QStringList files;
    // One picture more than there are cycles, since each cycle moves one away: 22 files less 21
    // moves leaves one.
    for (int i = 0; i < cycles + 1; ++i) {
        // Three padded digits, p000 to p021, make name order the same as number order.
        files << QStringLiteral("%1/p%2.jpg").arg(pics).arg(i, 3, 10, QLatin1Char('0'));
        if (!photoLike(1920, 1080, quint32(i + 2)).save(files.last(), "JPEG", 90))
            fail("cannot write a picture");
    }

    createMainWindows();
    Form1->resize(1920, 1080);
    Form1->show();
    Form1->activateWindow();
    Form1->CategoryRoot() = root;
    Form1->SortList1->setChecked(true);
    // The answer must be in place before the click that asks for files.
    Form1->OpenDialog1->prepareAnswer(files);
    Form1->SBOpenSlideClick();
    TFrmSlide* w = Form1->activeSlide();

    std::vector<double> rate;
    std::vector<double> move;
    for (int i = 0; i < cycles; ++i) {
        if (!QTest::qWaitForWindowActive(Form1))
            fail("the frame never became active");
        w->setFocus();
        // Looked up afresh each cycle and kept, as the checks below still need the name once the
        // picture has moved.
        const QString picture = w->SlideList[w->SlideIndex];
        QElapsedTimer t;
        t.start();
        QTest::keyClick(w, Qt::Key_3, Qt::AltModifier);
        rate.push_back(double(t.nsecsElapsed()) / 1e6);
        // Checked after the clock is read, so reading the rating back adds nothing to the figure.
        if (readRating(picture) != 3 || !QFile::exists(picture + ".xmp"))
            fail("the key did not rate the picture");

        bool answered = false;
        // Queued before the key, because the click returns only once the rename dialog is
        // answered: the timer fires in the dialog's event loop and presses Return there. If no
        // loop runs, answered stays false and the cycle fails.
        QTimer::singleShot(0, [&] {
            answered = RenameDlg->isVisible();
            QTest::keyClick(RenameDlg->EdtNewName, Qt::Key_Return);
        });
        t.restart();
        QTest::keyClick(w, Qt::Key_Q, Qt::ControlModifier);
        move.push_back(double(t.nsecsElapsed()) / 1e6);
        if (!answered || !QFile::exists(root + "error/" + QFileInfo(picture).fileName() + ".xmp"))
            fail("the category key did not file the picture with its sidecar");
    }
    destroyMainWindows();
    bench::print("rating_key_to_disk_ms", bench::median(rate), "ms");
    bench::print("rating_category_move_ms", bench::median(move), "ms");
    // Below 1 the rating is the cheaper: 2 ms against 8 ms gives 0.25.
    bench::print("rating_key_to_disk_vs_category_move_ratio",
                 bench::median(rate) / bench::median(move), "ratio");
    return 0;
}
