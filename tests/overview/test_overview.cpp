/*
 * Opens the overview of a picture window, a grid of thumbnails, and checks that its selection,
 * badges and list stay in step with that window and with the files on disk. Tests open pictures
 * through openFolder() or the shared home, call openOverview(), and send keys to the grid. They
 * then compare the model's rows with the window's SlideList and SlideIndex. Thumbnails arrive
 * later than the rows, so settle() has to come before a check on an image or badge. init()
 * prepares settings and cache before the windows are shown, and cleanup() destroys the windows
 * before the home.
 */
#include "files/URename.h"
#include "overview/OverviewWindow.h"
#include "overview/thumbnailmodel.h"
#include "shell/OpenDialog.h"
#include "shell/UImgView.h"
#include "shell/app.h"
#include "slides/UMDISlide.h"
#include "support/sortinghome.h"
#include "support/testsupport.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScrollBar>
#include <QSettings>
#include <QToolButton>

// The overview of a picture window, driven through its keys and the frame's
// own menu keys, on real files.
class TestOverview : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void opensOnTheActiveWindowsList();
    void keysMoveTheSelectionOnly_data();
    void keysMoveTheSelectionOnly();
    void enterOrDoubleClickShowsTheSelected_data();
    void enterOrDoubleClickShowsTheSelected();
    void onlyWhatIsOnScreenIsMade();
    void badgesTellCompanions();
    void followsFilingDeleteAndUndo();
    void closesWithItsWindow();

private:
    // n small pictures q000.png .. in "pics", opened as one sorted window.
    TFrmSlide* openFolder(int count);
    // Needs an active picture window to send the key to. Returns null when no overview was found
    // or it did not appear on screen in time.
    OverviewWindow* openOverview();
    // Waits until every thumbnail the grid asked for has arrived.
    static bool settle(OverviewWindow* overview);
    // The row of a path in the overview, or an invalid index when the list does not hold it.
    static QModelIndex rowOf(OverviewWindow* overview, const QString& path);

    SortingHome* m_home = nullptr;
};

namespace {

// A sidecar as darktable writes it, with a rating.
QByteArray ratingSidecar(int rating) {
    // Only the rating varies. The badge test uses 4 for four stars and -1 for a rejected picture.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
           " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
           "  <rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\"\n"
           "    xmp:Rating=\"" +
           QByteArray::number(rating) +
           "\"/>\n"
           " </rdf:RDF>\n"
           "</x:xmpmeta>\n";
}

} // namespace

void TestOverview::init() {
    // Written before the windows start, so that Delete moves files to the trash and
    // followsFilingDeleteAndUndo() can bring one back.
    QSettings(settingsFilePath(), QSettings::IniFormat).setValue("Delete To Trash", "1");
    m_home = new SortingHome;
    // The shared thumbnail cache of this home, not the user's.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(m_home->home() + QStringLiteral("/.cache")));
    QVERIFY(m_home->show());
}

void TestOverview::cleanup() {
    destroyMainWindows();
    delete m_home;
}

TFrmSlide* TestOverview::openFolder(int count) {
    // Zero-padded numbers make the sorted order equal the creation order, so row 59 is q059.png.
    // Widths run from 4 to 10 pixels, and the hue changes with the number. Null is returned as
    // soon as a picture cannot be written.
    for (int i = 0; i < count; ++i)
        if (!writePicture(m_home->path(QStringLiteral("q%1.png").arg(i, 3, 10, QChar(u'0'))),
                          4 + i % 7, 4, QColor::fromHsv(i % 360, 200, 200)))
            return nullptr;
    // Sorting is switched on before the folder is opened, since the tests take row numbers for
    // picture numbers.
    Form1->SortList1->setChecked(true);
    // The answer must be ready before the click, which asks the dialog for it.
    Form1->OpenDialog1->prepareAnswer({m_home->pics()});
    Form1->Open1Click();
    return Form1->activeSlide();
}

OverviewWindow* TestOverview::openOverview() {
    QTest::keyClick(Form1->activeSlide(), Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
    auto* overview = Form1->findChild<OverviewWindow*>(QStringLiteral("Overview"));
    if (overview && !QTest::qWaitForWindowExposed(overview))
        return nullptr;
    return overview;
}

bool TestOverview::settle(OverviewWindow* overview) {
    // Lets pending layout and scrolling happen first, so that the visible rows are those after the
    // last key and not before it.
    QCoreApplication::processEvents();
    return QTest::qWaitFor([&] {
        const auto [first, last] = overview->grid()->visibleRows();
        for (int row = first; row <= last; ++row)
            if (!overview->model()->index(row).data(ThumbnailModel::LoadedRole).toBool())
                return false;
        // An empty range, last before first, counts as not ready yet: without this, a grid that
        // has not been laid out would pass with nothing checked.
        return last >= first && overview->model()->outstanding() == 0;
    });
}

QModelIndex TestOverview::rowOf(OverviewWindow* overview, const QString& path) {
    const int row = int(overview->model()->entries().indexOf(path));
    return row < 0 ? QModelIndex() : overview->model()->index(row);
}

void TestOverview::opensOnTheActiveWindowsList() {
    TFrmSlide* w = m_home->openPictures(5);
    // Two steps put the window on index 2, so a grid that merely started at its first row would be
    // noticed.
    QTest::mouseClick(Form1->SBNext, Qt::LeftButton);
    QTest::mouseClick(Form1->SBNext, Qt::LeftButton);
    OverviewWindow* overview = openOverview();
    QVERIFY(overview);
    QCOMPARE(Form1->Overview1->objectName(), QStringLiteral("Overview1"));
    QCOMPARE(Form1->MdiArea->activeSubWindow(), overview);
    QCOMPARE(overview->slide(), w);
    // The picture window's commands act through its overview.
    QCOMPARE(Form1->activeSlide(), w);
    QCOMPARE(overview->model()->entries(), w->SlideList);
    // The current mark belongs to the picture the window shows and must be on that row alone. On
    // opening, the grid's selection starts on the same row.
    const QModelIndex current = overview->model()->index(2);
    QVERIFY(current.data(ThumbnailModel::CurrentRole).toBool());
    QVERIFY(!overview->model()->index(1).data(ThumbnailModel::CurrentRole).toBool());
    QCOMPARE(overview->grid()->currentIndex(), current);
    QCOMPARE(current.data().toString(), QStringLiteral("p2.png"));
    QVERIFY(overview->grid()->hasFocus());
    QVERIFY(settle(overview));
    const QImage thumbnail = current.data(Qt::DecorationRole).value<QImage>();
    QCOMPARE(thumbnail.size(), QSize(12, 8));
    // The same key again brings the same overview forward.
    QTest::keyClick(overview->grid(), Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
    // Still one overview: the key pressed inside the grid found the existing one and did not make
    // a second.
    QCOMPARE(Form1->findChildren<OverviewWindow*>().size(), 1);
}

void TestOverview::keysMoveTheSelectionOnly_data() {
    QTest::addColumn<QList<int>>("keys");
    // -1: the row below the first, -2: the last row.
    QTest::addColumn<int>("row");
    QTest::newRow("right") << QList<int>{Qt::Key_Right} << 1;
    QTest::newRow("right left") << QList<int>{Qt::Key_Right, Qt::Key_Right, Qt::Key_Left} << 1;
    QTest::newRow("end") << QList<int>{Qt::Key_End} << -2;
    QTest::newRow("end home") << QList<int>{Qt::Key_End, Qt::Key_Home} << 0;
    QTest::newRow("down") << QList<int>{Qt::Key_Down} << -1;
    QTest::newRow("down up") << QList<int>{Qt::Key_Down, Qt::Key_Up} << 0;
    // -3 asks only for a minimum, because how far a page goes depends on the height of the window.
    QTest::newRow("page down") << QList<int>{Qt::Key_PageDown} << -3;
}

void TestOverview::keysMoveTheSelectionOnly() {
    QFETCH(QList<int>, keys);
    QFETCH(int, row);
    TFrmSlide* w = openFolder(60);
    QVERIFY(w);
    OverviewWindow* overview = openOverview();
    QVERIFY(overview);
    QListView* grid = overview->grid();
    // Counts the items that share the top edge of the first one, as the number per line depends on
    // the window's width. If seven fit, Down must select row 7 and Page Down row 14 or later.
    const int perLine = [&] {
        int n = 0;
        while (grid->visualRect(overview->model()->index(n)).top() ==
               grid->visualRect(overview->model()->index(0)).top())
            ++n;
        return n;
    }();
    // With fewer than 30 per line, 60 pictures fill at least three lines, so both the row below
    // and the one two lines down exist.
    QVERIFY(perLine > 1 && perLine < 30);
    for (int key : keys)
        QTest::keyClick(grid, Qt::Key(key));
    const int selected = grid->currentIndex().row();
    if (row == -1)
        QCOMPARE(selected, perLine);
    else if (row == -2)
        QCOMPARE(selected, 59);
    else if (row == -3)
        QVERIFY2(selected >= 2 * perLine, qPrintable(QString::number(selected)));
    else
        QCOMPARE(selected, row);
    // The selected item must have been scrolled into view, which matters for End and Page Down.
    QVERIFY(grid->viewport()->rect().intersects(grid->visualRect(grid->currentIndex())));
    // Moving the selection leaves the picture window where it was.
    QCOMPARE(w->SlideIndex, 0);
    QVERIFY(w->windowTitle().startsWith(m_home->path("q000.png")));
    QCOMPARE(Form1->MdiArea->activeSubWindow(), overview);
}

void TestOverview::enterOrDoubleClickShowsTheSelected_data() {
    QTest::addColumn<bool>("click");
    QTest::newRow("enter") << false;
    QTest::newRow("double click") << true;
}

void TestOverview::enterOrDoubleClickShowsTheSelected() {
    QFETCH(bool, click);
    TFrmSlide* w = m_home->openPictures(6);
    OverviewWindow* overview = openOverview();
    QVERIFY(overview);
    QListView* grid = overview->grid();
    // Row 3, which holds p3.png. Three presses of Right reach it from row 0, where the selection
    // starts.
    const QModelIndex third = overview->model()->index(3);
    if (click) {
        // Item positions are relative to the viewport, which is also the widget that receives the
        // mouse events, so the clicks go there and not to the grid.
        const QPoint at = grid->visualRect(third).center();
        // The first click of a double click selects.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
    } else {
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(grid, Qt::Key_Right);
        QTest::keyClick(grid, Qt::Key_Return);
    }
    QCOMPARE(w->SlideIndex, 3);
    QVERIFY(w->windowTitle().startsWith(m_home->path("p3.png")));
    // Showing a picture brings the picture window to the front, in contrast to moving the
    // selection, which leaves the overview active.
    QCOMPARE(Form1->MdiArea->activeSubWindow(), w->subWindow());
    QVERIFY(third.data(ThumbnailModel::CurrentRole).toBool());
    // Enter in the picture window steps on as ever; the overview follows.
    QTest::keyClick(w, Qt::Key_Return);
    QCOMPARE(w->SlideIndex, 4);
    QVERIFY(overview->model()->index(4).data(ThumbnailModel::CurrentRole).toBool());
    QCOMPARE(grid->currentIndex().row(), 4);
}

void TestOverview::onlyWhatIsOnScreenIsMade() {
    QVERIFY(openFolder(300));
    OverviewWindow* overview = openOverview();
    QVERIFY(overview);
    QVERIFY(settle(overview));
    ThumbnailModel* model = overview->model();
    const auto [first, last] = overview->grid()->visibleRows();
    QCOMPARE(first, 0);
    // The upper bound keeps the later checks apart: even with last at 99, the first row that must
    // stay empty is 200, well before row 299.
    QVERIFY(last > 5 && last < 100);
    // On screen and a screen ahead, nothing further.
    const int shown = last - first + 1;
    // If rows 0 to 23 are visible, 24 are shown: row 47 must be loaded and row 48 must not.
    // settle() looks at the visible rows only, so the row a screen ahead gets a wait of its own.
    QTRY_VERIFY(model->index(last + shown).data(ThumbnailModel::LoadedRole).toBool());
    QVERIFY(!model->index(last + shown + 1).data(ThumbnailModel::LoadedRole).toBool());
    // Checked before End is pressed, so that loading the last row afterwards can be put down to
    // scrolling there.
    QVERIFY(!model->index(299).data(ThumbnailModel::LoadedRole).toBool());
    QTest::keyClick(overview->grid(), Qt::Key_End);
    QVERIFY(settle(overview));
    QVERIFY(model->index(299).data(ThumbnailModel::LoadedRole).toBool());
    const QImage lastOne = model->index(299).data(Qt::DecorationRole).value<QImage>();
    QVERIFY(!lastOne.isNull() && lastOne.width() <= 128 && lastOne.height() <= 128);
}

void TestOverview::badgesTellCompanions() {
    // All five are written as PNG data whatever their names say, since the twin badge goes by the
    // name: x.jpg and x.dng share everything but the ending.
    for (const char* name : {"a.png", "r.png", "x.jpg", "x.dng", "z.png"})
        QVERIFY(writePicture(m_home->path(name), 16, 12, Qt::blue, "png"));
    // Both ways of naming a sidecar must be found: the full file name plus .xmp, as for a.png, and
    // the ending replaced by .xmp, as for r.png.
    QVERIFY(writeFile(m_home->path("a.png.xmp"), ratingSidecar(4)));
    QVERIFY(writeFile(m_home->path("r.xmp"), ratingSidecar(-1)));
    Form1->OpenDialog1->prepareAnswer({m_home->pics()});
    Form1->Open1Click();
    OverviewWindow* overview = openOverview();
    QVERIFY(overview);
    QVERIFY(settle(overview));
    // What one row must report. An empty twin or sidecar means no such badge, a rating of 0 means
    // no stars, and words is the description given to assistive tools, which joins the parts with
    // commas.
    struct Expected {
        const char* name;
        int rating;
        QString twin;
        QString sidecar;
        const char* words;
    };
    for (const Expected& e :
         {Expected{"a.png", 4, {}, "XMP", "4 of 5 stars, sidecar XMP"},
          Expected{"r.png", -1, {}, "XMP", "rejected, sidecar XMP"},
          Expected{"x.dng", 0, "JPG", {}, "twin JPG"}, Expected{"x.jpg", 0, "DNG", {}, "twin DNG"},
          Expected{"z.png", 0, {}, {}, ""}}) {
        // Looked up by path, because this test does not switch sorting on and so does not rely on
        // a row number.
        const QModelIndex at = rowOf(overview, m_home->path(e.name));
        QVERIFY2(at.isValid(), e.name);
        QCOMPARE(at.data(ThumbnailModel::RatingRole).toInt(), e.rating);
        QCOMPARE(at.data(ThumbnailModel::TwinRole).toString(), e.twin);
        QCOMPARE(at.data(ThumbnailModel::SidecarRole).toString(), e.sidecar);
        QCOMPARE(at.data(Qt::AccessibleDescriptionRole).toString(), QString::fromUtf8(e.words));
    }
}

void TestOverview::followsFilingDeleteAndUndo() {
    TFrmSlide* w = m_home->openPictures(5);
    OverviewWindow* overview = openOverview();
    QVERIFY(overview);
    QListView* grid = overview->grid();
    ThumbnailModel* model = overview->model();
    // Selects p1.png while the window still shows p0.png, so the next command tells whether it
    // acts on the selection or on the shown picture.
    QTest::keyClick(grid, Qt::Key_Right);

    // Ctrl+Q files the selected picture, not the one the window shows.
    bool driven = false;
    whenModal([&](QWidget* modal) {
        if (modal != RenameDlg)
            return;
        driven = true;
        QTest::keyClick(RenameDlg->EdtNewName, Qt::Key_Return);
    });
    QTest::keyClick(grid, Qt::Key_Q, Qt::ControlModifier);
    QVERIFY(driven);
    const QString filed = m_home->home() + QStringLiteral("/pic/error/p1.png");
    QVERIFY(QFileInfo::exists(filed));
    QVERIFY(QFileInfo::exists(m_home->path("p0.png")));
    QCOMPARE(model->entries(), w->SlideList);
    // A filed picture keeps its row and only its path changes, unlike a deleted one, whose row
    // goes away.
    QCOMPARE(model->index(1).data(ThumbnailModel::PathRole).toString(), filed);
    // The window stepped on, and the selection with it.
    QCOMPARE(w->SlideIndex, 2);
    QCOMPARE(grid->currentIndex().row(), 2);
    QVERIFY(model->index(2).data(ThumbnailModel::CurrentRole).toBool());
    QCOMPARE(Form1->MdiArea->activeSubWindow(), overview);

    // Del deletes the selected one, which leaves the grid.
    QVERIFY(QTest::qWaitForWindowActive(Form1));
    // From row 2 to row 3, so the delete is aimed at p3.png.
    QTest::keyClick(grid, Qt::Key_Right);
    {
        // The watcher lives only for the delete, and exactly one question naming the selected file
        // is expected.
        MessageBoxWatcher boxes(QMessageBox::Yes);
        QTest::keyClick(grid, Qt::Key_Delete);
        QCOMPARE(boxes.seen().size(), 1);
        QVERIFY(boxes.seen().first().text.contains("p3.png"));
    }
    QVERIFY(!QFileInfo::exists(m_home->path("p3.png")));
    QCOMPARE(model->rowCount(), 4);
    QCOMPARE(model->entries(), w->SlideList);
    // With p3.png gone, p4.png moves up into row 3 and takes over both the selection and the
    // current mark.
    QCOMPARE(grid->currentIndex().data(ThumbnailModel::PathRole).toString(),
             m_home->path("p4.png"));
    QVERIFY(grid->currentIndex().data(ThumbnailModel::CurrentRole).toBool());

    // Undo brings it back where it stood.
    QVERIFY(QTest::qWaitForWindowActive(Form1));
    QTest::keyClick(grid, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QTRY_VERIFY(QFileInfo::exists(m_home->path("p3.png")));
    QCOMPARE(model->rowCount(), 5);
    QCOMPARE(model->entries(), w->SlideList);
    // The row must come back at its old place and not at the end: p3.png returns to row 3, and
    // p4.png moves down to row 4.
    QCOMPARE(model->index(3).data(ThumbnailModel::PathRole).toString(), m_home->path("p3.png"));
    QVERIFY(settle(overview));
    // The restored row must get a thumbnail again and not stay blank.
    QVERIFY(!model->index(3).data(Qt::DecorationRole).value<QImage>().isNull());
}

void TestOverview::closesWithItsWindow() {
    TFrmSlide* w = m_home->openPictures(3);
    // A QPointer turns null when its object is deleted, so the wait below checks that the overview
    // is really destroyed and not just hidden. The wait leaves room for a deletion that happens
    // only once events are processed.
    QPointer<OverviewWindow> overview = openOverview();
    QVERIFY(overview);
    w->subWindow()->close();
    QTRY_VERIFY(!overview);
    QVERIFY(Form1->slideWindows().isEmpty());
    // Without a picture window the key opens nothing.
    Form1->Overview1->trigger();
    QVERIFY(!Form1->findChild<OverviewWindow*>());
}

KORVANE_TEST_MAIN(TestOverview)
#include "test_overview.moc"
