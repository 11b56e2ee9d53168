// Opening the history over a long journal, against opening the rename
// dialog: both are a key press away while sorting, and the history must not
// feel slower.
#include "benchreport.h"
#include "files/UHistory.h"
#include "files/URename.h"
#include "files/journal.h"
#include "shell/OpenDialog.h"
#include "shell/UImgView.h"
#include "shell/app.h"
#include "slides/UMDISlide.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

[[noreturn]] void fail(const char* why) {
    bench::fail("bench_history", why);
}

using bench::median;
using bench::print;

// A journal of a long sorting life: moves, renames and copies.
void fillJournal(int records) {
    { Journal made(Journal::defaultPath()); }
    {
        // The inner block makes the handle and the query go out of scope before removeDatabase
        // below, which needs the connection to be unused.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "fill");
        db.setDatabaseName(Journal::defaultPath());
        // One transaction for all rows: without it SQLite would commit, and sync to disk, after
        // every insert.
        if (!db.open() || !db.transaction())
            fail("cannot open the journal");
        QSqlQuery q(db);
        q.prepare("INSERT INTO ops(time, kind, src, dst, size, mtime, hash, state) "
                  "VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
        const char* kinds[] = {"move", "rename", "copy", "move"};
        for (int i = 0; i < records; ++i) {
            // Times rise by one second per record, so the highest number is the newest. The check
            // of the first history row relies on this.
            q.addBindValue(qint64(1700000000000) + i * 1000);
            // The four entries repeat, giving half moves, a quarter renames and a quarter copies.
            q.addBindValue(QLatin1String(kinds[i % 4]));
            q.addBindValue(QStringLiteral("/home/someone/Pictures/import/IMG_%1.jpg").arg(i));
            q.addBindValue(QStringLiteral("/home/someone/pic/%1/IMG_%2.jpg").arg(i % 26).arg(i));
            q.addBindValue(qint64(3000000 + i));
            q.addBindValue(qint64(1600000000000) + i);
            // Padded to 16 hex digits and different for each record: 1 gives 000000009e3779b1.
            q.addBindValue(QStringLiteral("%1").arg(quint64(i) * 2654435761u, 16, 16, QChar(u'0')));
            q.addBindValue(QStringLiteral("done"));
            if (!q.exec())
                fail("cannot fill the journal");
        }
        if (!db.commit())
            fail("cannot fill the journal");
    }
    QSqlDatabase::removeDatabase("fill");
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QTemporaryDir dir;
    // Set before fillJournal first asks for the journal's path, so the made-up records go to the
    // temporary folder.
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath("data")));
    constexpr int records = 100000;
    fillJournal(records);
    const QString photo = dir.filePath("photo.png");
    QImage image(640, 480, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    if (!image.save(photo))
        fail("cannot write a picture");

    std::vector<double> rename;
    std::vector<double> history;
    // Windows are built and destroyed in each round, so neither dialog gains from having been
    // opened in an earlier one.
    for (int round = 0; round < 7; ++round) {
        createMainWindows();
        Form1->resize(1280, 800);
        Form1->show();
        Form1->activateWindow();
        Form1->OpenDialog1->prepareAnswer({photo});
        Form1->SBOpenSlideClick();
        TFrmSlide* w = Form1->activeSlide();
        if (!QTest::qWaitForWindowActive(Form1) || !w)
            fail("the frame never became active");
        w->setFocus();

        QElapsedTimer t;
        // Stays negative if the timer never fires while the key is handled, which is how a dialog
        // that did not open is noticed.
        double shown = -1;
        // Runs inside the dialog's own event loop, once it is shown.
        QTimer::singleShot(0, [&] {
            // The time is taken before the dialog is dismissed, so closing it is not counted.
            // Rejecting it leaves the photo's name alone and lets the key click below return.
            shown = double(t.nsecsElapsed()) / 1e6;
            RenameDlg->reject();
        });
        t.start();
        QTest::keyClick(w, Qt::Key_F2);
        if (shown < 0)
            fail("the rename dialog did not open");
        rename.push_back(shown);

        t.restart();
        // Unlike the rename dialog, this one does not hold up the caller: trigger returns with it
        // open, so it can be looked up and timed from here.
        Form1->History1->trigger();
        auto* dialog = Form1->findChild<THistoryDlg*>(QStringLiteral("HistoryDlg"));
        if (!dialog || !dialog->isVisible())
            fail("the history did not open");
        // Forces the rows to be drawn now, so the figure includes fetching and painting what the
        // user first sees.
        dialog->HistoryView->viewport()->repaint();
        history.push_back(double(t.nsecsElapsed()) / 1e6);
        // The empty case is tested first, then row 0 must be record 99999. A view that opened
        // quickly but had not loaded its rows would fail here.
        if (dialog->model()->rowCount() == 0 ||
            dialog->model()->index(0, HistoryModel::From).data().toString() !=
                QStringLiteral("/home/someone/Pictures/import/IMG_%1.jpg").arg(records - 1))
            fail("the history does not show the newest record first");
        // Also takes the history dialog down, so the pointer to it must not be used after this.
        destroyMainWindows();
    }
    print("history_100k_open_ms", median(history), "ms");
    print("rename_dialog_open_ms", median(rename), "ms");
    print("history_100k_open_vs_rename_dialog_ratio", median(history) / median(rename), "ratio");
    return 0;
}
