/*
 * Sends key presses to the main window's widgets and checks what follows: scrolling, stepping,
 * zooming, the size box and the shortcut items. Form1 is rebuilt around each test, and a key
 * reaches the right place just while that window is active, so init waits for this and press waits
 * again. The tests that need pictures open generated ones through openBigPicture, send keys
 * through press, and then read scroll bars, SlideIndex, picture width or signal spies.
 * keyCodesOfLayouts goes another way: it builds a key event by hand and passes it straight to
 * keyCode together with a keymap.
 */
#include "platform/keymap.h"
#include "shell/Keyboard.h"
#include "shell/OpenDialog.h"
#include "shell/UImgView.h"
#include "shell/app.h"
#include "slides/PictureView.h"
#include "slides/UMDISlide.h"
#include "support/testsupport.h"

#include <QAction>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>

// The keyboard map, driven by real key presses on the focused control.
class TestKeyboard : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void scrollKeys_data();
    void scrollKeys();
    void scrollKeysLeaveTheMdiAreaAlone();
    void arrowsInSizeBoxAlsoScroll();
    void enterAndBackspaceStepFromTheBoxes();
    void zoomKeys_data();
    void zoomKeys();
    void keyCodesOfLayouts_data();
    void keyCodesOfLayouts();
    void f1SetsHundredPercentEvenWithoutWindow();
    void f3InFitAllReappliesSizeBox();
    void keysWithoutWindowDoNothing();
    void categoryKeysFireOnceEverywhere_data();
    void categoryKeysFireOnceEverywhere();
    void menuKeysDoNotReachTheMap();
    void ctrlWDoesNotCloseTheWindow();

private:
    TFrmSlide* openBigPicture(int count = 2);
    void press(QWidget* target, int key, Qt::KeyboardModifiers mods = Qt::NoModifier);
    // Created in init and deleted in cleanup, so each test writes its pictures into an empty
    // folder.
    QTemporaryDir* m_dir = nullptr;
};

void TestKeyboard::init() {
    m_dir = new QTemporaryDir;
    createMainWindows();
    // Much smaller than the 2000 x 1500 test pictures, so both scroll bars get a range: at least
    // 1200 across and 900 down.
    Form1->resize(800, 600);
    Form1->show();
    Form1->activateWindow();
    // A failure here makes QtTest skip the test function, which could not deliver its keys anyway.
    QVERIFY(QTest::qWaitForWindowActive(Form1));
}

void TestKeyboard::cleanup() {
    // The windows go first, while the folder their pictures came from still exists.
    destroyMainWindows();
    delete m_dir;
}

TFrmSlide* TestKeyboard::openBigPicture(int count) {
    QStringList files;
    for (int i = 0; i < count; ++i) {
        files << m_dir->filePath(QStringLiteral("big%1.png").arg(i));
        // Every picture has the same size, so stepping to another one leaves the expected widths
        // and scroll ranges valid.
        writePicture(files.last(), 2000, 1500, i ? Qt::blue : Qt::green);
    }
    // The names are made in ascending order, so with sorting on SlideIndex i belongs to the file
    // numbered i.
    Form1->SortList1->setChecked(true);
    // The answer has to be ready before the click, which asks the dialog for the files.
    Form1->OpenDialog1->prepareAnswer(files);
    Form1->SBOpenSlideClick();
    TFrmSlide* w = Form1->activeSlide();
    w->setFocus();
    return w;
}

// QVERIFY and QCOMPARE return from this helper alone. After a failure here the test is marked
// failed, but the calling function carries on with its next line.
void TestKeyboard::press(QWidget* target, int key, Qt::KeyboardModifiers mods) {
    // A command's dialog may have just closed: the frame takes the keys back.
    QVERIFY(QTest::qWaitForWindowActive(Form1));
    target->setFocus();
    // Works for the editable combo boxes too: such a box is the focus proxy of its line edit, so
    // the box itself is the focus widget.
    QCOMPARE(QApplication::focusWidget(), target);
    // QTest offers the press to matching shortcuts before the widget sees it, which is how menu
    // items can fire from here.
    QTest::keyClick(target, Qt::Key(key), mods);
}

// The dx and dy columns are offsets from the starting position, in scroll bar units. Home and End
// move sideways by a fixed 100, they do not jump to the edge: from 500, Home gives 400 and not 0.
void TestKeyboard::scrollKeys_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("dx");
    QTest::addColumn<int>("dy");
    QTest::newRow("Left") << int(Qt::Key_Left) << 0 << -10 << 0;
    QTest::newRow("Right") << int(Qt::Key_Right) << 0 << 10 << 0;
    QTest::newRow("Up") << int(Qt::Key_Up) << 0 << 0 << -10;
    QTest::newRow("Down") << int(Qt::Key_Down) << 0 << 0 << 10;
    QTest::newRow("Home") << int(Qt::Key_Home) << 0 << -100 << 0;
    QTest::newRow("End") << int(Qt::Key_End) << 0 << 100 << 0;
    QTest::newRow("Page Up") << int(Qt::Key_PageUp) << 0 << 0 << -100;
    QTest::newRow("Page Down") << int(Qt::Key_PageDown) << 0 << 0 << 100;
    // Holding Shift must not change the step of an arrow key.
    QTest::newRow("Shift+Left") << int(Qt::Key_Left) << int(Qt::ShiftModifier) << -10 << 0;
}

void TestKeyboard::scrollKeys() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    TFrmSlide* w = openBigPicture();
    QScrollBar* h = w->ScrollBox1->horizontalScrollBar();
    QScrollBar* v = w->ScrollBox1->verticalScrollBar();
    // 500 leaves room on both sides for the largest step: 400 and 600 both lie inside the range,
    // so no row is cut short by an end of the bar.
    h->setValue(500);
    v->setValue(500);
    press(w, key, Qt::KeyboardModifiers(modifiers));
    QTEST(h->value() - 500, "dx");
    QTEST(v->value() - 500, "dy");
    // Positions stay within the scroll range.
    h->setValue(0);
    v->setValue(0);
    // From the corner, Left, Up, Home and Page Up have nowhere to go and the bars must stay at 0.
    press(w, key, Qt::KeyboardModifiers(modifiers));
    QVERIFY(h->value() >= 0 && v->value() >= 0);
}

// Restored windows reaching past the frame's edge give the MDI area a scroll
// range of its own; the keys still move only the picture.
void TestKeyboard::scrollKeysLeaveTheMdiAreaAlone() {
    TFrmSlide* w = openBigPicture();
    QMdiSubWindow* sub = w->subWindow();
    // A maximised window would just fill the area and give it no scroll range.
    sub->showNormal();
    const QSize area = Form1->MdiArea->viewport()->size();
    // Starting halfway across with the full width of the area, the window ends at one and a half
    // times that width. The same holds downwards, so both of the area's bars get a range.
    sub->setGeometry(area.width() / 2, area.height() / 2, area.width(), area.height());
    QScrollBar* areaH = Form1->MdiArea->horizontalScrollBar();
    QScrollBar* areaV = Form1->MdiArea->verticalScrollBar();
    // The area may lay itself out later, from the event loop, hence the repeated check.
    QTRY_VERIFY(areaH->maximum() > 0 && areaV->maximum() > 0);
    // Away from 0, so that a wrong move in either direction would show.
    areaH->setValue(20);
    areaV->setValue(20);
    // The keys that move right and down come first. Sideways the picture goes 10, 110, 100, 0;
    // begun with Left it would be stopped at 0 and end up at 110 minus whatever had been cut off.
    for (int key : {Qt::Key_Right, Qt::Key_Down, Qt::Key_End, Qt::Key_PageDown, Qt::Key_Left,
                    Qt::Key_Up, Qt::Key_Home, Qt::Key_PageUp})
        press(w, key);
    QCOMPARE(areaH->value(), 20);
    QCOMPARE(areaV->value(), 20);
    // The picture did scroll: right 10 + 100 then back, down likewise.
    press(w, Qt::Key_Right);
    QCOMPARE(w->ScrollBox1->horizontalScrollBar()->value(), 10);
    QCOMPARE(areaH->value(), 20);
}

void TestKeyboard::arrowsInSizeBoxAlsoScroll() {
    TFrmSlide* w = openBigPicture();
    QLineEdit* edit = Form1->CBSize->lineEdit();
    // At the start of the text, so that Right has a character to move across. The key has to do
    // both things: move the cursor by one and scroll the picture by 10.
    edit->setCursorPosition(0);
    press(Form1->CBSize, Qt::Key_Right);
    QCOMPARE(w->ScrollBox1->horizontalScrollBar()->value(), 10);
    QCOMPARE(edit->cursorPosition(), 1);
    // Up and Down there also choose another size, as in any combo box.
    press(Form1->CBSize, Qt::Key_Right);
    QCOMPARE(w->ScrollBox1->horizontalScrollBar()->value(), 20);
    QCOMPARE(edit->cursorPosition(), 2);
}

// Three pictures give room for two steps forward, 0 to 1 to 2, and Backspace then goes back to 1.
void TestKeyboard::enterAndBackspaceStepFromTheBoxes() {
    TFrmSlide* w = openBigPicture(3);
    QComboBox* delay = Form1->CBtime;
    press(delay, Qt::Key_Return);
    QCOMPARE(w->SlideIndex, 1);
    // Key_Enter is the keypad's key and Key_Return the main one; both must step.
    press(Form1->CBSize, Qt::Key_Enter);
    QCOMPARE(w->SlideIndex, 2);
    QLineEdit* size = Form1->CBSize->lineEdit();
    size->setText("100%");
    // The cursor goes to the end with nothing selected, so Backspace removes exactly one
    // character, turning 100% into 100, besides stepping back.
    size->end(false);
    press(Form1->CBSize, Qt::Key_Backspace);
    QCOMPARE(w->SlideIndex, 1);
    QCOMPARE(size->text(), QStringLiteral("100"));
    press(w, Qt::Key_Return);
    QCOMPARE(w->SlideIndex, 2);
    press(w, Qt::Key_Backspace);
    QCOMPARE(w->SlideIndex, 1);
}

// The width column is that of a 2000 wide picture after one press: a minus halves it to 1000, a
// plus or equals doubles it to 4000.
void TestKeyboard::zoomKeys_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("width");
    QTest::newRow("minus") << int(Qt::Key_Minus) << 0 << 1000;
    // What the minus key sends with Shift held on most layouts.
    QTest::newRow("Shift+minus") << int(Qt::Key_Underscore) << int(Qt::ShiftModifier) << 1000;
    // On the keypad Shift leaves the key a minus, so this row differs from the one above in the
    // key and not just in the modifiers.
    QTest::newRow("Shift+keypad minus")
        << int(Qt::Key_Minus) << int(Qt::ShiftModifier | Qt::KeypadModifier) << 1000;
    QTest::newRow("keypad minus") << int(Qt::Key_Minus) << int(Qt::KeypadModifier) << 1000;
    QTest::newRow("equals") << int(Qt::Key_Equal) << 0 << 4000;
    QTest::newRow("plus") << int(Qt::Key_Plus) << int(Qt::ShiftModifier) << 4000;
    QTest::newRow("keypad plus") << int(Qt::Key_Plus) << int(Qt::KeypadModifier) << 4000;
}

void TestKeyboard::zoomKeys() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    TFrmSlide* w = openBigPicture();
    // Fixes the starting point; the expected widths mean one step from 2000.
    QCOMPARE(w->Image1->width(), 2000);
    press(w, key, Qt::KeyboardModifiers(modifiers));
    QTEST(w->Image1->width(), "width");
}

void TestKeyboard::keyCodesOfLayouts_data() {
    // A press as an X server sends it: its key code (evdev + 8), the group
    // in the state, what it typed. The keymap is compiled from the layout
    // names; none for "": then only the fallback rule applies. For a press
    // as Qt's Wayland keyboard hands it over ("<layouts> wayland") the group
    // column holds the keysym Qt resolved, its native virtual key.
    QTest::addColumn<QString>("layouts");
    QTest::addColumn<quint32>("scanCode");
    QTest::addColumn<quint32>("group");
    QTest::addColumn<int>("typed");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("code");
    // The code column is what keyCode must return. Shift does not simply lead back to the
    // unshifted key: the plus and minus keys do go back, while an asterisk or a brace typed on a
    // US layout stays as typed.
    const int shift = int(Qt::ShiftModifier);
    QTest::newRow("German Shift+plus key")
        << "de" << 35u << 0u << int(Qt::Key_Asterisk) << shift << int(Qt::Key_Plus);
    QTest::newRow("German Shift+minus key")
        << "de" << 61u << 0u << int(Qt::Key_Underscore) << shift << int(Qt::Key_Minus);
    // Taken as typed, this would be an equals and zoom in. With the German keymap it has to count
    // as the 0 key.
    QTest::newRow("German Shift+0 types =")
        << "de" << 19u << 0u << int(Qt::Key_Equal) << shift << int(Qt::Key_0);
    // The plus becomes the equals key here, and zoomKeys expects the same width from both.
    QTest::newRow("US Shift+equals key")
        << "us" << 21u << 0u << int(Qt::Key_Plus) << shift << int(Qt::Key_Equal);
    QTest::newRow("US Shift+8 types *")
        << "us" << 17u << 0u << int(Qt::Key_Asterisk) << shift << int(Qt::Key_Asterisk);
    QTest::newRow("US Shift+minus key")
        << "us" << 20u << 0u << int(Qt::Key_Underscore) << shift << int(Qt::Key_Minus);
    QTest::newRow("Shift+Left") << "us" << 113u << 0u << int(Qt::Key_Left) << shift
                                << int(Qt::Key_Left);
    QTest::newRow("Shift+keypad minus")
        << "de" << 82u << 0u << int(Qt::Key_Minus) << int(Qt::ShiftModifier | Qt::KeypadModifier)
        << int(Qt::Key_Minus);
    // The same key in the first and the second layout of one keymap.
    QTest::newRow("US and German, US Shift+] key")
        << "us,de" << 35u << 0u << int(Qt::Key_BraceRight) << shift << int(Qt::Key_BraceRight);
    // Nothing but the group tells this press from the one above: 0 selects us, the first name in
    // the list, and 1 selects de, the second. What was typed follows from that.
    QTest::newRow("US and German, German Shift+plus key")
        << "us,de" << 35u << 1u << int(Qt::Key_Asterisk) << shift << int(Qt::Key_Plus);
    // On Wayland the layout comes from the keysym Qt resolved with the
    // compositor's active group (the native virtual key), not the state.
    QTest::newRow("Wayland, US and German, German Shift+plus key")
        << "us,de wayland" << 35u << 0x2au << int(Qt::Key_Asterisk) << shift << int(Qt::Key_Plus);
    QTest::newRow("Wayland, US and German, US Shift+] key")
        << "us,de wayland" << 35u << 0x7du << int(Qt::Key_BraceRight) << shift
        << int(Qt::Key_BraceRight);
    // The layouts have changed places and the result is the same as above, so the choice must not
    // depend on the position in the list.
    QTest::newRow("Wayland, German and US, US Shift+] key")
        << "de,us wayland" << 35u << 0x7du << int(Qt::Key_BraceRight) << shift
        << int(Qt::Key_BraceRight);
    // Key code 61 is the minus key on a German keyboard but the slash key on a US one, so picking
    // the wrong layout would show here.
    QTest::newRow("Wayland, US and German, German Shift+minus key")
        << "us,de wayland" << 61u << 0x5fu << int(Qt::Key_Underscore) << shift
        << int(Qt::Key_Minus);
    QTest::newRow("no keymap, Shift+minus key")
        << "" << 20u << 0u << int(Qt::Key_Underscore) << shift << int(Qt::Key_Minus);
    QTest::newRow("no keymap, Shift+8")
        << "" << 17u << 0u << int(Qt::Key_Asterisk) << shift << int(Qt::Key_Asterisk);
    // The counterpart of the German row: without a keymap nothing tells which key typed the
    // equals, so it stays one.
    QTest::newRow("no keymap, Shift+0 typing =")
        << "" << 19u << 0u << int(Qt::Key_Equal) << shift << int(Qt::Key_Equal);
    // The minus key stands in for an underscore just when Shift is held; without it the typed code
    // is kept.
    QTest::newRow("underscore without Shift")
        << "us" << 20u << 0u << int(Qt::Key_Underscore) << 0 << int(Qt::Key_Underscore);
}

void TestKeyboard::keyCodesOfLayouts() {
    QFETCH(QString, layouts);
    QFETCH(quint32, scanCode);
    QFETCH(quint32, group);
    QFETCH(int, typed);
    QFETCH(int, modifiers);
    // "<layouts> wayland": the group column is the keysym Qt resolved.
    const bool wayland = layouts.endsWith(QLatin1String(" wayland"));
    // Eight characters are the length of the suffix with its leading space; what remains are the
    // plain layout names.
    if (wayland)
        layouts.chop(8);
    // Stays null when there are no layout names, and keyCode is then called with a null keymap.
    std::unique_ptr<FixedKeymap> keymap;
    if (!layouts.isEmpty()) {
        keymap = FixedKeymap::fromNames(layouts.toUtf8().constData(),
                                        wayland ? FixedKeymap::PressLayout::ResolvedKeysym
                                                : FixedKeymap::PressLayout::CoreState);
        QVERIFY2(keymap, "layout data missing (xkb-data)");
    }
    const Qt::KeyboardModifiers mods(modifiers);
    constexpr quint32 shiftMask = 1;
    // An X state carries the group from bit 13 upwards and Shift in bit 0. Shift with group 1
    // gives 1 + 8192 = 8193. For Wayland the group is left out, since that column then holds a
    // keysym.
    const quint32 state = (mods & Qt::ShiftModifier ? shiftMask : 0) | (wayland ? 0 : group << 13);
    // The last three arguments are the native scan code, virtual key and modifiers. The event is
    // not sent to a widget, it just carries these values into keyCode.
    const QKeyEvent press(QEvent::KeyPress, typed, mods, scanCode, wayland ? group : 0, state);
    QTEST(keyCode(&press, keymap.get()), "code");
}

void TestKeyboard::f1SetsHundredPercentEvenWithoutWindow() {
    Form1->CBSize->setEditText("50%");
    // No picture is open yet, so the MDI area takes the key.
    press(Form1->MdiArea, Qt::Key_F1);
    QCOMPARE(Form1->CBSize->currentText(), QStringLiteral("100%"));
    TFrmSlide* w = openBigPicture();
    Form1->CBSize->setEditText("25%");
    // Applies the typed size: 25% of 2000 is 500, which gives F1 a visible change to make.
    Form1->CBSizeChange();
    QCOMPARE(w->Image1->width(), 500);
    press(w, Qt::Key_F1);
    QCOMPARE(Form1->CBSize->currentText(), QStringLiteral("100%"));
    QCOMPARE(w->Image1->width(), 2000);
}

void TestKeyboard::f3InFitAllReappliesSizeBox() {
    TFrmSlide* w = openBigPicture();
    Form1->FitAll2Screen1->trigger();
    QVERIFY(Form1->FitAllMode());
    QVERIFY(w->Image1->width() < 2000);
    Form1->CBSize->setEditText("50%");
    for (int key : {Qt::Key_F3, Qt::Key_F7, Qt::Key_F12}) {
        // The mode is switched back on and the picture given a wrong size before each key, so each
        // of the three keys has to end the mode and restore the size by itself.
        Form1->FitAllMode() = true;
        w->Image1->setDisplaySize(10, 10);
        press(w, key);
        QVERIFY(!Form1->FitAllMode());
        // 50% of 2000 x 1500.
        QCOMPARE(w->Image1->size(), QSize(1000, 750));
    }
    // The menu item keeps its check mark although the mode is off; the two are separate states.
    QVERIFY(Form1->FitAll2Screen1->isChecked());
}

void TestKeyboard::keysWithoutWindowDoNothing() {
    QSignalSpy rename(Form1->Rename1, &QAction::triggered);
    // A size other than 100%, so that a zoom key or a reset acting without a window would show in
    // the text.
    Form1->CBSize->setEditText("50%");
    for (int key : {Qt::Key_Left, Qt::Key_PageDown, Qt::Key_Minus, Qt::Key_Plus, Qt::Key_Return,
                    Qt::Key_Backspace, Qt::Key_F3})
        press(Form1->MdiArea, key);
    QVERIFY(Form1->slideWindows().isEmpty());
    QCOMPARE(Form1->CBSize->currentText(), QStringLiteral("50%"));
}

void TestKeyboard::categoryKeysFireOnceEverywhere_data() {
    QTest::addColumn<QString>("where");
    QTest::newRow("picture window") << "window";
    QTest::newRow("size box") << "size";
    QTest::newRow("delay box") << "delay";
}

void TestKeyboard::categoryKeysFireOnceEverywhere() {
    QFETCH(QString, where);
    TFrmSlide* w = openBigPicture();
    // The three widgets have different pointer types, and the conditional operator needs a common
    // one.
    QWidget* target = where == "window" ? static_cast<QWidget*>(w)
                      : where == "size" ? static_cast<QWidget*>(Form1->CBSize)
                                        : static_cast<QWidget*>(Form1->CBtime);
    QList<QSignalSpy*> spies;
    for (QAction* a : Form1->ShortcutItems)
        spies << new QSignalSpy(a, &QAction::triggered);
    // Each key opens the move dialog; cancelled, it changes nothing.
    ModalCanceller canceller;
    for (int i = 0; i < 26; ++i) {
        // Ctrl+A, C, V and X are also editing keys of a text field, so the size box row shows that
        // the shortcut items get them even there.
        press(target, Qt::Key_A + i, Qt::ControlModifier);
        // After key i the items 0 to i have fired once and the later ones not at all. For i = 2
        // that means A, B and C at 1 and D to Z at 0, which catches both a double trigger and a
        // swapped letter.
        for (int j = 0; j < 26; ++j)
            QCOMPARE(spies[j]->size(), j <= i ? 1 : 0);
    }
    qDeleteAll(spies);
    QCOMPARE(canceller.cancelled(), 26);
    QCOMPARE(Form1->slideWindows().size(), 1);
}

void TestKeyboard::menuKeysDoNotReachTheMap() {
    TFrmSlide* w = openBigPicture();
    QSignalSpy fit(Form1->Fittoscreen1, &QAction::triggered);
    QSignalSpy fullScreen(Form1->FullScreen1, &QAction::triggered);
    QSignalSpy del(Form1->Delete1, &QAction::triggered);
    Form1->CBSize->setEditText("25%");
    // F4 fits the window instead of applying the size box.
    press(Form1->CBSize, Qt::Key_F4);
    QCOMPARE(fit.size(), 1);
    // 25% of 2000 would be 500, the width if the key had applied the size box.
    QVERIFY(w->Image1->width() != 500);
    press(w, Qt::Key_F5);
    QCOMPARE(fullScreen.size(), 1);
    // setChecked does not emit triggered, so the spy's count is not disturbed. The full screen
    // flag is separate and is reset by hand.
    Form1->FullScreen1->setChecked(false);
    Form1->FullScreenOn() = false;
    // Must be in place before Delete is pressed, because the question would otherwise wait for an
    // answer. No keeps the picture.
    MessageBoxWatcher answerNo(QMessageBox::No);
    press(Form1->CBSize, Qt::Key_Delete);
    QCOMPARE(del.size(), 1);
    QCOMPARE(answerNo.seen().size(), 1);
}

void TestKeyboard::ctrlWDoesNotCloseTheWindow() {
    TFrmSlide* w = openBigPicture();
    // Index 22 is W, counting from A as 0.
    QSignalSpy w22(Form1->ShortcutItems[22], &QAction::triggered);
    ModalCanceller canceller;
    press(w, Qt::Key_W, Qt::ControlModifier);
    // A second usual key for closing a document window. It must neither close this one nor trigger
    // the W item, whose count stays at 1.
    press(w, Qt::Key_F4, Qt::ControlModifier);
    QCOMPARE(w22.size(), 1);
    QCOMPARE(Form1->slideWindows().size(), 1);
}

// The class has Q_OBJECT and is declared in a source file, so the generated .moc must be included
// after it.
KORVANE_TEST_MAIN(TestKeyboard)
#include "test_keyboard.moc"
