/*
 * Drives the history window through its menu action, filter box, rows and buttons, and checks both
 * what it shows and what happens to the files. Apart from the paging test, the tests first make
 * journal entries by pressing keys in the main window and answering the rename dialog, then open
 * the history over them. The paging test does without the window and puts a HistoryModel straight
 * on a journal of 300 rows.
 */
#include "files/UHistory.h"
#include "files/URename.h"
#include "shell/UImgView.h"
#include "shell/app.h"
#include "slides/UMDISlide.h"
#include "support/sortinghome.h"
#include "support/testsupport.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <QUrl>

// The history window over the journal, driven through its widgets.
class TestHistory : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls init and cleanup around every test and every data row, so each starts with new
    // windows, new pictures and no URLs.
    void init();
    void cleanup();
    void listsNewestFirstAndFilters();
    void undoOfAChosenStep();
    void undoOfAChosenStepRefused_data();
    void undoOfAChosenStepRefused();
    void showInFolderAndOpen();
    void readsAPageAtATime_data();
    void readsAPageAtATime();

public Q_SLOTS:
    // QDesktopServices hands file URLs here instead of to a file manager.
    void openedUrl(const QUrl& url) { m_urls << url; }

private:
    void renameTo(const QString& target, int key = Qt::Key_F2,
                  Qt::KeyboardModifiers mods = Qt::NoModifier);
    THistoryDlg* openHistory();
    // Selects the row whose From column is from; false when none is.
    bool select(THistoryDlg* dialog, const QString& from);
    QString path(const QString& name) const { return m_home->path(name); }

    SortingHome* m_home = nullptr;
    QList<QUrl> m_urls;
};

void TestHistory::init() {
    m_home = new SortingHome;
    QVERIFY(m_home->show());
    m_home->openPictures(3);
}

void TestHistory::cleanup() {
    // The windows go before the home whose pictures they have open.
    destroyMainWindows();
    delete m_home;
    // One test object serves all the tests, so URLs left here would show up in the next one.
    m_urls.clear();
}

// Renames or moves the current picture by key. The dialog is answered from the whenModal callback,
// which has to be set before the key press that brings the dialog up. An empty target accepts the
// name the dialog proposes.
void TestHistory::renameTo(const QString& target, int key, Qt::KeyboardModifiers mods) {
    QVERIFY(QTest::qWaitForWindowActive(Form1));
    Form1->activeSlide()->setFocus();
    bool driven = false;
    whenModal([&](QWidget* modal) {
        // driven stays false when no dialog comes up or when it is another one, so the check at
        // the end catches both.
        driven = modal == RenameDlg;
        if (!target.isEmpty())
            RenameDlg->EdtNewName->setText(target);
        QTest::keyClick(RenameDlg->EdtNewName, Qt::Key_Return);
    });
    QTest::keyClick(Form1->activeSlide(), Qt::Key(key), mods);
    QVERIFY(driven);
}

// Gives null when there is no history window or it does not show in time, so callers check the
// result before using it.
THistoryDlg* TestHistory::openHistory() {
    Form1->History1->trigger();
    auto* dialog = Form1->findChild<THistoryDlg*>(QStringLiteral("HistoryDlg"));
    if (dialog && !QTest::qWaitForWindowExposed(dialog))
        return nullptr;
    return dialog;
}

bool TestHistory::select(THistoryDlg* dialog, const QString& from) {
    HistoryModel* model = dialog->model();
    // rowCount covers the rows fetched so far, which is enough for the few steps made here. When
    // several rows share a From path, the newest is taken.
    for (int row = 0; row < model->rowCount(); ++row) {
        if (model->index(row, HistoryModel::From).data().toString() != from)
            continue;
        dialog->HistoryView->selectRow(row);
        return true;
    }
    return false;
}

void TestHistory::listsNewestFirstAndFilters() {
    // Ctrl+Q with the proposed name moves p0.png into the error folder, which leaves p1.png for
    // the rename that follows.
    renameTo({}, Qt::Key_Q, Qt::ControlModifier);
    renameTo(path("renamed.png"));
    THistoryDlg* dialog = openHistory();
    QVERIFY(dialog);
    const QAbstractItemModel* model = dialog->HistoryView->model();
    QCOMPARE(model->rowCount(), 2);
    const auto cell = [&](int row, int column) { return model->index(row, column).data(); };
    QCOMPARE(cell(0, HistoryModel::Kind).toString(), QStringLiteral("rename"));
    QCOMPARE(cell(0, HistoryModel::From).toString(), path("p1.png"));
    QCOMPARE(cell(0, HistoryModel::To).toString(), path("renamed.png"));
    QCOMPARE(cell(0, HistoryModel::State).toString(), QStringLiteral("done"));
    QCOMPARE(cell(1, HistoryModel::Kind).toString(), QStringLiteral("move"));
    QVERIFY(!cell(1, HistoryModel::Time).toString().isEmpty());

    // Of the two rows only the move has "error/" in a path, and it is in the target. The count is
    // read without waiting, so the filter has to act as the keys arrive.
    QTest::keyClicks(dialog->EdtFilter, QStringLiteral("error/"));
    QCOMPARE(model->rowCount(), 1);
    QCOMPARE(cell(0, HistoryModel::Kind).toString(), QStringLiteral("move"));
    dialog->EdtFilter->clear();
    QCOMPARE(model->rowCount(), 2);
    // What happens while it is open shows when it is asked for again.
    renameTo(path("again.png"));
    // Asking again gives the same window with its list read anew, so two rows become three.
    QCOMPARE(openHistory(), dialog);
    QCOMPARE(model->rowCount(), 3);
}

void TestHistory::undoOfAChosenStep() {
    renameTo({}, Qt::Key_Q, Qt::ControlModifier);
    renameTo(path("renamed.png"));
    const QString moved = m_home->home() + QStringLiteral("/pic/error/p0.png");
    THistoryDlg* dialog = openHistory();
    QVERIFY(dialog);
    // With no row chosen there is no step to undo.
    QVERIFY(!dialog->BtnUndoStep->isEnabled());
    // The older step, under the newer one.
    QVERIFY(select(dialog, path("p0.png")));
    QVERIFY(dialog->BtnUndoStep->isEnabled());
    QTest::mouseClick(dialog->BtnUndoStep, Qt::LeftButton);
    QVERIFY(QFileInfo::exists(path("p0.png")));
    QVERIFY(!QFileInfo::exists(moved));
    // Undoing the older step leaves the newer rename as it is.
    QVERIFY(QFileInfo::exists(path("renamed.png")));
    // The picture returns to the front of the list, where it stood before the move.
    QCOMPARE(Form1->activeSlide()->SlideList.first(), path("p0.png"));
    // The list shows the undo and the step as undone; Undo goes on with the rest.
    QCOMPARE(dialog->model()->rowCount(), 3);
    // The undo is a journal entry of its own and comes on top, which pushes the move from row 1 to
    // row 2.
    QCOMPARE(dialog->model()->index(0, HistoryModel::Kind).data().toString(),
             QStringLiteral("undo"));
    QCOMPARE(dialog->model()->index(2, HistoryModel::State).data().toString(),
             QStringLiteral("undone"));
    // The move has left the undo order although it was not the newest step, so the rename is what
    // Undo offers.
    QCOMPARE(Form1->Undo1->text(), QStringLiteral("&Undo rename of p1.png"));
    Form1->Undo1->trigger();
    QVERIFY(QFileInfo::exists(path("p1.png")));
    QVERIFY(!Form1->Undo1->isEnabled());
}

void TestHistory::undoOfAChosenStepRefused_data() {
    QTest::addColumn<QString>("meddle");
    QTest::addColumn<QString>("reason");
    QTest::newRow("moved on by a later step") << "rename on"
                                              << "a later step took";
    QTest::newRow("file changed") << "edit"
                                  << "has changed since";
    QTest::newRow("old name retaken") << "retake"
                                      << "has been taken meanwhile";
}

void TestHistory::undoOfAChosenStepRefused() {
    QFETCH(QString, meddle);
    QFETCH(QString, reason);
    renameTo(path("first.png"));
    if (meddle == QLatin1String("rename on")) {
        // Goes back to the first picture, so that the second rename takes first.png on to
        // second.png and the first step no longer finds its file.
        Form1->activeSlide()->SlideIndex = 0;
        Form1->activeSlide()->ShowCurrentPicture();
        renameTo(path("second.png"));
    } else {
        // Append mode serves both cases: it lengthens first.png, or creates p0.png anew under the
        // name the rename left free.
        QFile f(meddle == QLatin1String("edit") ? path("first.png") : path("p0.png"));
        QVERIFY(f.open(QIODevice::Append));
        f.write("more");
    }
    // Listed after the meddling, so a difference at the end can only come from the undo.
    const QStringList before = QDir(m_home->pics()).entryList(QDir::Files);
    THistoryDlg* dialog = openHistory();
    QVERIFY(dialog);
    QVERIFY(select(dialog, path("p0.png")));
    // The watcher has to exist before the click, or the message box could come up unseen.
    MessageBoxWatcher boxes;
    QTest::mouseClick(dialog->BtnUndoStep, Qt::LeftButton);
    QTRY_COMPARE(boxes.seen().size(), 1);
    QVERIFY2(boxes.seen()[0].text.contains(reason), qPrintable(boxes.seen()[0].text));
    QCOMPARE(QDir(m_home->pics()).entryList(QDir::Files), before);
}

void TestHistory::showInFolderAndOpen() {
    renameTo({}, Qt::Key_Q, Qt::ControlModifier);
    const QString moved = m_home->home() + QStringLiteral("/pic/error/p0.png");
    // The handler is called by its name, which is why openedUrl has to be a slot taking a QUrl.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "openedUrl");
    THistoryDlg* dialog = openHistory();
    QVERIFY(dialog);
    QVERIFY(select(dialog, path("p0.png")));
    QTest::mouseClick(dialog->BtnShowInFolder, Qt::LeftButton);
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    // The URL is that of the folder the file is in now, not of the From folder, and it names no
    // file.
    QCOMPARE(m_urls, QList<QUrl>{QUrl::fromLocalFile(QFileInfo(moved).absolutePath())});

    const qsizetype windows = Form1->slideWindows().size();
    QTest::mouseClick(dialog->BtnOpen, Qt::LeftButton);
    QTRY_COMPARE(Form1->slideWindows().size(), windows + 1);
    // The new window lists the moved file alone, not everything in its folder.
    QCOMPARE(Form1->activeSlide()->SlideList, QStringList{moved});
}

void TestHistory::readsAPageAtATime_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<int>("expected");
    QTest::newRow("all") << QString() << 300;
    // The matches are IMG_1, IMG_10 to IMG_19 and IMG_100 to IMG_199: 1 + 10 + 100 = 111.
    QTest::newRow("names with 1") << "IMG_1" << 111;
    QTest::newRow("none") << "nothing like it" << 0;
    // In an SQL LIKE pattern a bare % would match all 300 rows; taken as a character it is in no
    // path.
    QTest::newRow("wildcard taken literally") << "IMG_%" << 0;
}

void TestHistory::readsAPageAtATime() {
    QFETCH(QString, filter);
    QFETCH(int, expected);
    QTemporaryDir dir;
    // The Journal below is made and dropped at once to create the file and its tables, which a
    // plain connection then fills.
    const QString path = dir.filePath(QStringLiteral("journal.sqlite"));
    { Journal made(path); }
    {
        // db and q live in this block because Qt wants every handle on a connection gone before
        // removeDatabase.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "fill");
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery q(db);
        for (int i = 0; i < 300; ++i)
            QVERIFY(q.exec(QStringLiteral("INSERT INTO ops(time, kind, src, dst, state) VALUES "
                                          "(%1, 'move', '/a/IMG_%1.jpg', '/b/IMG_%1.jpg', "
                                          "'done')")
                               .arg(i)));
    }
    QSqlDatabase::removeDatabase("fill");
    Journal journal(path);
    HistoryModel model(journal);
    model.setFilter(filter);
    // Setting the filter loads one page at most; the rest comes through canFetchMore and
    // fetchMore, as when a view is scrolled.
    QVERIFY(model.rowCount() <= HistoryModel::PageSize);
    while (model.canFetchMore({}))
        model.fetchMore({});
    QCOMPARE(model.rowCount(), expected);
    // The count asked of the database must agree with the rows gathered page by page.
    QCOMPARE(journal.count(filter), expected);
    // Ids that strictly fall show that no row is repeated where one page meets the next.
    for (int row = 1; row < model.rowCount(); ++row)
        QVERIFY(model.recordAt(row)->id < model.recordAt(row - 1)->id);
    // The last row written, number 299, is the newest and so comes first.
    if (filter.isEmpty())
        QCOMPARE(model.index(0, HistoryModel::From).data().toString(),
                 QStringLiteral("/a/IMG_299.jpg"));
}

KORVANE_TEST_MAIN(TestHistory)
#include "test_history.moc"
