// Zoom, fit, fit-all and the size box driven through the frame's own controls.
#include "shell/OpenDialog.h"
#include "shell/UImgView.h"
#include "shell/app.h"
#include "slides/PictureView.h"
#include "slides/UMDISlide.h"
#include "support/testsupport.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <cmath>

// The tests work through the frame's buttons, menu actions and size box, then compare the size of
// the image widget and the box's text. Expected numbers rest on a border of 4 pixels: a client of
// 604 x 404 leaves 600 x 400 for the picture. Most tests therefore start from openRestored(),
// which fixes that size, while those that open windows another way take the room from the window
// itself.
class TestFrameScaling : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void fitsIntoClient();
    void fitAllKeepsSmallButMenuEnlarges();
    void itemChoiceScalesAndKeepsText();
    void zoomOutRoundsToEven();
    void typingResizesEachKey();
    void blankThenLetterShrinksToNothing();
    void zoomCarriesScrollPositions();
    void fitAllReachesEveryWindowAndNewPictures();
    void backgroundShowFitsItsOwnWindow();
    void sizeBoxLeavesFitAllMode();
    void windowToPicture();
    void windowToPictureRestoresMaximized();
    void sizeBoxFocusAndEnterAreNoChoice_data();
    void sizeBoxFocusAndEnterAreNoChoice();
    void typedTextIsWhatApplies();
    void popupChoiceStillApplies();
    void emptyPictureThroughEveryOperation();
    void absurdSizesAreLimited();
    void nothingHappensWithoutWindow();

private:
    QString picture(const QString& name, int width, int height);
    TFrmSlide* open(const QStringList& files);
    // The default client leaves 600 x 400 inside the border, which keeps the fitted sizes whole
    // numbers.
    TFrmSlide* openRestored(const QString& file, QSize client = {604, 404});
    void typeIntoSizeBox(const QString& text);
    void activate();
    void chooseSizeItem(const QString& text);
    // The size on screen after scaling; pictureSize() is the picture's own.
    QSize displayed(TFrmSlide* s) const { return s->Image1->size(); }
    QString sizeText() const { return Form1->CBSize->currentText(); }

    QTemporaryDir* m_dir = nullptr;
};

void TestFrameScaling::init() {
    m_dir = new QTemporaryDir;
    createMainWindows();
    // Large enough to hold the restored windows the tests ask for.
    Form1->resize(1400, 1000);
    Form1->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form1));
}

void TestFrameScaling::cleanup() {
    destroyMainWindows();
    delete m_dir;
    m_dir = nullptr;
}

// Ends the whole run when the file cannot be written, since the tests' sizes would mean nothing
// without it.
QString TestFrameScaling::picture(const QString& name, int width, int height) {
    const QString path = m_dir->filePath(name);
    if (!writePicture(path, width, height))
        qFatal("could not write %s", qPrintable(path));
    return path;
}

TFrmSlide* TestFrameScaling::open(const QStringList& files) {
    const int before = int(Form1->slideWindows().size());
    Form1->OpenDialog1->prepareAnswer(files);
    Form1->Open1Click();
    // One new window per file is expected; anything else gives null, which callers check with
    // QVERIFY.
    if (Form1->slideWindows().size() != before + files.size())
        return nullptr;
    return Form1->activeSlide();
}

TFrmSlide* TestFrameScaling::openRestored(const QString& file, QSize client) {
    TFrmSlide* slide = open({file});
    if (!slide)
        return nullptr;
    // Restored before it is sized, because a new window can open maximized. If the window does not
    // take exactly the size asked for, the result is null and not a slide with other numbers.
    slide->subWindow()->showNormal();
    slide->setClientSize(client.width(), client.height());
    return slide->size() == client ? slide : nullptr;
}

void TestFrameScaling::activate() {
    Form1->activateWindow();
    // A failed QVERIFY in a helper returns from the helper alone; the test is marked failed but
    // its remaining lines still run.
    QVERIFY(QTest::qWaitForWindowActive(Form1));
}

void TestFrameScaling::typeIntoSizeBox(const QString& text) {
    // Selecting first lets the first key replace the old text. The keys arrive singly, and the
    // picture is resized at each: "50" passes through 5 % on its way to 50 %.
    Form1->CBSize->lineEdit()->selectAll();
    QTest::keyClicks(Form1->CBSize->lineEdit(), text);
}

// Picks an item the way the keyboard does: the item before it is set by the
// program, which runs nothing, then the arrow key chooses it.
void TestFrameScaling::chooseSizeItem(const QString& text) {
    QComboBox* box = Form1->CBSize;
    const int item = box->findText(text);
    QVERIFY(item >= 0);
    // The first item has none before it, so it is reached from the second with the up arrow.
    box->setCurrentIndex(item > 0 ? item - 1 : item + 1);
    QTest::keyClick(box, item > 0 ? Qt::Key_Down : Qt::Key_Up);
    QCOMPARE(box->currentIndex(), item);
}

void TestFrameScaling::fitsIntoClient() {
    TFrmSlide* s = openRestored(picture("wide.png", 1000, 500));
    QVERIFY(s);
    QCOMPARE(displayed(s), QSize(1000, 500));
    QCOMPARE(sizeText(), QStringLiteral("100%"));
    // The tighter side decides: 600 / 1000 = 0.6 against 400 / 500 = 0.8, so 0.6 gives 600 x 300.
    Form1->SBtnFit2Screen->click();
    QCOMPARE(displayed(s), QSize(600, 300));
    QCOMPARE(sizeText(), QStringLiteral("60%"));
}

// Fit-all mode and the button leave a picture smaller than the room at 100 %, while the menu
// command enlarges it: min(600 / 100, 400 / 80) = 5, hence 500 x 400.
void TestFrameScaling::fitAllKeepsSmallButMenuEnlarges() {
    TFrmSlide* s = openRestored(picture("small.png", 100, 80));
    QVERIFY(s);
    Form1->FitAll2Screen1->trigger();
    QVERIFY(Form1->FitAllMode());
    QVERIFY(Form1->FitAll2Screen1->isChecked());
    QCOMPARE(displayed(s), QSize(100, 80));
    QCOMPARE(sizeText(), QStringLiteral("100%"));
    Form1->SBtnFit2Screen->click();
    QCOMPARE(displayed(s), QSize(100, 80));
    Form1->Fittoscreen1->trigger();
    QCOMPARE(displayed(s), QSize(500, 400));
    QCOMPARE(sizeText(), QStringLiteral("500%"));
    // Choosing the command again keeps the mark instead of toggling it off.
    Form1->FitAll2Screen1->trigger();
    QVERIFY(Form1->FitAll2Screen1->isChecked());
    QVERIFY(Form1->FitAllMode());
}

void TestFrameScaling::itemChoiceScalesAndKeepsText() {
    TFrmSlide* s = open({picture("vga.png", 640, 480)});
    QVERIFY(s);
    const int item = Form1->CBSize->findText(QStringLiteral("33%"));
    QVERIFY(item > 0);
    Form1->CBSize->setCurrentIndex(item - 1); // written by the program: no action
    QCOMPARE(displayed(s), QSize(640, 480));
    QTest::keyClick(Form1->CBSize, Qt::Key_Down);
    QCOMPARE(Form1->CBSize->currentIndex(), item);
    // 640 * 0.33 = 211.2 and 480 * 0.33 = 158.4, both rounded down to the nearest whole pixel.
    QCOMPARE(displayed(s), QSize(211, 158));
    QCOMPARE(sizeText(), QStringLiteral("33%"));
}

// Halving 7 x 5 gives 3.5 x 2.5, and ties go to the even number, so 4 x 2. The box shows 4 / 7,
// rounded to 57 %. Zooming in again doubles the displayed size to 8 x 4 and does not return to 7 x
// 5, because zoom starts from what is on screen and not from the picture.
void TestFrameScaling::zoomOutRoundsToEven() {
    TFrmSlide* s = open({picture("odd.png", 7, 5)});
    QVERIFY(s);
    Form1->SBtnZoomIn->click();
    QCOMPARE(displayed(s), QSize(14, 10));
    QCOMPARE(sizeText(), QStringLiteral("200%"));
    Form1->SBtnZoomOut->click();
    QCOMPARE(displayed(s), QSize(7, 5));
    Form1->SBtnZoomOut->click();
    QCOMPARE(displayed(s), QSize(4, 2));
    QCOMPARE(sizeText(), QStringLiteral("57%"));
    Form1->SBtnZoomIn->click();
    QCOMPARE(displayed(s), QSize(8, 4));
}

void TestFrameScaling::typingResizesEachKey() {
    TFrmSlide* s = openRestored(picture("wide.png", 1000, 500));
    QVERIFY(s);
    QLineEdit* edit = Form1->CBSize->lineEdit();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_1);
    // "1", "15" and "150" are applied as typed, as 1 %, 15 % and 150 % of 1000 x 500. The box
    // keeps the bare text and gets no percent sign, since rewriting it would disturb the typing.
    QCOMPARE(displayed(s), QSize(10, 5));
    QTest::keyClick(edit, Qt::Key_5);
    QCOMPARE(displayed(s), QSize(150, 75));
    QTest::keyClick(edit, Qt::Key_0);
    QCOMPARE(displayed(s), QSize(1500, 750));
    QCOMPARE(sizeText(), QStringLiteral("150"));
    edit->selectAll();
    // Emptying the box fits the picture to the window, and here the box is rewritten with the
    // resulting percentage.
    QTest::keyClick(edit, Qt::Key_Backspace);
    QCOMPARE(displayed(s), QSize(600, 300));
    QCOMPARE(sizeText(), QStringLiteral("60%"));
}

void TestFrameScaling::blankThenLetterShrinksToNothing() {
    TFrmSlide* s = open({picture("vga.png", 640, 480)});
    QVERIFY(s);
    // Text that is no number counts as 0 %.
    typeIntoSizeBox(QStringLiteral(" x"));
    QCOMPARE(displayed(s), QSize(0, 0));
    QCOMPARE(sizeText(), QStringLiteral(" x"));
    // Twice nothing is still nothing, so zoom cannot bring the picture back. Fitting can, because
    // it works from the picture's own size.
    Form1->SBtnZoomIn->click();
    QCOMPARE(displayed(s), QSize(0, 0));
    QCOMPARE(sizeText(), QStringLiteral("0%"));
    chooseSizeItem(QStringLiteral("Passend"));
    QVERIFY(displayed(s).width() > 0);
}

void TestFrameScaling::zoomCarriesScrollPositions() {
    TFrmSlide* s = openRestored(picture("wide.png", 1000, 500));
    QVERIFY(s);
    QScrollBar* h = s->ScrollBox1->horizontalScrollBar();
    QScrollBar* v = s->ScrollBox1->verticalScrollBar();
    h->setValue(100);
    v->setValue(50);
    QCOMPARE(h->value(), 100);
    Form1->SBtnZoomIn->click();
    QCOMPARE(displayed(s), QSize(2000, 1000));
    const QSize client = s->ScrollBox1->viewport()->size();
    // Keeps the centre of the view in place. With a viewport 600 wide and position 100 the centre
    // is at 400; doubled it is 800, so the new position is 800 - 300 = 500, the same as (600 / 4 +
    // 100) * 2.
    QCOMPARE(h->value(), (client.width() / 4 + 100) * 2);
    QCOMPARE(v->value(), (client.height() / 4 + 50) * 2);

    // Halving: a sum that ends in .5 rounds to the even neighbour.
    const auto halved = [](int sum) {
        const int half = sum / 2;
        return sum % 2 == 0 || half % 2 == 0 ? half : half + 1;
    };
    // Neighbouring starts give odd and even sums as long as the scroll range does not cut them
    // off, so the rounding is really exercised.
    for (int start : {301, 302, 303}) {
        // In and out again returns to 2000 x 1000, the size each round starts from; the last line
        // of the loop restores it after the halving.
        Form1->SBtnZoomIn->click();
        Form1->SBtnZoomOut->click();
        QCOMPARE(displayed(s), QSize(2000, 1000));
        h->setValue(start);
        v->setValue(start);
        Form1->SBtnZoomOut->click();
        QCOMPARE(displayed(s), QSize(1000, 500));
        // Read again after the zoom, because scroll bars that come or go change the viewport.
        const QSize c = s->ScrollBox1->viewport()->size();
        // The range shrinks first, and with it the position the sum starts from.
        QCOMPARE(h->value(), qMin(halved(c.width() / 4 + qMin(start, h->maximum())), h->maximum()));
        QCOMPARE(v->value(),
                 qMin(halved(c.height() / 4 + qMin(start, v->maximum())), v->maximum()));
        Form1->SBtnZoomIn->click();
    }
}

// Both windows end at 20 %, but for different shapes: a has 600 x 400 for 3000 x 2000, and b has
// 500 x 600 for 2000 x 3000, where min(0.25, 0.2) lets the height decide.
void TestFrameScaling::fitAllReachesEveryWindowAndNewPictures() {
    TFrmSlide* a = openRestored(picture("a.png", 3000, 2000));
    TFrmSlide* b = openRestored(picture("b.png", 2000, 3000), QSize(504, 604));
    QVERIFY(a && b);
    Form1->FitAll2Screen1->trigger();
    QCOMPARE(Form1->activeSlide(), Form1->slideWindows().last());
    QCOMPARE(displayed(a), QSize(600, 400));
    QCOMPARE(displayed(b), QSize(400, 600));
    QCOMPARE(sizeText(), QStringLiteral("20%"));

    // A picture shown later is fitted too, without enlarging a small one.
    Form1->OpenDialog1->prepareAnswer({picture("c.png", 4000, 1000), picture("d.png", 90, 70)});
    Form1->SBOpenSlideClick();
    TFrmSlide* c = Form1->activeSlide();
    QVERIFY(c && c != a && c != b);
    QCOMPARE(c->pictureSize(), QSize(4000, 1000));
    // This window was not given a fixed size, so the expected width comes from the window. The
    // picture is four times as wide as high, so the width is the limit and the height a quarter of
    // it, rounded with ties to even.
    QCOMPARE(displayed(c).width(), c->width() - 4);
    QCOMPARE(displayed(c).height(), int(std::nearbyint(double(c->width() - 4) / 4.0)));
    c->SBNextClick();
    QCOMPARE(c->pictureSize(), QSize(90, 70));
    QCOMPARE(displayed(c), QSize(90, 70));
    QCOMPARE(sizeText(), QStringLiteral("100%"));
}

// A slide show step in a window that is not active must fit that window's picture and leave the
// active one alone.
void TestFrameScaling::backgroundShowFitsItsOwnWindow() {
    Form1->OpenDialog1->prepareAnswer({picture("e.png", 50, 40), picture("f.png", 3000, 2000)});
    Form1->SBOpenSlideClick();
    TFrmSlide* background = Form1->activeSlide();
    TFrmSlide* front = open({picture("g.png", 3000, 2000)});
    QVERIFY(background && front && front != background);
    Form1->FitAll2Screen1->trigger();
    // Takes the front picture off its fitted size; if the step fitted the front window by mistake,
    // its size would change and be noticed.
    Form1->SBtnZoomIn->click();
    QCOMPARE(Form1->activeSlide(), front);
    const QSize zoomed = displayed(front);
    // Called directly in place of waiting for the timer; it steps the background window from e.png
    // to f.png.
    background->Timer1Timer();
    QCOMPARE(background->pictureSize(), QSize(3000, 2000));
    QCOMPARE(displayed(front), zoomed);
    const QSize room = background->size() - QSize(4, 4);
    QVERIFY(displayed(background).width() <= room.width());
    QVERIFY(displayed(background).height() <= room.height());
    // Inside the room and touching it on at least one side means fitted, whatever shape the window
    // has.
    QVERIFY(displayed(background).width() == room.width() ||
            displayed(background).height() == room.height());
}

// Typing a size ends fit-all mode, yet the menu's check mark stays, so the mark alone does not
// tell whether the mode is on. The next picture then appears at its full 3000 x 2000.
void TestFrameScaling::sizeBoxLeavesFitAllMode() {
    Form1->OpenDialog1->prepareAnswer({picture("h.png", 3000, 2000), picture("i.png", 3000, 2000)});
    Form1->SBOpenSlideClick();
    TFrmSlide* s = Form1->activeSlide();
    QVERIFY(s);
    Form1->FitAll2Screen1->trigger();
    QVERIFY(displayed(s).width() < 3000);
    typeIntoSizeBox(QStringLiteral("50"));
    QVERIFY(!Form1->FitAllMode());
    QVERIFY(Form1->FitAll2Screen1->isChecked());
    QCOMPARE(displayed(s), QSize(1500, 1000));
    s->SBNextClick();
    QCOMPARE(displayed(s), QSize(3000, 2000));
    QCOMPARE(sizeText(), QStringLiteral("100%"));
}

void TestFrameScaling::windowToPicture() {
    TFrmSlide* s = openRestored(picture("wide.png", 1000, 500));
    QVERIFY(s);
    Form1->SBtnFit2Screen->click();
    Form1->SBtnZoomOut->click();
    QCOMPARE(displayed(s), QSize(300, 150));
    Form1->SBtnScreen2Bitmap->click();
    // The displayed 300 x 150 plus the border of 4. The viewport then matches the picture exactly,
    // with no scroll bar taking room from it.
    QCOMPARE(s->size(), QSize(304, 154));
    QCOMPARE(sizeText(), QStringLiteral("30%"));
    QCOMPARE(s->ScrollBox1->viewport()->size(), QSize(300, 150));
}

// A maximized window left flagged maximized at the picture's size would never
// be sized by later pictures.
void TestFrameScaling::windowToPictureRestoresMaximized() {
    Form1->OpenDialog1->prepareAnswer({picture("a.png", 300, 200), picture("b.png", 160, 120)});
    Form1->SBOpenSlideClick();
    TFrmSlide* s = Form1->activeSlide();
    // The window has to be maximized at the start, or the rest would test nothing.
    QVERIFY(s && s->isMaximizedWindow());
    Form1->SBtnScreen2Bitmap->click();
    QVERIFY(!s->isMaximizedWindow());
    QCOMPARE(s->size(), QSize(304, 204));
    s->SBNextClick();
    // The second picture sizes the window as well: 160 + 4 by 120 + 4.
    QCOMPARE(s->size(), QSize(164, 124));
}

void TestFrameScaling::sizeBoxFocusAndEnterAreNoChoice_data() {
    QTest::addColumn<bool>("enter");
    QTest::newRow("focus in and out") << false;
    QTest::newRow("Enter") << true;
}

// In fit-all mode small pictures show at 100 %: the box then holds an item's
// text while no item is current. Leaving the box, or Enter there (which steps
// to the next picture), chooses nothing, so fit-all mode stays.
void TestFrameScaling::sizeBoxFocusAndEnterAreNoChoice() {
    QFETCH(bool, enter);
    // Two small pictures keep the box at "100%" for both the first picture and the one Enter steps
    // to. The third is larger than the window, so its size shows whether the mode survived.
    Form1->OpenDialog1->prepareAnswer(
        {picture("a.png", 100, 80), picture("b.png", 120, 90), picture("c.png", 3000, 2000)});
    Form1->SBOpenSlideClick();
    TFrmSlide* s = Form1->activeSlide();
    QVERIFY(s);
    activate();
    Form1->FitAll2Screen1->trigger();
    QCOMPARE(sizeText(), QStringLiteral("100%"));
    Form1->CBSize->setFocus();
    if (enter) {
        QTest::keyClick(Form1->CBSize, Qt::Key_Return);
        QCOMPARE(s->SlideIndex, 1);
    } else {
        s->setFocus();
    }
    // Enter keeps the focus in the box; in the other row the slide has taken it.
    QCOMPARE(QApplication::focusWidget(), enter ? static_cast<QWidget*>(Form1->CBSize) : s);
    QVERIFY(Form1->FitAllMode());
    s->SBFrwrdClick();
    // Without fit-all mode a picture 3000 wide would be shown at that width.
    QVERIFY(displayed(s).width() < 3000);
}

// No inline completion: "2" is 2 %, in the box and on screen, also after the
// box loses the focus.
void TestFrameScaling::typedTextIsWhatApplies() {
    TFrmSlide* s = openRestored(picture("wide.png", 1000, 500));
    QVERIFY(s);
    activate();
    Form1->CBSize->setFocus();
    typeIntoSizeBox(QStringLiteral("2"));
    QCOMPARE(sizeText(), QStringLiteral("2"));
    // 2 % of 1000 x 500. Had the box completed "2" to one of its longer items, both the text and
    // this size would differ.
    QCOMPARE(displayed(s), QSize(20, 10));
    s->setFocus();
    QCOMPARE(sizeText(), QStringLiteral("2"));
    QCOMPARE(displayed(s), QSize(20, 10));
    // The delay box keeps what is typed in the same way.
    Form1->CBtime->lineEdit()->selectAll();
    QTest::keyClicks(Form1->CBtime->lineEdit(), QStringLiteral("2"));
    QCOMPARE(Form1->CBtime->currentText(), QStringLiteral("2"));
    // The delay is typed in seconds and the timer runs in milliseconds.
    QCOMPARE(s->timerInterval(), 2000);
    QVERIFY(!Form1->CBtime->completer());
}

// Choosing from the list is a choice, even of the item the box shows.
void TestFrameScaling::popupChoiceStillApplies() {
    Form1->OpenDialog1->prepareAnswer({picture("a.png", 100, 80), picture("c.png", 3000, 2000)});
    Form1->SBOpenSlideClick();
    TFrmSlide* s = Form1->activeSlide();
    QVERIFY(s);
    activate();
    // The box now reads "100%" because the small picture is shown unscaled, so choosing that item
    // changes no text. It must end fit-all mode all the same, which the second picture proves by
    // showing at full size.
    Form1->FitAll2Screen1->trigger();
    QComboBox* box = Form1->CBSize;
    box->setFocus();
    box->showPopup();
    QAbstractItemView* list = box->view();
    // The popup opens and closes through the event loop, so both states are waited for.
    QTRY_VERIFY(list->isVisible());
    const QModelIndex item = list->model()->index(box->findText(QStringLiteral("100%")), 0);
    list->setCurrentIndex(item);
    QTest::keyClick(list, Qt::Key_Return);
    QTRY_VERIFY(!list->isVisible());
    QVERIFY(!Form1->FitAllMode());
    s->SBNextClick();
    QCOMPARE(displayed(s), QSize(3000, 2000));
}

void TestFrameScaling::emptyPictureThroughEveryOperation() {
    // A file that cannot be decoded still opens a window, but with a null picture. The inner block
    // closes the file, so its bytes are on disk before it is opened.
    const QString bad = m_dir->filePath("broken.jpg");
    {
        QFile f(bad);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not a picture at all");
    }
    TFrmSlide* s = openRestored(bad);
    QVERIFY(s);
    QVERIFY(s->picture().isNull());
    // Operations that write the size box show 100% for an empty picture.
    const auto check = [&](const char* step, bool writesBox = true) {
        QVERIFY2(displayed(s) == QSize(0, 0), step);
        if (writesBox)
            QVERIFY2(sizeText() == QStringLiteral("100%"), step);
    };
    QCOMPARE(sizeText(), QStringLiteral("100%"));
    Form1->SBtnZoomIn->click();
    check("zoom in");
    Form1->SBtnZoomOut->click();
    check("zoom out");
    Form1->SBtnFit2Screen->click();
    check("fit button");
    Form1->Fittoscreen1->trigger();
    check("fit menu");
    typeIntoSizeBox(QStringLiteral("250%"));
    check("size box number", false);
    QCOMPARE(sizeText(), QStringLiteral("250%"));
    chooseSizeItem(QStringLiteral("Passend"));
    check("size box item Passend");
    // A character is typed first so that Backspace has something to delete and the box really
    // changes to empty.
    typeIntoSizeBox(QStringLiteral("7"));
    Form1->CBSize->lineEdit()->selectAll();
    QTest::keyClick(Form1->CBSize->lineEdit(), Qt::Key_Backspace);
    check("size box emptied");
    Form1->FitAll2Screen1->trigger();
    check("fit all");
    s->ShowCurrentPicture();
    check("shown again in fit-all mode");
    Form1->SBtnScreen2Bitmap->click();
    check("window to picture");
    // Nothing but the border is left: 0 + 4 each way.
    QCOMPARE(s->size(), QSize(4, 4));
    s->ScrollBox1->viewport()->grab(); // paints without a picture
}

// Ten doublings take 1000 x 500 to 1024000 x 512000. An eleventh would pass the limit of 1 << 20 =
// 1048576, so the remaining clicks change nothing. Unlimited, 40 doublings would go far beyond the
// range of an int.
void TestFrameScaling::absurdSizesAreLimited() {
    TFrmSlide* s = openRestored(picture("wide.png", 1000, 500));
    QVERIFY(s);
    for (int i = 0; i < 40; ++i)
        Form1->SBtnZoomIn->click();
    QCOMPARE(displayed(s), QSize(1024000, 512000));
    QCOMPARE(sizeText(), QStringLiteral("102400%"));
    // A scroll position computed with an overflow could come out negative.
    QVERIFY(s->ScrollBox1->horizontalScrollBar()->value() >= 0);
    QTRY_VERIFY(!s->picture().isNull());
    const QImage shown = s->ScrollBox1->viewport()->grab().toImage();
    // Even at this scale the middle of the viewport must show the picture's colour and not an
    // empty background.
    QCOMPARE(shown.pixelColor(shown.width() / 2, shown.height() / 2), QColor(Qt::red));

    typeIntoSizeBox(QStringLiteral("99999999%"));
    // A typed size is cut down to the limit instead of being refused. The longer side becomes 1 <<
    // 20 and the other follows the 2:1 shape, while the text stays as typed.
    QCOMPARE(displayed(s), QSize(1 << 20, 1 << 19));
    QCOMPARE(sizeText(), QStringLiteral("99999999%"));
    typeIntoSizeBox(QStringLiteral("-40"));
    // A negative percentage counts as 0, and as with other empty sizes zooming in does not bring
    // the picture back.
    QCOMPARE(displayed(s), QSize(0, 0));
    Form1->SBtnZoomIn->click();
    QCOMPARE(displayed(s), QSize(0, 0));
    QCOMPARE(sizeText(), QStringLiteral("0%"));
}

void TestFrameScaling::nothingHappensWithoutWindow() {
    QVERIFY(!Form1->activeSlide());
    // A disabled box would take no keys, and the end of this test types into it.
    Form1->CBSize->setEnabled(true);
    const QString before = sizeText();
    // The handlers are called directly, since click() on a disabled button does nothing and would
    // prove nothing.
    Form1->SBtnZoomInClick();
    Form1->SBtnZoomOutClick();
    Form1->SBtnFit2ScreenClick();
    Form1->Fittoscreen1->trigger();
    Form1->SBtnScreen2BitmapClick();
    Form1->UpdateSizeBox();
    QCOMPARE(sizeText(), before);
    // Fit-all mode belongs to the frame and not to a window, so it can be switched on with none
    // open, and typing a size still ends it.
    Form1->FitAll2Screen1->trigger();
    QVERIFY(Form1->FitAllMode());
    QVERIFY(Form1->FitAll2Screen1->isChecked());
    typeIntoSizeBox(QStringLiteral("50"));
    QVERIFY(!Form1->FitAllMode());
    QCOMPARE(sizeText(), QStringLiteral("50"));
}

KORVANE_TEST_MAIN(TestFrameScaling)
#include "test_framescaling.moc"
