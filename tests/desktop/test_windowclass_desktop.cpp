// On a real X server every top-level window the program shows carries the
// menu entry's ID as both parts of its WM_CLASS, read back from the server:
// the frame, the full-screen preview, the rename dialog and a message box.
#include "files/URename.h"
#include "preview/UPreview.h"
#include "shell/OpenDialog.h"
#include "shell/UImgView.h"
#include "shell/app.h"
#include "support/testsupport.h"

#include <QAction>
#include <QMessageBox>
#include <QSettings>
#include <QStandardPaths>

#include <xcb/xcb.h>

class TestWindowClassDesktop : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void everyTopLevelCarriesTheDesktopId();
    void settingsStayUnderTheApplicationName();

private:
    static QByteArray windowClass(QWidget* window);
};

void TestWindowClassDesktop::initTestCase() {
    QVERIFY2(QGuiApplication::platformName() == "xcb", "run under xvfb-run");
    nameProgram();
}

// Instance and class as the server holds them, "instance\0class\0".
QByteArray TestWindowClassDesktop::windowClass(QWidget* window) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11->connection();
    const xcb_get_property_cookie_t cookie = xcb_get_property(
        c, 0, xcb_window_t(window->winId()), XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(c, cookie, nullptr);
    if (!reply)
        return {};
    const QByteArray value(static_cast<const char*>(xcb_get_property_value(reply)),
                           xcb_get_property_value_length(reply));
    free(reply);
    return value;
}

void TestWindowClassDesktop::everyTopLevelCarriesTheDesktopId() {
    const QByteArray id = QGuiApplication::desktopFileName().toLocal8Bit();
    QCOMPARE(id, QByteArray("com.quorvell.Korvane"));
    const QByteArray expected = id + '\0' + id + '\0';
    QTemporaryDir dir;
    const QString picture = dir.filePath("red.png");
    QVERIFY(writePicture(picture, 60, 40, Qt::red));
    createMainWindows();
    Form1->showMaximized();
    QVERIFY(QTest::qWaitForWindowExposed(Form1));
    QCOMPARE(windowClass(Form1), expected);

    Form1->OpenDialog1->prepareAnswer({picture});
    Form1->Open1Click();
    Form1->FullScreen1->trigger();
    QVERIFY(QTest::qWaitForWindowExposed(FormPreview));
    QCOMPARE(windowClass(FormPreview), expected);
    FormPreview->close();

    RenameDlg->show();
    QVERIFY(QTest::qWaitForWindowExposed(RenameDlg));
    QCOMPARE(windowClass(RenameDlg), expected);
    RenameDlg->hide();

    {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Error"), QStringLiteral("text"),
                        QMessageBox::Ok, Form1);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QCOMPARE(windowClass(&box), expected);
    }
    destroyMainWindows();
}

// The class is written over Qt's own; the application name, which names the
// settings and data folders, is not changed for it.
void TestWindowClassDesktop::settingsStayUnderTheApplicationName() {
    QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("Korvane"));
    QCOMPARE(QCoreApplication::organizationName(), QStringLiteral("Quorvell"));
    QVERIFY(QSettings().fileName().endsWith(QStringLiteral("/Quorvell/Korvane.conf")));
    QVERIFY(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                .endsWith(QStringLiteral("/Quorvell/Korvane")));
}

KORVANE_TEST_MAIN(TestWindowClassDesktop)
#include "test_windowclass_desktop.moc"
