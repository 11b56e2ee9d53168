/*
 * Runs the frame's window commands by triggering their menu actions and then checks the windows
 * that result. These tests change the frame, so init() gives each one new main windows and an
 * empty temporary directory, and cleanup() removes both. Where a test needs pictures,
 * openWindows() writes them and opens them through an answer prepared for the open dialog. Its
 * list runs in the order p0, p1, p2, which the position checks rely on.
 */
#include "shell/OpenDialog.h"
#include "shell/UImgView.h"
#include "shell/app.h"
#include "slides/UMDISlide.h"
#include "support/testsupport.h"

#include <QAction>
#include <QComboBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QToolButton>

// Closing, arranging and listing the picture windows, and the about box.
class TestFrameCommands : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void tileModesSwitchEachTime();
    void closeAllClosesEveryWindow_data();
    void closeAllClosesEveryWindow();
    void cascadeOffsetsWindows();
    void arrangeAllLinesUpMinimizedWindows();
    void windowMenuListsWindows();
    void aboutBoxHasEightLines();
    void exitClosesFrame();

private:
    QList<TFrmSlide*> openWindows(int count);
    // Held by pointer so that each test can have a new directory; it is valid between init() and
    // cleanup().
    QTemporaryDir* m_dir = nullptr;
};

void TestFrameCommands::init() {
    m_dir = new QTemporaryDir;
    createMainWindows();
    Form1->resize(900, 700);
    Form1->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form1));
}

// The windows go first, while the files they were opened from still exist. Deleting the
// QTemporaryDir then removes the files.
void TestFrameCommands::cleanup() {
    destroyMainWindows();
    delete m_dir;
}

// Writes count small pictures and opens them all at once. The answer must be prepared before the
// click that asks for it. The result is every slide window of the frame, not just the new ones.
QList<TFrmSlide*> TestFrameCommands::openWindows(int count) {
    QStringList files;
    for (int i = 0; i < count; ++i) {
        files << m_dir->filePath(QStringLiteral("p%1.png").arg(i));
        writePicture(files.last(), 40, 30);
    }
    Form1->OpenDialog1->prepareAnswer(files);
    Form1->Open1Click();
    return Form1->slideWindows();
}

void TestFrameCommands::tileModesSwitchEachTime() {
    const QList<TFrmSlide*> windows = openWindows(3);
    const QRect area = Form1->MdiArea->viewport()->rect();
    // Each window must span the full width and begin where the one above ended. bottom() is the
    // last row inside a rectangle, hence the + 1: a window at y = 0 with height 200 has bottom
    // 199, and the next must start at 200. The last check rules out a gap or an overhang at the
    // lower edge.
    auto horizontal = [&] {
        int y = 0;
        for (TFrmSlide* w : windows) {
            const QRect g = w->subWindow()->geometry();
            if (g.x() != 0 || g.width() != area.width() || g.y() != y)
                return false;
            y = g.bottom() + 1;
        }
        return y == area.height();
    };
    auto vertical = [&] {
        int x = 0;
        for (TFrmSlide* w : windows) {
            const QRect g = w->subWindow()->geometry();
            if (g.y() != 0 || g.height() != area.height() || g.x() != x)
                return false;
            x = g.right() + 1;
        }
        return x == area.width();
    };
    Form1->Tile1->trigger();
    QVERIFY(horizontal());
    Form1->TileVerti1->trigger();
    QVERIFY(vertical());
    // Three windows cannot satisfy both layouts, so this shows that the second command really
    // replaced the first.
    QVERIFY(!horizontal());
    // Tiling the first way again shows that the modes can be switched back and forth.
    Form1->Tile1->trigger();
    QVERIFY(horizontal());
}

void TestFrameCommands::closeAllClosesEveryWindow_data() {
    QTest::addColumn<QString>("item");
    QTest::newRow("File menu") << "CloseAll2";
    QTest::newRow("Window menu") << "CloseAll1";
}

void TestFrameCommands::closeAllClosesEveryWindow() {
    QFETCH(QString, item);
    openWindows(2);
    QStringList show{m_dir->filePath("p0.png"), m_dir->filePath("p1.png")};
    Form1->OpenDialog1->prepareAnswer(show);
    Form1->SBOpenSlideClick();
    // The panel must be seen open first, or finding it hidden after the closing would prove
    // nothing.
    QVERIFY(Form1->PnlNavigatie->isVisible());
    Form1->findChild<QAction*>(item)->trigger();
    // Closing may need the event loop to finish, so this waits; the checks after it rely on the
    // windows being gone.
    QTRY_VERIFY(Form1->slideWindows().isEmpty());
    QVERIFY(Form1->MdiArea->subWindowList().isEmpty());
    QVERIFY(!Form1->PnlNavigatie->isVisible());
    // The zoom controls stay enabled with no window left, unlike at start, when they are disabled.
    QVERIFY(Form1->SBtnZoomIn->isEnabled());
    QVERIFY(Form1->SBtnZoomOut->isEnabled());
    QVERIFY(Form1->SBtnFit2Screen->isEnabled());
    QVERIFY(Form1->SBtnScreen2Bitmap->isEnabled());
    QVERIFY(Form1->CBSize->isEnabled());
}

void TestFrameCommands::cascadeOffsetsWindows() {
    const QList<TFrmSlide*> windows = openWindows(3);
    Form1->Cascade1->trigger();
    // Starting at -1 lets the first window lie at 0, 0. After that each must be further right and
    // further down than the one before; the size of the step is left open.
    QPoint last(-1, -1);
    for (TFrmSlide* w : Form1->slideWindows()) {
        QVERIFY(!w->subWindow()->isMaximized());
        const QPoint p = w->subWindow()->pos();
        QVERIFY(p.x() > last.x() && p.y() > last.y());
        last = p;
    }
    QCOMPARE(windows.size(), 3);
}

void TestFrameCommands::arrangeAllLinesUpMinimizedWindows() {
    const QList<TFrmSlide*> windows = openWindows(3);
    Form1->Tile1->trigger();
    windows[0]->subWindow()->showMinimized();
    windows[2]->subWindow()->showMinimized();
    // The minimized windows are first moved out of line, so that their places afterwards can only
    // come from the command.
    windows[0]->subWindow()->move(200, 10);
    windows[2]->subWindow()->move(210, 20);
    Form1->ArrangeAll1->trigger();
    const QRect area = Form1->MdiArea->viewport()->rect();
    const QRect a = windows[0]->subWindow()->geometry();
    const QRect b = windows[2]->subWindow()->geometry();
    QCOMPARE(a.bottom(), area.bottom());
    QCOMPARE(b.bottom(), area.bottom());
    QCOMPARE(a.left(), 0);
    // The second one follows without a gap: if the first is 160 wide, its right() is 159 and the
    // next starts at 160.
    QCOMPARE(b.left(), a.right() + 1);
    QVERIFY(!windows[1]->subWindow()->isMinimized());
}

void TestFrameCommands::windowMenuListsWindows() {
    const QList<TFrmSlide*> windows = openWindows(2);
    // The menu is not opened here, so its signal is sent by hand to bring the window list up to
    // date.
    emit Form1->Window1->aboutToShow();
    QStringList listed;
    QAction* checked = nullptr;
    for (QAction* a : Form1->Window1->actions()) {
        if (a->text().contains("p0.png") || a->text().contains("p1.png")) {
            listed << a->text();
            if (a->isChecked())
                checked = a;
        }
    }
    QCOMPARE(listed.size(), 2);
    // The window opened last is the active one and carries the check mark.
    QVERIFY(checked && checked->text().contains("p1.png"));
    // Choosing an entry activates that window.
    for (QAction* a : Form1->Window1->actions())
        if (a->text().contains("p0.png"))
            a->trigger();
    QCOMPARE(Form1->activeSlide(), windows[0]);
}

void TestFrameCommands::aboutBoxHasEightLines() {
    // The watcher must be in place before the box comes up.
    MessageBoxWatcher boxes;
    Form1->About1->trigger();
    QCOMPARE(boxes.seen().size(), 1);
    const MessageBoxWatcher::Seen box = boxes.seen()[0];
    QCOMPARE(box.title, QStringLiteral("Information"));
    QCOMPARE(box.icon, QMessageBox::Information);
    const QStringList lines = box.text.split('\n');
    QCOMPARE(lines.size(), 8);
    QVERIFY(lines[0].contains("Korvane"));
    QCOMPARE(lines[2], QStringLiteral("You can download the newest version from"));
    QVERIFY(lines[3].startsWith("     ") && lines[3].contains("example.org"));
    QCOMPARE(lines[4], QStringLiteral("as soon as it is released."));
    QCOMPARE(lines[5], QString());
    QCOMPARE(lines[6], QStringLiteral("For more information mail to :"));
    QVERIFY(lines[7].startsWith("     ") && lines[7].contains("@example.org"));
}

void TestFrameCommands::exitClosesFrame() {
    openWindows(1);
    Form1->Exit1->trigger();
    // The frame must be hidden as soon as trigger() returns, but not deleted: it is read here, and
    // cleanup() still has to destroy it.
    QVERIFY(!Form1->isVisible());
}

KORVANE_TEST_MAIN(TestFrameCommands)
#include "test_framecommands.moc"
