// The zoom keys on a real X server (its default US keymap), and as a Wayland
// client with the compositor's keymap: a key is known by where it sits, not
// by what it types with Shift held.
#include "platform/keymap.h"
#include "shell/OpenDialog.h"
#include "shell/UImgView.h"
#include "shell/app.h"
#include "slides/PictureView.h"
#include "slides/UMDISlide.h"
#include "support/testsupport.h"

#include <QKeyEvent>
#include <QProcess>

#include <xkbcommon/xkbcommon.h>

class TestKeyboardDesktop : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void zoomKeysWithShift_data();
    void zoomKeysWithShift();
    void newKeymapIsRead();

private:
    TFrmSlide* openBigPicture(const QTemporaryDir& dir);
    void pressWithShift(quint32 scanCode, int key, const QString& text);
};

void TestKeyboardDesktop::initTestCase() {
    QVERIFY2(QGuiApplication::platformName() == "xcb" ||
                 QGuiApplication::platformName() == "wayland",
             "run under xvfb-run or scripts/with-weston --keyboard");
}

void TestKeyboardDesktop::zoomKeysWithShift_data() {
    // X key codes, what the press typed with Shift held, and the picture's
    // width after it (2000 at first). The 0 key types '=' with Shift on
    // German keyboards; the keymap tells it is no zoom key.
    QTest::addColumn<quint32>("scanCode");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    QTest::newRow("Shift+equals key types +") << 21u << int(Qt::Key_Plus) << "+" << 4000;
    QTest::newRow("Shift+minus key types _") << 20u << int(Qt::Key_Underscore) << "_" << 1000;
    QTest::newRow("Shift+0 typing =") << 19u << int(Qt::Key_Equal) << "=" << 2000;
    QTest::newRow("Shift+8 types *") << 17u << int(Qt::Key_Asterisk) << "*" << 2000;
}

TFrmSlide* TestKeyboardDesktop::openBigPicture(const QTemporaryDir& dir) {
    const QString picture = dir.filePath("big.png");
    if (!writePicture(picture, 2000, 1500, Qt::green))
        return nullptr;
    createMainWindows();
    Form1->resize(800, 600);
    Form1->show();
    Form1->activateWindow();
    if (!QTest::qWaitForWindowActive(Form1))
        return nullptr;
    Form1->OpenDialog1->prepareAnswer({picture});
    Form1->Open1Click();
    TFrmSlide* w = Form1->activeSlide();
    if (w)
        w->setFocus();
    // A compositor gives the keyboard focus when it decides to.
    if (!QTest::qWaitFor([] { return QApplication::focusWidget() != nullptr; }, 10000))
        return nullptr;
    return w;
}

void TestKeyboardDesktop::pressWithShift(quint32 scanCode, int key, const QString& text) {
    // As the X server sends it: key code, key symbol, Shift in the state.
    constexpr quint32 shiftMask = 1;
    QKeyEvent press(QEvent::KeyPress, key, Qt::ShiftModifier, scanCode, text.at(0).unicode(),
                    shiftMask, text);
    QApplication::sendEvent(QApplication::focusWidget(), &press);
}

void TestKeyboardDesktop::zoomKeysWithShift() {
    QFETCH(quint32, scanCode);
    QFETCH(int, key);
    QFETCH(QString, text);
    QTemporaryDir dir;
    TFrmSlide* w = openBigPicture(dir);
    QVERIFY(w);
    QCOMPARE(w->Image1->width(), 2000);
    pressWithShift(scanCode, key, text);
    QTEST(w->Image1->width(), "width");
    destroyMainWindows();
}

// The user switches the server to a German keyboard while the program runs:
// the key right of P, ']' before, is now the plus key.
void TestKeyboardDesktop::newKeymapIsRead() {
    if (QGuiApplication::platformName() != "xcb")
        QSKIP("the layout is switched through the X server");
    QTemporaryDir dir;
    TFrmSlide* w = openBigPicture(dir);
    QVERIFY(w);
    pressWithShift(35, Qt::Key_BraceRight, "}");
    QCOMPARE(w->Image1->width(), 2000);

    // A keymap source of its own sees the server's notice in the same pass
    // of the event loop as the program's.
    std::unique_ptr<KeymapSource> watcher = platformKeymap();
    QVERIFY(watcher && watcher->keymap());
    const auto firstLayout = [&] {
        return QByteArray(xkb_keymap_layout_get_name(watcher->keymap(), 0));
    };
    QCOMPARE(firstLayout(), "English (US)");
    QCOMPARE(QProcess::execute("setxkbmap", {"de"}), 0);
    QTRY_COMPARE(firstLayout(), "German");

    pressWithShift(35, Qt::Key_Asterisk, "*");
    QCOMPARE(w->Image1->width(), 4000);
    destroyMainWindows();
    QCOMPARE(QProcess::execute("setxkbmap", {"us"}), 0);
}

KORVANE_TEST_MAIN(TestKeyboardDesktop)
#include "test_keyboard_desktop.moc"
