/*
 * Drives the full-screen preview, FormPreview, through the main frame Form1 and checks which
 * picture it holds, where it is placed and what it paints. A typical test opens generated pictures
 * with open(), presses F5, waits until the preview is active and then steps, triggers menu items
 * or sends keys. Decoding and window activation finish later than the call that starts them, so
 * many checks use the waiting QTRY macros. Form1 and FormPreview are shared globals, which is why
 * init() and cleanup() build and destroy the windows and the picture directory around each test.
 */
#include "preview/PreviewImage.h"
#include "preview/UPreview.h"
#include "shell/OpenDialog.h"
#include "shell/UImgView.h"
#include "shell/app.h"
#include "slides/PictureView.h"
#include "slides/UMDISlide.h"
#include "slides/picturecache.h"
#include "support/testsupport.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QProcess>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

namespace {

// Quadrant colours: left and right differ, and so do top and bottom, so a
// flip or a misplaced tile shows.
QColor quadrant(bool right, bool bottom) {
    // The index adds 1 for right and 2 for bottom: red top left, blue top right, green bottom
    // left, yellow bottom right.
    static const QColor colours[4] = {Qt::red, Qt::blue, Qt::green, Qt::yellow};
    return colours[int(right) + 2 * int(bottom)];
}

bool writeQuadrants(const QString& path, int w, int h) {
    // The middle is rounded down, so a width of 99 gives 49 columns on the left and 50 on the
    // right. save() picks the file format from the extension, so the name a test chooses decides
    // between PNG and JPEG.
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixelColor(x, y, quadrant(x >= w / 2, y >= h / 2));
    return image.save(path);
}

} // namespace

// The full-screen preview, driven through the frame's commands and keys.
class TestPreview : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void popupItemsInOrder();
    void toggleClickToggle();
    void tickInAnyWindowReplacesAndCentres_data();
    void tickInAnyWindowReplacesAndCentres();
    void modeOffKeepsLastPicture();
    void followsWhileHidden();
    void takesPixelsThatArriveLate();
    void takesEveryPixelOfAReducedPicture();
    void fullScreenSteppingDecodesWhole();
    void sharesThePictureWithoutCopying();
    void layoutsAndMirrorPixels_data();
    void layoutsAndMirrorPixels();
    void enterStepsAndEscReturns();
    void menuKeysWorkFromPreview();
    void fileInfoBox();
    void fileInfoTellsThePhotosDetails_data();
    void fileInfoTellsThePhotosDetails();
    void withoutWindowNothingHappens();

private:
    TFrmSlide* open(const QStringList& names, QSize size);
    void pressF5(QWidget* target);
    QScreen* screen() const { return QGuiApplication::primaryScreen(); }
    // Made in init() and deleted in cleanup(), so files from one test are never there for the
    // next.
    QTemporaryDir* m_dir = nullptr;
};

void TestPreview::init() {
    m_dir = new QTemporaryDir;
    QVERIFY(createAndShowFrame());
    // The placements below are worked out for this screen, in device pixels
    // at whatever device-pixel ratio the test runs.
    QCOMPARE(screen()->geometry().size() * screen()->devicePixelRatio(), QSize(800, 800));
}

void TestPreview::cleanup() {
    // The windows go before the directory that holds the files they show; deleting the
    // QTemporaryDir removes those files.
    destroyMainWindows();
    delete m_dir;
}

// One picture window holding the named pictures, each a different size.
TFrmSlide* TestPreview::open(const QStringList& names, QSize size) {
    QStringList files;
    for (const QString& name : names) {
        files << m_dir->filePath(name);
        writeQuadrants(files.last(), size.width(), size.height());
        // Sizes grow with the position in the list: 40 x 20, then 42 x 22, then 44 x 24. A test
        // can thus tell from the size alone which picture has arrived.
        size += QSize(2, 2);
    }
    // Tests look pictures up as SlideList[0], [1] and so on in the order of their names, so names
    // should be passed in ascending order.
    Form1->SortList1->setChecked(true);
    // The answer has to be in place before the click that asks for it.
    Form1->OpenDialog1->prepareAnswer(files);
    Form1->SBOpenSlideClick();
    // The pixels arrive after the window has shown the picture's size.
    TFrmSlide* w = Form1->activeSlide();
    // Waits up to 10 seconds. Running out of time only warns and the window is still returned,
    // leaving the failure to the caller's own checks.
    if (!QTest::qWaitFor([w] { return !w->Image1->decoding(); }, 10000))
        qWarning("the picture never arrived");
    return w;
}

void TestPreview::pressF5(QWidget* target) {
    // The target is a parameter because F5 has to work from several windows: tests send it to a
    // picture window, to the frame and to the preview itself.
    QTest::keyClick(target, Qt::Key_F5);
}

void TestPreview::popupItemsInOrder() {
    const QList<QAction*> items = FormPreview->PopMPreview->actions();
    QStringList names, captions;
    // Separators have object names too, N1 and N2, but no caption to compare, so they are listed
    // as "-".
    for (QAction* a : items) {
        names << a->objectName();
        captions << (a->isSeparator() ? QStringLiteral("-") : a->text());
    }
    QCOMPARE(names, QStringList({"Returntomain1", "Fileinfo1", "N1", "Centred1", "Stretched1",
                                 "Tiled1", "Fit2Screen1", "Mirror1", "N2", "SetascurrentScreen1",
                                 "SetascurrentWallpaper1", "Returntomainwithoutchange1"}));
    QCOMPARE(captions,
             QStringList({"&Return to main", "File &info", "-", "&Centred", "&Stretched", "&Tiled",
                          "&Fit 2 Screen", "&Mirror", "-", "Set as current &Screen",
                          "Set as current &Wallpaper", "Return &unchanged"}));
    // Returntomainwithoutchange1 is part of the menu but must stay hidden; the other items must be
    // visible.
    for (QAction* a : items)
        QCOMPARE(a->isVisible(), a != FormPreview->Returntomainwithoutchange1);
    // The layouts are one choice with a mark; Centred is the start.
    QVERIFY(FormPreview->Centred1->isChecked());
    // trigger() acts like a click by the user, so this covers the moving mark as well as the
    // layout the preview reports.
    FormPreview->Tiled1->trigger();
    QVERIFY(FormPreview->Tiled1->isChecked());
    QVERIFY(!FormPreview->Centred1->isChecked());
    QCOMPARE(FormPreview->layout(), preview::Layout::Tiled);

    QCOMPARE(FormPreview->objectName(), QStringLiteral("FormPreview"));
    QCOMPARE(FormPreview->windowTitle(), QStringLiteral("Full screen Preview"));
    QVERIFY(FormPreview->windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(!FormPreview->isVisible());
    // A scroll area makes its widget a child of its viewport, so this shows that ImgPreview sits
    // inside ScrollBox1.
    QTRY_COMPARE(FormPreview->ImgPreview->parentWidget(), FormPreview->ScrollBox1->viewport());
}

void TestPreview::toggleClickToggle() {
    TFrmSlide* w = open({"a.png", "b.png"}, QSize(40, 20));
    pressF5(w);
    QVERIFY(Form1->FullScreenOn());
    QVERIFY(Form1->FullScreen1->isChecked());
    QCOMPARE(Form1->CurrentFile(), w->SlideList[0]);
    QVERIFY(FormPreview->isVisible());
    QVERIFY(QTest::qWaitForWindowActive(FormPreview));
    // Active: the whole screen, not a 320 x 200 window.
    QCOMPARE(FormPreview->geometry(), screen()->geometry());
    QVERIFY(FormPreview->windowState() & Qt::WindowFullScreen);
    QTRY_COMPARE(FormPreview->ImgPreview->picture(), w->picture());
    // Centred on the 800 x 800 screen: (800 - 40) / 2 = 380 and (800 - 20) / 2 = 390.
    QTRY_COMPARE(FormPreview->ImgPreview->placement(), QRect(380, 390, 40, 20));

    // A click on the picture returns; the mode stays on.
    QTest::mouseClick(FormPreview->ImgPreview, Qt::LeftButton);
    QVERIFY(!FormPreview->isVisible());
    QVERIFY(Form1->FullScreenOn());
    QVERIFY(Form1->FullScreen1->isChecked());
    // The frame must be active again before the next F5.
    QVERIFY(QTest::qWaitForWindowActive(Form1));

    // The second F5 only switches the mode off.
    pressF5(w);
    QVERIFY(!Form1->FullScreenOn());
    QVERIFY(!Form1->FullScreen1->isChecked());
    QVERIFY(!FormPreview->isVisible());

    // The third shows the preview again, with the picture shown now.
    w->SBNextClick();
    pressF5(w);
    QVERIFY(Form1->FullScreenOn());
    QVERIFY(FormPreview->isVisible());
    QCOMPARE(Form1->CurrentFile(), w->SlideList[1]);
    QTRY_COMPARE(FormPreview->ImgPreview->picture().size(), QSize(42, 22));
    // The second picture is 42 x 22, so the offsets become (800 - 42) / 2 = 379 and (800 - 22) / 2
    // = 389.
    QTRY_COMPARE(FormPreview->ImgPreview->placement(), QRect(379, 389, 42, 22));
}

void TestPreview::tickInAnyWindowReplacesAndCentres_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QRect>("placed");
    // The second picture is 2 pixels larger each way than the first.
    QTest::newRow("smaller than the screen") << QSize(99, 49) << QRect(349, 374, 101, 51);
    // Integer division cuts towards zero, not down: (800 - 1001) / 2 is -100 and (800 - 1003) / 2
    // is -101. In the smaller case (800 - 101) / 2 gives 349 and (800 - 51) / 2 gives 374.
    QTest::newRow("larger: negative offsets, truncated")
        << QSize(999, 1001) << QRect(-100, -101, 1001, 1003);
}

void TestPreview::tickInAnyWindowReplacesAndCentres() {
    QFETCH(QSize, size);
    // Opened first, so the second open() takes over as the active window and this one is left in
    // the background.
    TFrmSlide* background = open({"s1.png", "s2.png"}, size);
    TFrmSlide* front = open({"front.png"}, QSize(10, 10));
    QCOMPARE(Form1->activeSlide(), front);
    pressF5(front);
    QVERIFY(QTest::qWaitForWindowActive(FormPreview));
    QTRY_COMPARE(FormPreview->ImgPreview->picture(), front->picture());

    // Calls the timer's handler directly instead of waiting for its interval. The tick comes from
    // the window that is not active, yet its picture must replace the front one in the preview.
    background->Timer1Timer();
    QCOMPARE(background->SlideIndex, 1);
    // A large picture may still be decoding: both sides are empty until it
    // arrives, and the preview is placed again when it does.
    QFETCH(QRect, placed);
    QTRY_COMPARE(FormPreview->ImgPreview->placement(), placed);
    // Two null pictures would compare equal, so this makes sure that the comparison below is about
    // real pixels.
    QVERIFY(!background->picture().isNull());
    QCOMPARE(FormPreview->ImgPreview->picture(), background->picture());
    QCOMPARE(FormPreview->pictureFile(), background->SlideList[1]);
    // No scroll bar brings the cut-off parts back.
    QVERIFY(!FormPreview->ScrollBox1->horizontalScrollBar()->isVisible());
}

void TestPreview::modeOffKeepsLastPicture() {
    TFrmSlide* w = open({"a.png", "b.png"}, QSize(40, 20));
    pressF5(w);
    QVERIFY(QTest::qWaitForWindowActive(FormPreview));
    // This QImage shares the preview's data and so has the same cacheKey(), which identifies the
    // contents. A different key later would mean that the picture had been replaced.
    const QImage shown = FormPreview->ImgPreview->picture();
    // F5 in the preview itself ends the mode but leaves the preview on the screen, unlike a click,
    // which hides it and keeps the mode.
    pressF5(FormPreview);
    QVERIFY(!Form1->FullScreenOn());
    QVERIFY(FormPreview->isVisible());
    w->SBNextClick();
    QCOMPARE(w->SlideIndex, 1);
    QTRY_COMPARE(FormPreview->ImgPreview->picture().cacheKey(), shown.cacheKey());
    // 40 x 20 is a.png; had the preview followed the step, it would hold the 42 x 22 of b.png.
    QTRY_COMPARE(FormPreview->ImgPreview->picture().size(), QSize(40, 20));
}

// In fit-all mode a window holds a large JPEG reduced to what it displays;
// the preview, which fills the screen and makes wallpapers, takes every pixel.
void TestPreview::takesEveryPixelOfAReducedPicture() {
    // The small frame and the fit-all mode must be set before the picture is opened, because they
    // are what makes the window hold fewer pixels than the 2400 x 1800 in the file.
    Form1->resize(400, 300);
    Form1->FitAll2Screen1->trigger();
    TFrmSlide* w = open({"photo.jpg"}, QSize(2400, 1800));
    QVERIFY(w->isMaximizedWindow());
    // pictureSize() still tells the full size of the file, while picture() has only the reduced
    // pixels.
    QCOMPARE(w->pictureSize(), QSize(2400, 1800));
    QVERIFY(w->picture().width() < 2400);
    pressF5(w);
    QVERIFY(QTest::qWaitForWindowActive(FormPreview));
    QTRY_COMPARE(FormPreview->ImgPreview->picture().size(), QSize(2400, 1800));
    QCOMPARE(FormPreview->pictureFile(), w->SlideList[0]);
    // The window keeps what it displays.
    QVERIFY(w->picture().width() < 2400);
}

// While the mode is on, stepping brings every pixel at once: the pictures
// are decoded whole, the next one ahead of time too.
void TestPreview::fullScreenSteppingDecodesWhole() {
    Form1->resize(400, 300);
    Form1->FitAll2Screen1->trigger();
    // The three pictures are 2400 x 1800, 2402 x 1802 and 2404 x 1804, so the exact sizes below
    // prove both which picture is shown and that it is not reduced.
    TFrmSlide* w = open({"a.jpg", "b.jpg", "c.jpg"}, QSize(2400, 1800));
    QVERIFY(w->picture().width() < 2400);
    pressF5(w);
    QVERIFY(QTest::qWaitForWindowActive(FormPreview));
    QTRY_COMPARE(FormPreview->ImgPreview->picture().size(), QSize(2400, 1800));
    QTest::keyClick(FormPreview, Qt::Key_Return);
    QTRY_COMPARE(w->picture().size(), QSize(2402, 1802));
    QTRY_COMPARE(FormPreview->ImgPreview->picture().size(), QSize(2402, 1802));
    // The next one was decoded ahead, whole: it is there at once.
    QTRY_VERIFY(PictureCache::shared().isReady(w->SlideList[2]));
    // Having waited for the cache above, the checks after this step use plain QCOMPARE: the
    // picture must be there without any further waiting.
    QTest::keyClick(FormPreview, Qt::Key_Return);
    QCOMPARE(w->SlideIndex, 2);
    QCOMPARE(PictureCache::shared().lastServed(), PictureCache::Served::Cached);
    QCOMPARE(w->picture().size(), QSize(2404, 1804));
    QCOMPARE(FormPreview->ImgPreview->picture().size(), QSize(2404, 1804));
}

void TestPreview::takesPixelsThatArriveLate() {
    TFrmSlide* w = open({"a.png", "b.png"}, QSize(40, 20));
    // Changed on disk, the next picture is decoded anew when stepped to.
    QVERIFY(writeQuadrants(w->SlideList[1], 3000, 2000));
    pressF5(w);
    QVERIFY(QTest::qWaitForWindowActive(FormPreview));
    w->SBNextClick();
    // The test is about pixels that come after the step, so the picture must still be decoding
    // here. Its 3000 x 2000 pixels, far more than the 42 x 22 first opened, give it the time.
    QVERIFY(w->Image1->decoding());
    QTRY_COMPARE(FormPreview->ImgPreview->picture().size(), QSize(3000, 2000));
    QCOMPARE(FormPreview->ImgPreview->picture(), w->picture());
}

void TestPreview::followsWhileHidden() {
    TFrmSlide* w = open({"a.png", "b.png"}, QSize(40, 20));
    pressF5(w);
    QVERIFY(QTest::qWaitForWindowActive(FormPreview));
    // Returning hides the preview but does not end the mode, so the step below must still reach
    // it.
    FormPreview->Returntomain1->trigger();
    QVERIFY(!FormPreview->isVisible());
    w->SBNextClick();
    QTRY_COMPARE(FormPreview->ImgPreview->picture(), w->picture());
    // Confirms that the picture both hold is the second one, not the first left in place.
    QTRY_COMPARE(FormPreview->ImgPreview->picture().size(), QSize(42, 22));
}

void TestPreview::sharesThePictureWithoutCopying() {
    TFrmSlide* w = open({"a.png", "b.png"}, QSize(40, 20));
    pressF5(w);
    QVERIFY(QTest::qWaitForWindowActive(FormPreview));
    w->Timer1Timer();
    // One set of pixels for the window, the frame and the preview.
    QTRY_COMPARE(FormPreview->ImgPreview->picture().constBits(), w->picture().constBits());
    // constBits() never detaches, whereas bits() could make a copy, so equal pointers mean that
    // the pixels are shared and not merely alike.
    QCOMPARE(Form1->PreviewBitmap().constBits(), w->picture().constBits());
}

void TestPreview::layoutsAndMirrorPixels_data() {
    QTest::addColumn<QString>("layout");
    QTest::addColumn<bool>("mirror");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QRect>("drawn");
    QTest::newRow("centred") << "Centred1" << false << QSize(40, 20) << QRect(380, 390, 40, 20);
    QTest::newRow("centred, mirrored")
        << "Centred1" << true << QSize(40, 20) << QRect(380, 390, 40, 20);
    // Centring gives negative offsets here: (800 - 1200) / 2 = -200 and (800 - 900) / 2 = -50.
    QTest::newRow("centred, larger than the screen, mirrored")
        << "Centred1" << true << QSize(1200, 900) << QRect(-200, -50, 1200, 900);
    // The picture keeps its proportions and covers the screen, so the larger factor counts: 800 /
    // 40 = 20 against 800 / 20 = 40. At 40 it becomes 1600 x 800, and its left edge lies at (800 -
    // 1600) / 2 = -400.
    QTest::newRow("stretched") << "Stretched1" << false << QSize(40, 20)
                               << QRect(-400, 0, 1600, 800);
    QTest::newRow("stretched, mirrored")
        << "Stretched1" << true << QSize(40, 20) << QRect(-400, 0, 1600, 800);
    // For tiles the rectangle is the first tile in the top left corner, which the test repeats by
    // offsets.
    QTest::newRow("tiled") << "Tiled1" << false << QSize(40, 20) << QRect(0, 0, 40, 20);
    QTest::newRow("tiled, mirrored") << "Tiled1" << true << QSize(40, 20) << QRect(0, 0, 40, 20);
    // Here the smaller factor counts: 800 / 1600 = 0.5 makes the picture 800 x 200, with (800 -
    // 200) / 2 = 300 above it.
    QTest::newRow("fit, shrinks") << "Fit2Screen1" << false << QSize(1600, 400)
                                  << QRect(0, 300, 800, 200);
    QTest::newRow("fit, mirrored")
        << "Fit2Screen1" << true << QSize(1600, 400) << QRect(0, 300, 800, 200);
    QTest::newRow("fit, never enlarges")
        << "Fit2Screen1" << false << QSize(40, 20) << QRect(380, 390, 40, 20);
}

void TestPreview::layoutsAndMirrorPixels() {
    QFETCH(QString, layout);
    QFETCH(bool, mirror);
    QFETCH(QSize, size);
    QFETCH(QRect, drawn);
    TFrmSlide* w = open({"q.png"}, size);
    pressF5(w);
    QVERIFY(QTest::qWaitForWindowActive(FormPreview));
    // The layout column holds the object name of the menu item, so a renamed action would no
    // longer be found here.
    FormPreview->findChild<QAction*>(layout)->trigger();
    if (mirror)
        FormPreview->Mirror1->trigger();
    QCOMPARE(FormPreview->Mirror1->isChecked(), mirror);
    const bool tiled = layout == "Tiled1";
    // The tiled case is judged by its pixels only, since its rectangle describes one tile and not
    // the whole placement.
    if (!tiled)
        QTRY_COMPARE(FormPreview->ImgPreview->placement(), drawn);

    const QImage shot = FormPreview->grab().toImage();
    QCOMPARE(shot.size(), QSize(800, 800));
    const QRect screenRect(0, 0, 800, 800);
    // The centre of each quadrant, and for tiles the same in the next tiles.
    const QList<QPoint> repeats =
        tiled ? QList<QPoint>{{0, 0}, {drawn.width(), 0}, {0, drawn.height()}, {400, 580}}
              : QList<QPoint>{{0, 0}};
    int checked = 0;
    // The tile offsets are whole multiples of the 40 x 20 tile, such as 400 = 10 x 40 and 580 = 29
    // x 20, so the same colours are due at each of them.
    for (QPoint offset : repeats)
        for (int qx = 0; qx < 2; ++qx)
            for (int qy = 0; qy < 2; ++qy) {
                // The centres lie at one and three quarters of each side. For 40 x 20 at (380,
                // 390) that is x = 390 and 410, y = 395 and 405.
                const QPoint centre =
                    drawn.topLeft() + offset +
                    QPoint(drawn.width() * (2 * qx + 1) / 4, drawn.height() * (2 * qy + 1) / 4);
                if (!screenRect.contains(centre))
                    continue;
                // Mirroring swaps left and right only: with mirror set, the left point must show
                // the colour of the right half, while top and bottom stay.
                const QColor want = quadrant((qx == 1) != mirror, qy == 1);
                QCOMPARE(shot.pixelColor(centre), want);
                ++checked;
            }
    // Stretched pictures have their centres at x = 0 and x = 800. The second is just off the
    // screen, which leaves two points to check; this also guards against a loop that skipped
    // everything.
    QVERIFY(checked >= 2);
    // Holds for the small centred pictures, where x = 379 is looked at. A picture that starts at 0
    // or further left has no desktop beside it.
    if (!tiled && drawn.left() > 0) {
        // Beside the picture: the desktop's colour.
        QCOMPARE(shot.pixelColor(drawn.left() - 1, drawn.center().y()),
                 FormPreview->palette().color(QPalette::Window));
    }
    // Mirror stays until chosen again.
    FormPreview->Mirror1->trigger();
    QCOMPARE(FormPreview->Mirror1->isChecked(), !mirror);
}

void TestPreview::enterStepsAndEscReturns() {
    TFrmSlide* w = open({"a.png", "b.png", "c.png"}, QSize(40, 20));
    pressF5(w);
    QVERIFY(QTest::qWaitForWindowActive(FormPreview));
    QTest::keyClick(FormPreview, Qt::Key_Return);
    QCOMPARE(w->SlideIndex, 1);
    QTRY_COMPARE(FormPreview->ImgPreview->picture().size(), QSize(42, 22));
    // Two steps forward and one back: index 1 to 2 with Return, then to 1 again with Backspace.
    QTest::keyClick(FormPreview, Qt::Key_Return);
    QTest::keyClick(FormPreview, Qt::Key_Backspace);
    QCOMPARE(w->SlideIndex, 1);
    QTRY_COMPARE(FormPreview->ImgPreview->picture().size(), QSize(42, 22));
    QTest::keyClick(FormPreview, Qt::Key_Escape);
    QVERIFY(!FormPreview->isVisible());
    // Escape only hides the preview; the full-screen mode goes on.
    QVERIFY(Form1->FullScreenOn());
    // The window system hands activation over in its own time, so this has to wait.
    QTRY_VERIFY(Form1->isActiveWindow());
}

void TestPreview::menuKeysWorkFromPreview() {
    TFrmSlide* w = open({"big.png"}, QSize(2000, 1500));
    pressF5(w);
    QVERIFY(QTest::qWaitForWindowActive(FormPreview));
    // F6 is a frame menu key: fit all windows to the screen.
    QTest::keyClick(FormPreview, Qt::Key_F6);
    QVERIFY(Form1->FitAll2Screen1->isChecked());
    // The arrow keys scroll the active picture window, as from the frame.
    w->Image1->resize(2000, 1500);
    // With the picture widget at 2000 x 1500, larger than the screen, the bar has a range to move
    // in.
    QScrollBar* bar = w->ScrollBox1->horizontalScrollBar();
    const int before = bar->value();
    QTest::keyClick(FormPreview, Qt::Key_Right);
    // One key press scrolls by 10, but never beyond the end of the bar.
    QCOMPARE(bar->value(), qMin(before + 10, bar->maximum()));
}

void TestPreview::fileInfoBox() {
    TFrmSlide* w = open({"info.png"}, QSize(40, 20));
    pressF5(w);
    QVERIFY(QTest::qWaitForWindowActive(FormPreview));
    // Must exist before the item is triggered, so that it is there when the message box opens.
    MessageBoxWatcher watcher;
    FormPreview->Fileinfo1->trigger();
    QCOMPARE(watcher.seen().size(), 1);
    const MessageBoxWatcher::Seen box = watcher.seen().first();
    QCOMPARE(box.title, QStringLiteral("Information"));
    QCOMPARE(box.icon, QMessageBox::Information);
    QVERIFY2(box.text.contains(w->SlideList[0]), qPrintable(box.text));
    // The number is formatted with the default locale, so any grouping marks must match those in
    // the box.
    const qint64 bytes = QFileInfo(w->SlideList[0]).size();
    QVERIFY2(box.text.contains(QLocale().toString(bytes) + " bytes"), qPrintable(box.text));
    QVERIFY2(box.text.contains("40 x 20"), qPrintable(box.text));
    QVERIFY2(box.text.contains("Format: PNG"), qPrintable(box.text));
}

void TestPreview::fileInfoTellsThePhotosDetails_data() {
    // The exif column lists settings to write into the file, lines must each appear as a whole
    // line of the box, and absent holds pieces of text that must occur nowhere in it.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("exif");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("absent");
    // The expected values are worked out from the fractions: 28/10 is f/2.8, the latitude is 33 +
    // 51/60 + 36/3600 = 33.86 and the longitude 151 + 12/60 + 40/3600 = 151.21111. The model
    // already begins with the make, so Canon must not appear twice in the camera line.
    QTest::newRow("photo") << "photo.jpg"
                           << QStringList{"Exif.Image.Make Canon",
                                          "Exif.Image.Model Canon EOS R5",
                                          "Exif.Photo.LensModel RF24-70mm F2.8 L IS USM",
                                          "Exif.Photo.ExposureTime 1/250",
                                          "Exif.Photo.FNumber 28/10",
                                          "Exif.Photo.ISOSpeedRatings 400",
                                          "Exif.Photo.FocalLength 50/1",
                                          "Exif.Photo.DateTimeOriginal 2024:05:06 07:08:09",
                                          "Exif.GPSInfo.GPSLatitudeRef S",
                                          "Exif.GPSInfo.GPSLatitude 33/1 51/1 36/1",
                                          "Exif.GPSInfo.GPSLongitudeRef E",
                                          "Exif.GPSInfo.GPSLongitude 151/1 12/1 4000/100",
                                          "Xmp.xmp.Rating 3"}
                           << QStringList{"Camera: Canon EOS R5",
                                          "Lens: RF24-70mm F2.8 L IS USM",
                                          "Exposure: 1/250 s",
                                          "Aperture: f/2.8",
                                          "ISO: 400",
                                          "Focal length: 50 mm",
                                          "Taken: 2024-05-06 07:08:09",
                                          "Position: 33.86000\u00B0 S, 151.21111\u00B0 E",
                                          "Rating: \u2605\u2605\u2605 (3 of 5 stars)",
                                          "Format: JPEG"}
                           << QStringList{"Reading"};
    QTest::newRow("rejected, nothing else") << "plain.jpg" << QStringList{"Xmp.xmp.Rating -1"}
                                           << QStringList{"Rating: rejected"}
                                           << QStringList{"Camera:", "Lens:", "ISO:", "Position:"};
    QTest::newRow("no metadata") << "plain.png" << QStringList{} << QStringList{"Rating: none"}
                                 << QStringList{"Camera:", "Exposure:", "Taken:"};
}

// Read on a worker: the box shows at once and takes the details in.
void TestPreview::fileInfoTellsThePhotosDetails() {
    QFETCH(QString, name);
    QFETCH(QStringList, exif);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, absent);
    const QString path = m_dir->filePath(name);
    writeQuadrants(path, 32, 24);
    if (!exif.isEmpty()) {
        // Each setting becomes a pair of arguments, such as -M and "set Xmp.xmp.Rating 3". No
        // shell is involved, so the spaces inside need no quoting.
        QStringList args;
        for (const QString& setting : exif)
            args << QStringLiteral("-M") << QStringLiteral("set ") + setting;
        // Needs the exiv2 command-line tool on the search path. Its error output becomes the
        // failure message when it exits with anything but 0.
        QProcess tool;
        tool.start(QStringLiteral("exiv2"), args << QStringLiteral("mo") << path);
        QVERIFY(tool.waitForFinished(30000));
        QVERIFY2(tool.exitCode() == 0, tool.readAllStandardError().constData());
    }
    // Opens the file directly rather than through open(), which would write the picture again and
    // lose the metadata just set.
    Form1->OpenDialog1->prepareAnswer({path});
    Form1->SBOpenSlideClick();
    pressF5(Form1->activeSlide());
    QVERIFY(QTest::qWaitForWindowActive(FormPreview));
    QString text;
    // Set up before the trigger, which does not return while the modal box is open. The callback
    // waits up to 10 seconds for the "Reading" text to go, copies what the box then says and
    // accepts it, so that the test can go on.
    whenModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box)
            return;
        QTest::qWaitFor([box] { return !box->text().contains("Reading"); }, 10000);
        text = box->text();
        box->accept();
    });
    FormPreview->Fileinfo1->trigger();
    QVERIFY2(text.contains(path), qPrintable(text));
    // Compares whole lines, so "ISO: 400" would not be satisfied by "ISO: 4000".
    for (const QString& line : lines)
        QVERIFY2(text.split(u'\n').contains(line), qPrintable(line + " in:\n" + text));
    for (const QString& word : absent)
        QVERIFY2(!text.contains(word), qPrintable(word + " in:\n" + text));
}

void TestPreview::withoutWindowNothingHappens() {
    // No picture has been opened, so F5 goes to the frame itself, and neither the mode nor its
    // menu mark may change.
    pressF5(Form1);
    QVERIFY(!Form1->FullScreenOn());
    QVERIFY(!Form1->FullScreen1->isChecked());
    QVERIFY(!FormPreview->isVisible());
}

KORVANE_TEST_MAIN(TestPreview)
#include "test_preview.moc"
