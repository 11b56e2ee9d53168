// A frame moved to a screen of another density (run on the offscreen
// platform configured with screens of ratios 1, 2 and 1.25): the picture
// windows' border stays two device pixels wide and the picture stays one
// picture pixel per device pixel, as on a window created on that screen.
#include "shell/OpenDialog.h"
#include "shell/UImgView.h"
#include "shell/app.h"
#include "slides/PictureView.h"
#include "slides/UMDISlide.h"
#include "support/testsupport.h"

#include <QMdiSubWindow>
#include <QScreen>
#include <QScrollArea>
#include <QWindow>

class TestScreenChange : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void movedFrameFitsTheNewRatio_data();
    void movedFrameFitsTheNewRatio();

private:
    static QScreen* screenNamed(const QString& name);
};

// Returns the first screen Qt lists under that name, or null if there is none. initTestCase checks
// the three names once, and the tests then use the results without checking.
QScreen* TestScreenChange::screenNamed(const QString& name) {
    for (QScreen* screen : QGuiApplication::screens())
        if (screen->name() == name)
            return screen;
    return nullptr;
}

void TestScreenChange::initTestCase() {
    // This has to come first, because the comparisons below dereference the same pointers. If it
    // fails, Qt Test skips the test functions too.
    QVERIFY2(screenNamed("plain") && screenNamed("dense") && screenNamed("scaled"),
             "run on offscreen:configfile=twoscreens.json");
    QCOMPARE(screenNamed("plain")->devicePixelRatio(), 1.0);
    QCOMPARE(screenNamed("dense")->devicePixelRatio(), 2.0);
    QCOMPARE(screenNamed("scaled")->devicePixelRatio(), 1.25);
}

// The border column is the line width expected after the move, in logical pixels: two device
// pixels divided by the new ratio, rounded down, but at least 1. Ratio 1 gives 2, ratio 2 gives 1,
// and ratio 1.25 gives 1.6, which becomes 1.
void TestScreenChange::movedFrameFitsTheNewRatio_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<int>("border");
    QTest::newRow("1 to 2") << "plain"
                            << "dense" << 1;
    QTest::newRow("2 to 1") << "dense"
                            << "plain" << 2;
    QTest::newRow("1 to 1.25") << "plain"
                               << "scaled" << 1;
    QTest::newRow("2 to 1.25") << "dense"
                               << "scaled" << 1;
}

void TestScreenChange::movedFrameFitsTheNewRatio() {
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(int, border);
    QTemporaryDir dir;
    const QString picture = dir.filePath("p.png");
    QVERIFY(writePicture(picture, 400, 300, Qt::red));
    createMainWindows();
    // Placed within the starting screen before it is shown, so that the frame and the picture
    // window opened later begin at that screen's ratio.
    Form1->setGeometry(
        QRect(screenNamed(from)->geometry().topLeft() + QPoint(50, 50), QSize(1000, 800)));
    Form1->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form1));
    QCOMPARE(Form1->screen(), screenNamed(from));
    Form1->OpenDialog1->prepareAnswer({picture});
    Form1->Open1Click();
    TFrmSlide* slide = Form1->activeSlide();
    QVERIFY(slide);
    slide->subWindow()->showNormal();
    const qreal before = screenNamed(from)->devicePixelRatio();
    // The border rule written out for the old ratio. The 1e-6 keeps a quotient just short of a
    // whole number from being truncated to the number below.
    QCOMPARE(slide->ScrollBox1->lineWidth(), qMax(1, int(2.0 / before + 1e-6)));
    QCOMPARE(slide->Image1->size(), PictureView::logicalSizeFor(QSize(400, 300), before));

    Form1->windowHandle()->setScreen(screenNamed(to));
    // The change of screen may need events to be processed, so this polls instead of comparing
    // once.
    QTRY_COMPARE(Form1->screen(), screenNamed(to));
    const qreal after = screenNamed(to)->devicePixelRatio();
    QCOMPARE(slide->devicePixelRatioF(), after);
    QCOMPARE(slide->ScrollBox1->lineWidth(), border);
    // displaySize() counts device pixels and must not change with the move, while size() is the
    // widget's logical size and has to follow the new ratio.
    QCOMPARE(slide->Image1->displaySize(), QSize(400, 300));
    QCOMPARE(slide->Image1->size(), PictureView::logicalSizeFor(QSize(400, 300), after));
    destroyMainWindows();
}

KORVANE_TEST_MAIN(TestScreenChange)
#include "test_screenchange.moc"
