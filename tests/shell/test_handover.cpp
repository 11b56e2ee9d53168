#include "shell/UImgView.h"
#include "shell/app.h"
#include "shell/handover.h"
#include "slides/UMDISlide.h"
#include "support/servedlaunch.h"
#include "support/testsupport.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>

// The real program started a second time, on the test's own session bus
// (scripts/with-session-bus), with this process's frame as the running one.
class TestHandOver : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void secondLaunchOpensInTheRunningFrame_data();
    void secondLaunchOpensInTheRunningFrame();
    void handedFifoListFileGetsTheListFileError();
    void launchWithoutFilesRaisesTheFrame();
    void launchLeavesNoTokenBehind_data();
    void launchLeavesNoTokenBehind();
    void newInstanceStartsAFrameOfItsOwn();
    void nameHeldWithoutAFrameStillLaunches_data();
    void nameHeldWithoutAFrameStillLaunches();

private:
    QString file(const QString& relative) const { return m_dir.filePath(relative); }
    // Runs the program until it ends; its exit code, or -1 when it never ends.
    // `desktop`: what the desktop put into the launch's environment.
    int launch(const QStringList& args, const QString& workingDir, QByteArray* out = nullptr,
               const QMap<QString, QString>& desktop = {});
    void serveFrame();
    QTemporaryDir m_dir;
};

void TestHandOver::initTestCase() {
    QVERIFY(qEnvironmentVariableIsSet("KORVANE_PRIVATE_SESSION"));
    QVERIFY(QDBusConnection::sessionBus().isConnected());
    QVERIFY(sessionBusAvailable());
    QVERIFY(m_dir.isValid());
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("caller/pics")));
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("folder")));
    QVERIFY(writePicture(file("a.png"), 30, 20, Qt::red));
    QVERIFY(writePicture(file("b.bmp"), 8, 9, Qt::blue));
    QVERIFY(writePicture(file("folder/y.png"), 5, 5, Qt::green));
    QVERIFY(writePicture(file("folder/x.png"), 6, 6, Qt::green));
    QVERIFY(writePicture(file("caller/pics/p.png"), 7, 7, Qt::yellow));
    QVERIFY(writePicture(file("caller/dash.png"), 9, 4, Qt::black));
    QVERIFY(QFile::rename(file("caller/dash.png"), file("caller/-platform")));
    QVERIFY(writePicture(file("caller/Fr\u00fchling 50% #1?.png"), 3, 3, Qt::white));
}

void TestHandOver::init() {
    createMainWindows();
    Form1->show();
    // A frame still painting its first picture under a sanitizer may not
    // answer within the launcher's limit, which then rightly starts its own.
    QVERIFY(QTest::qWaitForWindowExposed(Form1));
}

void TestHandOver::cleanup() {
    destroyMainWindows();
    QTRY_VERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(
        QStringLiteral("com.quorvell.Korvane")));
}

void TestHandOver::serveFrame() {
    auto* service = new FrameBusService(Form1);
    QVERIFY(service->serve());
}

int TestHandOver::launch(const QStringList& args, const QString& workingDir, QByteArray* out,
                         const QMap<QString, QString>& desktop) {
    return servedLaunch(QStringLiteral(KORVANE_BINARY), args, desktop, workingDir, out);
}

void TestHandOver::secondLaunchOpensInTheRunningFrame_data() {
    QTest::addColumn<QString>("workingDir");
    QTest::addColumn<QStringList>("args");
    // The first entry of each window the frame shall open, in order.
    QTest::addColumn<QStringList>("firsts");
    const QString dir = m_dir.path();
    QTest::newRow("two files and a folder")
        << QDir::rootPath() << QStringList{dir + "/a.png", dir + "/b.bmp", dir + "/folder"}
        << QStringList{dir + "/a.png", dir + "/b.bmp", dir + "/folder/x.png"};
    QTest::newRow("relative to the caller's working directory")
        << dir + "/caller" << QStringList{"../a.png", "pics", "./pics/../../b.bmp"}
        << QStringList{dir + "/a.png", dir + "/caller/pics/p.png", dir + "/b.bmp"};
    QTest::newRow("a name like an option after --")
        << dir + "/caller" << QStringList{"--", "-platform"}
        << QStringList{dir + "/caller/-platform"};
    // Every byte that has a meaning in a URI, and letters beyond ASCII.
    QTest::newRow("a name to be escaped")
        << dir + "/caller" << QStringList{"Fr\u00fchling 50% #1?.png"}
        << QStringList{dir + "/caller/Fr\u00fchling 50% #1?.png"};
    // Options make the launch read its command line in full first.
    QTest::newRow("after one of Qt's options")
        << dir << QStringList{"-style", "Fusion", "a.png"} << QStringList{dir + "/a.png"};
}

void TestHandOver::secondLaunchOpensInTheRunningFrame() {
    QFETCH(QString, workingDir);
    QFETCH(QStringList, args);
    QFETCH(QStringList, firsts);
    serveFrame();
    QByteArray out;
    QCOMPARE(launch(args, workingDir, &out), 0);
    // It painted nothing of its own.
    QVERIFY2(!out.contains("first_paint_ms"), out.constData());
    QTRY_COMPARE(Form1->slideWindows().size(), firsts.size());
    const QList<TFrmSlide*> windows = Form1->slideWindows();
    for (qsizetype i = 0; i < firsts.size(); ++i) {
        QVERIFY(!windows[i]->SlideList.isEmpty());
        QCOMPARE(windows[i]->SlideList.first(), firsts[i]);
    }
    // The folder's pictures sorted, as "Sort List" is checked at start.
    if (firsts.contains(m_dir.path() + "/folder/x.png"))
        QCOMPARE(windows[2]->SlideList, QStringList({file("folder/x.png"), file("folder/y.png")}));
}

void TestHandOver::handedFifoListFileGetsTheListFileError() {
    const QString fifo = file("pipe.plt");
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    serveFrame();
    MessageBoxWatcher boxes;
    QCOMPARE(launch({file("a.png"), fifo, file("b.bmp")}, m_dir.path()), 0);
    // As from the command line: the FIFO is refused at once with the list
    // file's error, and the command stops there.
    QTRY_COMPARE(boxes.seen().size(), 1);
    QCOMPARE(boxes.seen()[0].title, QStringLiteral("Error"));
    QVERIFY(boxes.seen()[0].text.contains(fifo));
    QTRY_COMPARE(Form1->slideWindows().size(), 2);
    QCOMPARE(Form1->slideWindows()[0]->SlideList, QStringList{file("a.png")});
    QVERIFY(Form1->slideWindows()[1]->SlideList.isEmpty());
    QFile::remove(fifo);
}

void TestHandOver::launchWithoutFilesRaisesTheFrame() {
    serveFrame();
    Form1->showMinimized();
    QByteArray out;
    // A frame of its own would wait for a picture to paint and never end.
    QCOMPARE(launch({}, m_dir.path(), &out), 0);
    QTRY_VERIFY(!(Form1->windowState() & Qt::WindowMinimized));
    QCOMPARE(Form1->slideWindows().size(), 0);
}

void TestHandOver::launchLeavesNoTokenBehind_data() {
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("startupId");
    const QStringList two{file("a.png"), file("b.bmp")};
    QTest::newRow("activation token") << two << "token-4711" << QString();
    QTest::newRow("startup id") << two << QString() << "launch-1_TIME12345";
    QTest::newRow("both, to come forward only") << QStringList() << "token-4712"
                                                << "launch-2_TIME12346";
}

// The frame comes forward with what the launch brought; a program the
// frame starts afterwards must not inherit it.
void TestHandOver::launchLeavesNoTokenBehind() {
    QFETCH(QStringList, files);
    QFETCH(QString, token);
    QFETCH(QString, startupId);
    QVERIFY(!qEnvironmentVariableIsSet("XDG_ACTIVATION_TOKEN"));
    QVERIFY(!qEnvironmentVariableIsSet("DESKTOP_STARTUP_ID"));
    serveFrame();
    QMap<QString, QString> desktop;
    if (!token.isEmpty())
        desktop.insert(QStringLiteral("XDG_ACTIVATION_TOKEN"), token);
    if (!startupId.isEmpty())
        desktop.insert(QStringLiteral("DESKTOP_STARTUP_ID"), startupId);
    QByteArray out;
    QCOMPARE(launch(files, m_dir.path(), &out, desktop), 0);
    QVERIFY2(!out.contains("first_paint_ms"), out.constData());
    QTRY_COMPARE(Form1->slideWindows().size(), files.size());

    QProcess child;
    child.start(QStringLiteral("env"), {});
    QVERIFY(child.waitForFinished(30000));
    const QByteArray inherited = child.readAllStandardOutput();
    QVERIFY(inherited.contains("HOME="));
    QVERIFY(!inherited.contains("XDG_ACTIVATION_TOKEN="));
    QVERIFY(!inherited.contains("DESKTOP_STARTUP_ID="));
    for (const QString& value : {token, startupId})
        if (!value.isEmpty())
            QVERIFY2(!inherited.contains(value.toUtf8()), inherited.constData());
}

void TestHandOver::newInstanceStartsAFrameOfItsOwn() {
    serveFrame();
    QByteArray out;
    QCOMPARE(launch({QStringLiteral("--new-instance"), file("a.png")}, m_dir.path(), &out), 0);
    QVERIFY2(out.contains("first_paint_ms"), out.constData());
    QCOMPARE(Form1->slideWindows().size(), 0);
}

void TestHandOver::nameHeldWithoutAFrameStillLaunches_data() {
    QTest::addColumn<QString>("mode");
    QTest::newRow("hung: never answers") << QStringLiteral("silent");
    QTest::newRow("stale: answers with an error") << QStringLiteral("refusing");
}

void TestHandOver::nameHeldWithoutAFrameStillLaunches() {
    QFETCH(QString, mode);
    QProcess holder;
    holder.start(QStringLiteral(BUS_NAME_HOLDER), {mode});
    QVERIFY(holder.waitForReadyRead(30000));
    QCOMPARE(holder.readAllStandardOutput().trimmed(), QByteArray("ready"));
    QByteArray out;
    QCOMPARE(launch({file("a.png")}, m_dir.path(), &out), 0);
    QVERIFY2(out.contains("first_paint_ms"), out.constData());
    // Asked once: the frame it started did not ask again.
    if (mode == QLatin1String("refusing"))
        QCOMPARE(holder.readAllStandardOutput().count("refused"), 1);
    holder.kill();
    holder.waitForFinished();
}

QTEST_MAIN(TestHandOver)
#include "test_handover.moc"
