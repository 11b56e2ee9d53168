// The preview on a real window system: a screenshot of the whole screen must
// show the picture centred and nothing but the desktop colour around it. On
// X11 the server's screen is read back; a Wayland client may not read the
// screen, so there the preview's own window is grabbed once the compositor
// has made it full screen on the frame's output.
#include "preview/UPreview.h"
#include "shell/OpenDialog.h"
#include "shell/UImgView.h"
#include "shell/app.h"
#include "support/testsupport.h"

#include <QAction>
#include <QProcess>
#include <QScreen>

class TestPreviewDesktop : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void coversTheScreenWithThePictureCentred();
};

void TestPreviewDesktop::coversTheScreenWithThePictureCentred() {
    const bool wayland = QGuiApplication::platformName() == "wayland";
    QVERIFY2(wayland || QGuiApplication::platformName() == "xcb",
             "run under xvfb-run or scripts/with-weston");
    QTemporaryDir dir;
    const QString picture = dir.filePath("red.png");
    QVERIFY(writePicture(picture, 201, 101, Qt::red));
    createMainWindows();
    Form1->showMaximized();
    QVERIFY(QTest::qWaitForWindowExposed(Form1));
    Form1->OpenDialog1->prepareAnswer({picture});
    Form1->Open1Click();
    Form1->FullScreen1->trigger();
    QVERIFY(QTest::qWaitForWindowActive(FormPreview));
    QCOMPARE(FormPreview->screen(), Form1->screen());
    const QRect screen = FormPreview->screen()->geometry();
    QVERIFY(QTest::qWaitForWindowExposed(FormPreview));
    QImage shot;
    if (wayland) {
        // The compositor tells the window its size; where it is stays its own.
        QTRY_COMPARE(FormPreview->size(), screen.size());
        QVERIFY(FormPreview->windowState() & Qt::WindowFullScreen);
        shot = FormPreview->grab().toImage().convertToFormat(QImage::Format_RGB32);
    } else {
        QTRY_COMPARE(FormPreview->geometry(), screen);
        QTest::qWait(500); // let the server show the last paint
        const QString shotPath = dir.filePath("shot.png");
        QProcess import;
        import.start("import", {"-window", "root", shotPath});
        QVERIFY(import.waitForFinished(30000));
        QCOMPARE(import.exitCode(), 0);
        shot = QImage(shotPath).convertToFormat(QImage::Format_RGB32);
    }
    QCOMPARE(shot.size(), screen.size());

    const QRect expected((screen.width() - 201) / 2, (screen.height() - 101) / 2, 201, 101);
    const QRgb desktop = FormPreview->palette().color(QPalette::Window).rgb();
    qint64 wrong = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QRgb want = expected.contains(x, y) ? qRgb(255, 0, 0) : desktop;
            wrong += (shot.pixel(x, y) & 0xffffff) != (want & 0xffffff);
        }
    QCOMPARE(wrong, qint64(0));
    destroyMainWindows();
}

KORVANE_TEST_MAIN(TestPreviewDesktop)
#include "test_preview_desktop.moc"
