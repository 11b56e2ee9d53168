// Synchronized picture windows driven through the frame's own controls: the
// Window menu item, the zoom buttons, the size box, fit, the scroll keys,
// stepping and the wheel with Shift held.
#include "shell/OpenDialog.h"
#include "shell/UImgView.h"
#include "shell/app.h"
#include "slides/PictureView.h"
#include "slides/UMDISlide.h"
#include "support/testsupport.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QMdiSubWindow>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QWheelEvent>

class TestSyncWindows : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls init() and cleanup() around each test function and each data row, so every run
    // starts with new windows and an empty picture folder.
    void init();
    void cleanup();

    void zoomReachesEveryWindow_data();
    void zoomReachesEveryWindow();
    void scrollKeysMoveEveryWindow_data();
    void scrollKeysMoveEveryWindow();
    void steppingLeavesTheOthers();
    void shiftMovesOneWindowAlone();

private:
    // Two restored windows side by side; the first shows `first` (and the
    // pictures after it in its list), the second `second`.
    void openPair(const QStringList& first, const QString& second);
    QString picture(const QString& name, QSize size, QColor color = Qt::red);
    void key(int key);
    static QPointF centre(TFrmSlide* s);

    // Made in init() and deleted in cleanup(); picture() writes into it, so it is valid only in
    // between.
    QTemporaryDir* m_dir = nullptr;
    // Both windows are set by openPair(), which a test has to call before it uses them or
    // centre(). They belong to the frame and are not deleted here.
    TFrmSlide* m_a = nullptr;
    TFrmSlide* m_b = nullptr;
};

void TestSyncWindows::init() {
    m_dir = new QTemporaryDir;
    createMainWindows();
    Form1->resize(1400, 900);
    Form1->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form1));
}

void TestSyncWindows::cleanup() {
    // The windows go first, while the folder holding the pictures they show still exists.
    destroyMainWindows();
    delete m_dir;
    m_dir = nullptr;
}

// Writes a picture of one colour and returns its full path. QVERIFY cannot be used here, since on
// failure it returns without a value; qFatal ends the whole run instead.
QString TestSyncWindows::picture(const QString& name, QSize size, QColor color) {
    const QString path = m_dir->filePath(name);
    if (!writePicture(path, size.width(), size.height(), color))
        qFatal("could not write %s", qPrintable(path));
    return path;
}

// Opens the list through one command and the single picture through another, reading activeSlide()
// after each to learn which window it got. The check that the two differ makes sure the second
// picture did not simply replace the first.
void TestSyncWindows::openPair(const QStringList& first, const QString& second) {
    Form1->SortList1->setChecked(true);
    Form1->OpenDialog1->prepareAnswer(first);
    Form1->SBOpenSlideClick();
    m_a = Form1->activeSlide();
    Form1->OpenDialog1->prepareAnswer({second});
    Form1->Open1Click();
    m_b = Form1->activeSlide();
    QVERIFY(m_a && m_b && m_a != m_b);
    // Tiling puts the two windows side by side. The second one was opened last and is still
    // active, so the first is activated again: the tests expect m_a to lead.
    Form1->TileVerti1->trigger();
    Form1->activateSlide(m_a);
    QCOMPARE(Form1->activeSlide(), m_a);
}

// Sends one key press and release to the active picture window. The frame must be active first, or
// setFocus() would not take effect at once.
void TestSyncWindows::key(int k) {
    QVERIFY(QTest::qWaitForWindowActive(Form1));
    TFrmSlide* target = Form1->activeSlide();
    target->setFocus();
    QTest::keyClick(target, Qt::Key(k));
}

// The point at the middle of the view, relative to the picture.
QPointF TestSyncWindows::centre(TFrmSlide* s) {
    // Scroll position plus half the visible part, divided by the picture's extent, which makes
    // pictures of different sizes comparable. With a view 600 wide, a picture 2000 wide and the
    // bar at 700, x is (700 + 300) / 2000 = 0.5. A picture smaller than the view counts with its
    // own extent, so at scroll position 0 it also gives 0.5.
    const QSize extent = s->Image1->size();
    const QSize view = s->ScrollBox1->viewport()->size();
    return {(s->ScrollBox1->horizontalScrollBar()->value() + qMin(view.width(), extent.width()) / 2.0) /
                extent.width(),
            (s->ScrollBox1->verticalScrollBar()->value() + qMin(view.height(), extent.height()) / 2.0) /
                extent.height()};
}

// The second row tells a shared scale from a shared size: the windows must agree on the percentage
// although their pictures differ.
void TestSyncWindows::zoomReachesEveryWindow_data() {
    QTest::addColumn<QSize>("second");
    QTest::newRow("same size") << QSize(800, 600);
    QTest::newRow("twice as large") << QSize(1600, 1200);
}

void TestSyncWindows::zoomReachesEveryWindow() {
    QFETCH(QSize, second);
    openPair({picture("a.png", {800, 600})}, picture("b.png", second));
    QVERIFY(!Form1->Synchronize1->isChecked());
    QVERIFY(Form1->Window1->actions().contains(Form1->Synchronize1));
    // Off: only the active window zooms.
    Form1->SBtnZoomIn->click();
    QCOMPARE(m_a->Image1->displaySize(), QSize(1600, 1200));
    QCOMPARE(m_b->Image1->displaySize(), second);

    Form1->Synchronize1->trigger();
    QVERIFY(Form1->Synchronize1->isChecked());
    // Switched on, the other window takes the active one's scale.
    QCOMPARE(m_b->Image1->displaySize(), second * 2);
    // One step is a factor of two, so two clicks lead from 200% through 100% to 50%: 800x600
    // becomes 400x300, and the second picture half its own size.
    Form1->SBtnZoomOut->click();
    Form1->SBtnZoomOut->click();
    QCOMPARE(m_a->Image1->displaySize(), QSize(400, 300));
    QCOMPARE(m_b->Image1->displaySize(), second / 2);

    Form1->CBSize->setEditText(QStringLiteral("300%"));
    // The handler is called directly, after the text has been set as if typed.
    Form1->CBSizeChange();
    QCOMPARE(m_b->Image1->displaySize(), second * 3);
    QCOMPARE(centre(m_b), centre(m_a));

    // Led from the other window: fit there, and the first follows.
    Form1->activateSlide(m_b);
    Form1->SBtnFit2Screen->click();
    const QSize fitted = m_b->Image1->displaySize();
    // Shows that fitting really changed the 300% scale, so the comparisons below do not pass on an
    // old size.
    QVERIFY(fitted.width() < second.width() * 3);
    // The same scale applied to the 800 pixel wide first picture. If a 1600 wide picture were
    // fitted to 640, the first would have to be 320 wide, and the size box would read 40%.
    QCOMPARE(m_a->Image1->displaySize().width(), fitted.width() * 800 / second.width());
    QCOMPARE(Form1->CBSize->currentText(),
             QStringLiteral("%1%").arg(qRound(100.0 * fitted.width() / second.width())));
}

void TestSyncWindows::scrollKeysMoveEveryWindow_data() {
    QTest::addColumn<QSize>("second");
    QTest::newRow("same size") << QSize(1000, 800);
    QTest::newRow("twice as large") << QSize(2000, 1600);
}

void TestSyncWindows::scrollKeysMoveEveryWindow() {
    QFETCH(QSize, second);
    openPair({picture("a.png", {1000, 800})}, picture("b.png", second));
    Form1->Synchronize1->trigger();
    Form1->SBtnZoomIn->click();
    const QPointF before = centre(m_b);
    const int start = m_a->ScrollBox1->horizontalScrollBar()->value();
    // Room for all the horizontal movement below: 120 now and another 10 after synchronizing is
    // switched off. Without it a bar stopped at its end would spoil the exact comparisons.
    QVERIFY(start + 130 < m_a->ScrollBox1->horizontalScrollBar()->maximum());
    for (int k : {Qt::Key_Right, Qt::Key_Right, Qt::Key_Down, Qt::Key_End})
        key(k);
    // Each Right moves 10 and End moves 100 sideways, which makes 120; Down only moves the picture
    // vertically.
    QCOMPARE(m_a->ScrollBox1->horizontalScrollBar()->value(), start + 120);
    QVERIFY(centre(m_b).x() > before.x());
    QVERIFY(centre(m_b).y() > before.y());
    // The same point of each picture, to within a pixel of the larger one.
    const double pixel = 1.0 / m_b->Image1->width();
    QVERIFY2(qAbs(centre(m_b).x() - centre(m_a).x()) <= pixel,
             qPrintable(QStringLiteral("%1 vs %2").arg(centre(m_b).x()).arg(centre(m_a).x())));
    QVERIFY(qAbs(centre(m_b).y() - centre(m_a).y()) <= 1.0 / m_b->Image1->height());

    // Off again: the keys move the active window only.
    Form1->Synchronize1->trigger();
    // Read after the switch-off, so that only the next key press is measured.
    const int still = m_b->ScrollBox1->horizontalScrollBar()->value();
    key(Qt::Key_Right);
    QCOMPARE(m_a->ScrollBox1->horizontalScrollBar()->value(), start + 130);
    QCOMPARE(m_b->ScrollBox1->horizontalScrollBar()->value(), still);
}

// Stepping to another picture in one synchronized window must leave the other's picture, scale and
// position alone, while the new picture takes over the shared scale and point.
void TestSyncWindows::steppingLeavesTheOthers() {
    const QStringList list = {picture("a1.png", {1000, 800}, Qt::red),
                              picture("a2.png", {2000, 1600}, Qt::blue)};
    openPair(list, picture("b.png", {1000, 800}));
    Form1->Synchronize1->trigger();
    Form1->SBtnZoomIn->click();
    // Moves both windows away from where zooming left them, so that a view that was merely centred
    // again would be noticed.
    key(Qt::Key_End);
    key(Qt::Key_Down);
    const int h = m_b->ScrollBox1->horizontalScrollBar()->value();
    const int v = m_b->ScrollBox1->verticalScrollBar()->value();
    // At zero, a bar that had been reset could not be told from one left alone.
    QVERIFY(h > 0 && v > 0);
    const QPointF shared = centre(m_a);

    Form1->SBNext->click();
    QVERIFY(m_a->windowTitle().contains(QStringLiteral("a2.png")));
    QCOMPARE(m_b->ScrollBox1->horizontalScrollBar()->value(), h);
    QCOMPARE(m_b->ScrollBox1->verticalScrollBar()->value(), v);
    QCOMPARE(m_b->Image1->displaySize(), QSize(2000, 1600));
    // The stepped window shows its new picture at the shared scale and point.
    QCOMPARE(m_a->Image1->displaySize(), QSize(4000, 3200));
    // A scroll bar holds whole numbers, so the point may be off by one pixel of the new picture,
    // which is 4000 by 3200 at 200%. The 1e-9 only absorbs floating point rounding.
    QVERIFY(qAbs(centre(m_a).x() - shared.x()) <= 1.0 / 4000 + 1e-9);
    QVERIFY(qAbs(centre(m_a).y() - shared.y()) <= 1.0 / 3200 + 1e-9);
}

void TestSyncWindows::shiftMovesOneWindowAlone() {
    openPair({picture("a.png", {1000, 800})}, picture("b.png", {1000, 800}));
    Form1->Synchronize1->trigger();
    Form1->SBtnZoomIn->click();
    QScrollBar* ah = m_a->ScrollBox1->horizontalScrollBar();
    QScrollBar* bh = m_b->ScrollBox1->horizontalScrollBar();
    QScrollBar* bv = m_b->ScrollBox1->verticalScrollBar();
    // The pictures are equal in size and start level, so a horizontal offset found later comes
    // from the wheel.
    QCOMPARE(bh->value(), ah->value());
    const int av = m_a->ScrollBox1->verticalScrollBar()->value();
    const int ah0 = ah->value();

    // The wheel over the second window, Shift held: it alone moves.
    QWidget* viewport = m_b->ScrollBox1->viewport();
    const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
    // An angle delta of -120 is one notch of an ordinary wheel, turned towards the user.
    QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::ShiftModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &wheel);
    QApplication::processEvents();
    // Offsets of the second window from the first. Either axis may have moved, since the check
    // below asks only that one of them did.
    const int shifted = bv->value() - av;
    const int shiftedX = bh->value() - ah->value();
    QVERIFY2(shifted != 0 || shiftedX != 0, "the wheel did not scroll");
    QCOMPARE(m_a->ScrollBox1->verticalScrollBar()->value(), av);
    QCOMPARE(ah->value(), ah0);

    // From then on they move together, the offset kept.
    const int aLeft = ah->value();
    key(Qt::Key_Right);
    key(Qt::Key_Up);
    QCOMPARE(ah->value(), aLeft + 10);
    // The offset is compared, not the position: both bars must have moved by the same amount, in
    // each direction.
    QCOMPARE(bh->value() - ah->value(), shiftedX);
    QCOMPARE(bv->value() - m_a->ScrollBox1->verticalScrollBar()->value(), shifted);

    // The same wheel without Shift moves both.
    const int aBefore = m_a->ScrollBox1->verticalScrollBar()->value();
    QWheelEvent plain(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &plain);
    // A negative delta scrolls down, so the value grows. The first window has to follow although
    // the event went to the second one's viewport.
    QVERIFY(m_a->ScrollBox1->verticalScrollBar()->value() > aBefore);
    QCOMPARE(bv->value() - m_a->ScrollBox1->verticalScrollBar()->value(), shifted);
}

QTEST_MAIN(TestSyncWindows)
#include "test_syncwindows.moc"
