// The wallpaper export against real settings stores: gsettings with dconf and
// xfconf, each on the private session bus scripts/with-session-bus starts.
// Tools that cannot run here (Plasma) are stand-ins on PATH that record
// their argument list.
#include "wallpaperfixture.h"

#include "platform/decoder.h"
#include "preview/PreviewImage.h"
#include "preview/UPreview.h"
#include "preview/wallpaperexport.h"
#include "shell/UImgView.h"
#include "shell/app.h"
#include "slides/UMDISlide.h"

#include <QAction>
#include <QComboBox>
#include <QProcess>
#include <cstring>
#include <sys/resource.h>

class TestWallpaper : public QObject, private WallpaperFixture {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { setUpCase(); }
    void init() { setUp(); }
    void cleanup() { tearDown(); }
    void naturalSizeAtAnyZoom_data();
    void naturalSizeAtAnyZoom();
    void secondExportReplaces();
    void failedWriteKeepsOldFile_data();
    void failedWriteKeepsOldFile();
    void layoutsMapToGnomeOptions_data();
    void layoutsMapToGnomeOptions();
    void xfceEveryMonitorAndWorkspace();
    void withoutSessionBusIsAnError();
    void previewShowsTheDesktopColour();
    void toolsAndDesktops_data();
    void toolsAndDesktops();
};

void TestWallpaper::naturalSizeAtAnyZoom_data() {
    QTest::addColumn<QString>("sizeBox");
    QTest::newRow("25%") << "25%";
    QTest::newRow("100%") << "100%";
    QTest::newRow("400%") << "400%";
}

void TestWallpaper::naturalSizeAtAnyZoom() {
    QFETCH(QString, sizeBox);
    TFrmSlide* w = preview({QSize(120, 80)});
    QVERIFY(w);
    Form1->CBSize->setEditText(sizeBox);
    Form1->CBSizeChange();
    QCOMPARE(Form1->CBSize->currentText(), sizeBox);
    QCOMPARE(exportNow(), QString());

    const QString file = wallpaper::wallpaperFile();
    QVERIFY2(file.startsWith(m_dir->path() + "/data it's/Quorvell/Korvane/"), qPrintable(file));
    QVERIFY(file.endsWith("/@WS!BACK.BMP"));
    QFile bytes(file);
    QVERIFY(bytes.open(QIODevice::ReadOnly));
    QCOMPARE(bytes.read(2), QByteArray("BM"));
    QCOMPARE(NViewLibLoad(file).convertToFormat(QImage::Format_RGB32),
             w->picture().convertToFormat(QImage::Format_RGB32));

    // The desktop points at it, centred, in both its light and dark styles.
    QCOMPARE(fileOfUri(gsettingsGet("picture-uri")), file);
    QCOMPARE(fileOfUri(gsettingsGet("picture-uri-dark")), file);
    QCOMPARE(gsettingsGet("picture-options"), QStringLiteral("'centered'"));
}

void TestWallpaper::secondExportReplaces() {
    TFrmSlide* w = preview({QSize(60, 40), QSize(90, 30)});
    QVERIFY(w);
    QCOMPARE(exportNow(), QString());
    const QString file = wallpaper::wallpaperFile();
    w->SBNextClick();
    QCOMPARE(FormPreview->ImgPreview->picture().size(), QSize(90, 30));

    // The desktop loads a picture again only when the setting's value
    // changes: it has to name another file before it names this one again.
    QProcess monitor;
    monitor.start("gsettings", {"monitor", "org.gnome.desktop.background"});
    QString said;
    const auto heard = [&](const QString& line) {
        said += QString::fromLocal8Bit(monitor.readAllStandardOutput());
        return said.contains(line);
    };
    // The monitor says nothing once it listens, and a change made before
    // then is never heard: change a key until it hears one.
    bool listening = false;
    for (int i = 1; i <= 30 && !listening; ++i) {
        const QString colour = QStringLiteral("'#0102%1'").arg(i, 2, 16, QLatin1Char('0'));
        run("gsettings", {"set", "org.gnome.desktop.background", "primary-color", colour});
        listening = QTest::qWaitFor([&] { return heard("primary-color: " + colour); }, 1000);
    }
    QVERIFY(listening);
    said.clear();
    QCOMPARE(exportNow(), QString());
    QStringList named;
    const auto namedAgain = [&] {
        heard({});
        named.clear();
        for (const QString& line : said.split(u'\n'))
            if (line.startsWith("picture-uri: "))
                named << fileOfUri(line.mid(int(strlen("picture-uri: "))));
        return named.size() >= 2 && named.last() == file;
    };
    QVERIFY2(QTest::qWaitFor(namedAgain, 10000), qPrintable(said));
    QVERIFY2(named.first() != file, qPrintable(said));
    QCOMPARE(QFileInfo(named.first()).path(), QFileInfo(file).path());
    monitor.kill();
    monitor.waitForFinished();
    run("gsettings", {"reset", "org.gnome.desktop.background", "primary-color"});

    QCOMPARE(NViewLibLoad(file).convertToFormat(QImage::Format_RGB32), testPicture(90, 30, 2));
    // Nothing left beside it from the atomic write.
    QCOMPARE(filesBesideJournal(QFileInfo(file).path()),
             QStringList({"@WS!BACK.BMP"}));
    QCOMPARE(fileOfUri(gsettingsGet("picture-uri")), file);
}

void TestWallpaper::failedWriteKeepsOldFile_data() {
    QTest::addColumn<QString>("failure");
    QTest::newRow("disk full") << "limit";
    QTest::newRow("folder cannot be made") << "blocked";
}

void TestWallpaper::failedWriteKeepsOldFile() {
    QFETCH(QString, failure);
    TFrmSlide* w = preview({QSize(60, 40), QSize(300, 200)});
    QVERIFY(w);
    QCOMPARE(exportNow(), QString());
    const QString file = wallpaper::wallpaperFile();
    QFile old(file);
    QVERIFY(old.open(QIODevice::ReadOnly));
    const QByteArray oldBytes = old.readAll();
    old.close();
    run("gsettings", {"set", "org.gnome.desktop.background", "picture-uri", "'file:///marker'"});

    w->SBNextClick();
    QString error;
    if (failure == "limit") {
        // The limit holds for every file the process writes, the shared
        // memory Wayland windows are drawn in too: Qt's Wayland plugin then
        // crashes painting the error box. Disk full is covered on the other
        // platforms, and writing the file does not depend on the platform.
        if (QGuiApplication::platformName() == QLatin1String("wayland"))
            QSKIP("a file size limit also starves Wayland's shared-memory buffers");
        rlimit saved{};
        getrlimit(RLIMIT_FSIZE, &saved);
        rlimit small = saved;
        small.rlim_cur = 4096; // less than the new picture's 180 000 bytes
        setrlimit(RLIMIT_FSIZE, &small);
        error = exportNow();
        setrlimit(RLIMIT_FSIZE, &saved);
    } else {
        const QString blocker = m_dir->filePath("blocker");
        QVERIFY(writePicture(blocker, 1, 1, Qt::red, "PNG"));
        ScopedEnv data("XDG_DATA_HOME", (blocker + "/data").toLocal8Bit());
        error = exportNow();
        QVERIFY2(error.contains(blocker), qPrintable(error));
    }
    QVERIFY2(error.startsWith("Error: "), qPrintable(error));
    QVERIFY2(error.contains("could not be"), qPrintable(error));
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), oldBytes);
    // The desktop was not asked.
    QCOMPARE(gsettingsGet("picture-uri"), QStringLiteral("'file:///marker'"));
}

void TestWallpaper::layoutsMapToGnomeOptions_data() {
    QTest::addColumn<QString>("layout");
    QTest::addColumn<bool>("setAsScreen");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("option");
    QTest::newRow("centred") << "Centred1" << true << QSize(40, 20) << "'centered'";
    QTest::newRow("stretched") << "Stretched1" << true << QSize(40, 20) << "'zoom'";
    QTest::newRow("tiled") << "Tiled1" << true << QSize(40, 20) << "'wallpaper'";
    QTest::newRow("fit, larger than the screen")
        << "Fit2Screen1" << true << QSize(2000, 1000) << "'scaled'";
    QTest::newRow("fit, fits already") << "Fit2Screen1" << true << QSize(40, 20) << "'centered'";
    QTest::newRow("tiled, not set as screen") << "Tiled1" << false << QSize(40, 20) << "'centered'";
}

void TestWallpaper::layoutsMapToGnomeOptions() {
    QFETCH(QString, layout);
    QFETCH(bool, setAsScreen);
    QFETCH(QSize, size);
    QVERIFY(preview({size}));
    FormPreview->findChild<QAction*>(layout)->trigger();
    if (setAsScreen)
        FormPreview->SetascurrentScreen1->trigger();
    QCOMPARE(exportNow(), QString());
    QTEST(gsettingsGet("picture-options"), "option");
    // The file is the picture itself whatever the layout.
    QCOMPARE(NViewLibLoad(wallpaper::wallpaperFile()).size(), size);
}

void TestWallpaper::xfceEveryMonitorAndWorkspace() {
    ScopedEnv desktop("XDG_CURRENT_DESKTOP", "XFCE");
    run("xfconf-query", {"-c", "xfce4-desktop", "-p", "/backdrop", "-r", "-R"});
    const QStringList places = {"/backdrop/screen0/monitorVirtual-1/workspace0/",
                                "/backdrop/screen0/monitorVirtual-1/workspace1/",
                                "/backdrop/screen0/monitorHDMI-2/workspace0/"};
    for (const QString& place : places)
        run("xfconf-query", {"-c", "xfce4-desktop", "-p", place + "last-image", "-n", "-t",
                             "string", "-s", "/old.png"});
    QCOMPARE(xfconfGet(places[0] + "last-image"), QStringLiteral("/old.png"));
    QVERIFY(preview({QSize(40, 20)}));
    FormPreview->Tiled1->trigger();
    FormPreview->SetascurrentScreen1->trigger();
    QCOMPARE(exportNow(), QString());
    for (const QString& place : places) {
        QCOMPARE(xfconfGet(place + "last-image"), wallpaper::wallpaperFile());
        QCOMPARE(xfconfGet(place + "image-style"), QStringLiteral("2"));
    }
}

void TestWallpaper::withoutSessionBusIsAnError() {
    QVERIFY(preview({QSize(40, 20)}));
    const QString before = gsettingsGet("picture-uri");
    QString error;
    {
        // gsettings then exits 0 and stores nothing; only reading back tells.
        ScopedEnv noBus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
        error = exportNow();
    }
    QVERIFY2(error.contains("did not take"), qPrintable(error));
    QVERIFY2(error.contains("gsettings set org.gnome.desktop.background picture-uri"),
             qPrintable(error));
    QCOMPARE(gsettingsGet("picture-uri"), before);
}

void TestWallpaper::previewShowsTheDesktopColour() {
    run("gsettings", {"set", "org.gnome.desktop.background", "primary-color", "'#123456'"});
    QVERIFY(preview({QSize(40, 20)}));
    QCOMPARE(FormPreview->palette().color(QPalette::Window), QColor("#123456"));
    const QImage shot = FormPreview->grab().toImage();
    QCOMPARE(shot.pixelColor(5, 5), QColor("#123456"));
    run("gsettings", {"reset", "org.gnome.desktop.background", "primary-color"});
}

void TestWallpaper::toolsAndDesktops_data() {
    QTest::addColumn<QByteArray>("desktop");
    // The stand-in tool's script body, or empty for no tool at all.
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QString>("error"); // a part of the error box, empty for none
    QTest::addColumn<bool>("ran");
    // @ARGS@ becomes the file the arguments go to, one a line, every call's.
    const QByteArray record = "printf '%s\\n' \"$@\" >> '@ARGS@'\n";
    QTest::newRow("Plasma gets the path as one argument")
        << QByteArray("KDE") << record + "exit 0\n"
        << QString() << true;
    QTest::newRow("Plasma refuses")
        << QByteArray("KDE") << record + "echo 'no shell running' >&2\nexit 3\n"
        << "code 3: no shell running" << true;
    QTest::newRow("Plasma tool missing")
        << QByteArray("KDE") << QByteArray() << "plasma-apply-wallpaperimage could not be started"
        << false;
    QTest::newRow("unknown desktop runs nothing")
        << QByteArray("Foo") << record << "the desktop \"Foo\" is not one" << false;
    QTest::newRow("no desktop named") << QByteArray() << record << "(not named)" << false;
    QTest::newRow("MATE without its settings")
        << QByteArray("MATE") << QByteArray() << "org.mate.background" << false;
}

void TestWallpaper::toolsAndDesktops() {
    QFETCH(QByteArray, desktop);
    QFETCH(QByteArray, script);
    QFETCH(QString, error);
    QFETCH(bool, ran);
    // Every tool this program might start is a stand-in here, except gsettings
    // for MATE, which must fail on the missing schema.
    const QString bin = m_dir->filePath("bin");
    QDir().mkpath(bin);
    if (!script.isEmpty()) {
        for (const char* tool : {"plasma-apply-wallpaperimage", "xfconf-query", "gsettings"}) {
            QFile f(bin + "/" + tool);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("#!/bin/sh\n" +
                    QByteArray(script).replace("@ARGS@", (bin + "/args").toLocal8Bit()));
            f.close();
            f.setPermissions(f.permissions() | QFile::ExeOwner);
        }
    }
    QVERIFY(preview({QSize(40, 20)}));
    const QByteArray path =
        script.isEmpty() && desktop == "MATE" ? qgetenv("PATH") : bin.toLocal8Bit();
    ScopedEnv tools("PATH", path);
    ScopedEnv named("XDG_CURRENT_DESKTOP", desktop);
    const QString shown = exportNow();
    if (error.isEmpty())
        QCOMPARE(shown, QString());
    else
        QVERIFY2(shown.startsWith("Error: ") && shown.contains(error), qPrintable(shown));
    QFile args(bin + "/args");
    QCOMPARE(args.exists(), ran);
    if (ran) {
        QVERIFY(args.open(QIODevice::ReadOnly));
        const QStringList calls =
            QString::fromLocal8Bit(args.readAll()).split(u'\n', Qt::SkipEmptyParts);
        // Each call gets one whole path: first a fresh file beside the
        // wallpaper file, so the desktop loads the picture again, then on
        // success the wallpaper file itself. The fresh file does not stay.
        const QString file = wallpaper::wallpaperFile();
        QCOMPARE(calls.size(), error.isEmpty() ? 2 : 1);
        for (const QString& called : calls)
            QCOMPARE(QFileInfo(called).path(), QFileInfo(file).path());
        QVERIFY(calls.first() != file);
        QVERIFY(!QFile::exists(calls.first()));
        QCOMPARE(calls.last() == file, error.isEmpty());
    }
}

KORVANE_WALLPAPER_TEST_MAIN(TestWallpaper)

#include "test_wallpaper.moc"
