// The wallpaper export against real settings stores: gsettings with dconf and
// xfconf, each on the private session bus scripts/with-session-bus starts.
// Tools that cannot run here (Plasma) are stand-ins on PATH that record
// their argument list.
#include "platform/decoder.h"
#include "preview/PreviewImage.h"
#include "preview/UPreview.h"
#include "preview/wallpaperexport.h"
#include "shell/OpenDialog.h"
#include "shell/UImgView.h"
#include "shell/app.h"
#include "slides/PictureView.h"
#include "slides/UMDISlide.h"
#include "support/testsupport.h"

#include <QAction>
#include <QComboBox>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <csignal>
#include <cstring>
#include <sys/resource.h>

namespace {

QString run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(10000);
    return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}

QString gsettingsGet(const QString& key) {
    return run("gsettings", {"get", "org.gnome.desktop.background", key});
}

QString xfconfGet(const QString& property) {
    return run("xfconf-query", {"-c", "xfce4-desktop", "-p", property});
}

// The local file a printed GVariant URI string names.
QString fileOfUri(QString printed) {
    printed = printed.mid(1, printed.size() - 2); // the quotes
    printed.replace("\\'", "'");
    return QUrl(printed).toLocalFile();
}

// A picture whose halves and rows differ, so a flip or a scaled copy shows.
QImage testPicture(int w, int h, int seed) {
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb((x * 255 / w + seed * 40) & 255, y * 255 / h, seed * 90));
    return image;
}

class ScopedEnv {
public:
    ScopedEnv(const char* name, const QByteArray& value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name)) {
        qputenv(name, value);
    }
    ~ScopedEnv() {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

} // namespace

class TestWallpaper : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void naturalSizeAtAnyZoom_data();
    void naturalSizeAtAnyZoom();
    void secondExportReplaces();
    void failedWriteKeepsOldFile_data();
    void failedWriteKeepsOldFile();
    void failedExportKeepsTheShownPicture_data();
    void failedExportKeepsTheShownPicture();
    void layoutsMapToGnomeOptions_data();
    void layoutsMapToGnomeOptions();
    void xfceEveryMonitorAndWorkspace();
    void xfceFailedReadWritesNothing_data();
    void xfceFailedReadWritesNothing();
    void exportEndsAtTheTimeLimit_data();
    void exportEndsAtTheTimeLimit();
    void closingWhileExporting();
    void withoutSessionBusIsAnError();
    void previewShowsTheDesktopColour();
    void toolsAndDesktops_data();
    void toolsAndDesktops();

private:
    // Opens the pictures in one window and shows the preview of the first.
    TFrmSlide* preview(const QList<QSize>& sizes);
    QString exportNow(); // the error box's text, empty when none
    // Writes a stand-in for a tool into a folder of its own and returns a
    // PATH with that folder first. In the body, @REAL@ becomes the real
    // tool, @DIR@ the test's folder.
    QByteArray standIn(const QString& tool, QByteArray body);
    // Sets every monitor's last-image, and image-style where given, afresh.
    void setXfceBackdrops(const QStringList& places, const QStringList& styles);
    QTemporaryDir* m_dir = nullptr;
    ScopedEnv* m_dataHome = nullptr;
    ScopedEnv* m_desktop = nullptr;
};

void TestWallpaper::initTestCase() {
    QVERIFY2(qEnvironmentVariableIsSet("KORVANE_PRIVATE_SESSION"),
             "run through scripts/with-session-bus");
    QCoreApplication::setOrganizationName("Quorvell");
    QCoreApplication::setApplicationName("Korvane");
    // A file size limit stands for a full disk; the write fails, no signal.
    std::signal(SIGXFSZ, SIG_IGN);
}

void TestWallpaper::init() {
    m_dir = new QTemporaryDir;
    // A blank and a quote in the path: an argument list keeps it whole.
    m_dataHome = new ScopedEnv("XDG_DATA_HOME", (m_dir->path() + "/data it's").toLocal8Bit());
    m_desktop = new ScopedEnv("XDG_CURRENT_DESKTOP", "GNOME");
    for (const char* key : {"picture-uri", "picture-uri-dark", "picture-options"})
        run("gsettings", {"reset", "org.gnome.desktop.background", key});
    QVERIFY(createAndShowFrame());
}

void TestWallpaper::cleanup() {
    destroyMainWindows();
    delete m_desktop;
    delete m_dataHome;
    delete m_dir;
}

TFrmSlide* TestWallpaper::preview(const QList<QSize>& sizes) {
    QStringList files;
    for (const QSize& s : sizes) {
        files << m_dir->filePath(QStringLiteral("p%1.png").arg(files.size()));
        testPicture(s.width(), s.height(), int(files.size())).save(files.last());
    }
    Form1->SortList1->setChecked(true);
    Form1->OpenDialog1->prepareAnswer(files);
    Form1->SBOpenSlideClick();
    // The pixels arrive after the window shows the picture's size.
    if (!QTest::qWaitFor([] { return !Form1->activeSlide()->Image1->decoding(); }, 10000))
        return nullptr;
    Form1->FullScreen1->trigger();
    if (!QTest::qWaitForWindowActive(FormPreview))
        return nullptr;
    return Form1->activeSlide();
}

QString TestWallpaper::exportNow() {
    // A picture just stepped to may still be decoding.
    if (!QTest::qWaitFor(
            [] { return !Form1->activeSlide() || !Form1->activeSlide()->Image1->decoding(); },
            10000))
        return QStringLiteral("the picture never arrived");
    MessageBoxWatcher watcher;
    FormPreview->SetascurrentWallpaper1->trigger();
    // It ends with the busy cursor gone, after its error box if any.
    if (!QTest::qWaitFor([] { return !QGuiApplication::overrideCursor(); }, 120000))
        return QStringLiteral("the export never ended");
    if (watcher.seen().isEmpty())
        return {};
    return watcher.seen().first().title + ": " + watcher.seen().first().text;
}

QByteArray TestWallpaper::standIn(const QString& tool, QByteArray body) {
    const QString bin = m_dir->filePath("bin");
    QDir().mkpath(bin);
    body.replace("@REAL@", QStandardPaths::findExecutable(tool).toLocal8Bit());
    body.replace("@DIR@", m_dir->path().toLocal8Bit());
    QFile f(bin + "/" + tool);
    if (f.open(QIODevice::WriteOnly)) {
        f.write("#!/bin/sh\n" + body);
        f.close();
        f.setPermissions(f.permissions() | QFile::ExeOwner);
    }
    return bin.toLocal8Bit() + ":" + qgetenv("PATH");
}

void TestWallpaper::setXfceBackdrops(const QStringList& places, const QStringList& styles) {
    run("xfconf-query", {"-c", "xfce4-desktop", "-p", "/backdrop", "-r", "-R"});
    for (qsizetype i = 0; i < places.size(); ++i) {
        run("xfconf-query", {"-c", "xfce4-desktop", "-p", places[i] + "last-image", "-n", "-t",
                             "string", "-s", "/old.png"});
        if (!styles.value(i).isEmpty())
            run("xfconf-query", {"-c", "xfce4-desktop", "-p", places[i] + "image-style", "-n", "-t",
                                 "int", "-s", styles[i]});
    }
}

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
    run("gsettings", {"set", "org.gnome.desktop.background", "primary-color", "'#010203'"});
    QVERIFY(QTest::qWaitFor([&] { return heard("primary-color: '#010203'"); }, 10000));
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
    QCOMPARE(QDir(QFileInfo(file).path()).entryList(QDir::Files | QDir::Hidden),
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

void TestWallpaper::failedExportKeepsTheShownPicture_data() {
    QTest::addColumn<QByteArray>("gsettings"); // a stand-in's body, empty for the real one
    QTest::addColumn<bool>("withBus");
    QTest::addColumn<QString>("error"); // a part of the error box
    QTest::newRow("the settings do not take") << QByteArray() << false << "did not take";
    QTest::newRow("the first write is refused")
        << QByteArray("[ \"$1\" = set ] && [ \"$3\" = picture-options ] && "
                      "{ echo refused >&2; exit 4; }\nexec '@REAL@' \"$@\"\n")
        << true << "code 4: refused";
    // Pointing the desktop back at the file itself, after the fresh one;
    // only once, so the old value can be put back.
    QTest::newRow("the last write is refused")
        << QByteArray("case \"$1 $3 $4\" in \"set picture-uri \"*'/@WS!BACK.BMP'\\')\n"
                      "  [ -e '@DIR@/refused' ] || { touch '@DIR@/refused'; echo refused >&2; "
                      "exit 5; };;\nesac\nexec '@REAL@' \"$@\"\n")
        << true << "code 5: refused";
}

void TestWallpaper::failedExportKeepsTheShownPicture() {
    QFETCH(QByteArray, gsettings);
    QFETCH(bool, withBus);
    QFETCH(QString, error);
    TFrmSlide* w = preview({QSize(60, 40), QSize(90, 30)});
    QVERIFY(w);
    QCOMPARE(exportNow(), QString());
    const QString file = wallpaper::wallpaperFile();
    QFile shown(file);
    QVERIFY(shown.open(QIODevice::ReadOnly));
    const QByteArray shownBytes = shown.readAll();
    shown.close();
    QStringList settings;
    for (const char* key : {"picture-uri", "picture-uri-dark", "picture-options"})
        settings << gsettingsGet(key);
    QCOMPARE(fileOfUri(settings[0]), file);

    w->SBNextClick();
    QString shownError;
    {
        ScopedEnv path("PATH",
                       gsettings.isEmpty() ? qgetenv("PATH") : standIn("gsettings", gsettings));
        ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS",
                      withBus ? qgetenv("DBUS_SESSION_BUS_ADDRESS") : "unix:path=/nonexistent/bus");
        shownError = exportNow();
    }
    QVERIFY2(shownError.startsWith("Error: ") && shownError.contains(error),
             qPrintable(shownError));
    // The desktop names the same file, and the file holds what it showed.
    QStringList after;
    for (const char* key : {"picture-uri", "picture-uri-dark", "picture-options"})
        after << gsettingsGet(key);
    QCOMPARE(after, settings);
    QVERIFY(shown.open(QIODevice::ReadOnly));
    QCOMPARE(shown.readAll(), shownBytes);
    QCOMPARE(QDir(QFileInfo(file).path()).entryList(QDir::Files | QDir::Hidden),
             QStringList({"@WS!BACK.BMP"}));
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

void TestWallpaper::xfceFailedReadWritesNothing_data() {
    QTest::addColumn<QByteArray>("failure"); // how reading the one property ends
    QTest::addColumn<QString>("error");
    QTest::newRow("crashes") << QByteArray("kill -SEGV $$") << "xfconf-query crashed";
    QTest::newRow("fails otherwise")
        << QByteArray("echo 'settings daemon not reachable' >&2; exit 1")
        << "code 1: settings daemon not reachable";
    QTest::newRow("hangs") << QByteArray("exec sleep 600") << "time limit";
}

void TestWallpaper::xfceFailedReadWritesNothing() {
    QFETCH(QByteArray, failure);
    QFETCH(QString, error);
    ScopedEnv desktop("XDG_CURRENT_DESKTOP", "XFCE");
    const QStringList places = {"/backdrop/screen0/monitorA/workspace0/",
                                "/backdrop/screen0/monitorB/workspace0/"};
    setXfceBackdrops(places, {"3", QString()});
    QVERIFY(preview({QSize(40, 20)}));
    FormPreview->wallpaperExporter()->setTimeLimit(3000);
    // Every call is logged; reading monitor A's image-style fails.
    const QByteArray script = "printf '%s\\n' \"$*\" >> '@DIR@/calls'\n"
                              "[ $# -eq 4 ] && [ \"$4\" = '" +
                              places[0].toLocal8Bit() + "image-style' ] && { " + failure +
                              "; }\nexec '@REAL@' \"$@\"\n";
    QString shown;
    {
        ScopedEnv path("PATH", standIn("xfconf-query", script));
        shown = exportNow();
    }
    QVERIFY2(shown.startsWith("Error: ") && shown.contains(error), qPrintable(shown));
    QFile calls(m_dir->filePath("calls"));
    QVERIFY(calls.open(QIODevice::ReadOnly));
    for (const QString& call : QString::fromLocal8Bit(calls.readAll()).split(u'\n'))
        QVERIFY2(!call.contains(" -s ") && !call.endsWith(" -r"), qPrintable(call));
    QCOMPARE(xfconfGet(places[0] + "last-image"), QStringLiteral("/old.png"));
    QCOMPARE(xfconfGet(places[0] + "image-style"), QStringLiteral("3"));
    QCOMPARE(xfconfGet(places[1] + "last-image"), QStringLiteral("/old.png"));
    QCOMPARE(xfconfGet(places[1] + "image-style"), QString());
}

void TestWallpaper::exportEndsAtTheTimeLimit_data() {
    QTest::addColumn<QByteArray>("desktop");
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QByteArray>("script");
    QTest::newRow("a tool hangs") << QByteArray("GNOME") << "gsettings"
                                  << QByteArray("exec sleep 600\n");
    // Each call well within any limit of its own.
    QTest::newRow("slow calls add up")
        << QByteArray("XFCE") << "xfconf-query" << QByteArray("sleep 0.3\nexec '@REAL@' \"$@\"\n");
}

void TestWallpaper::exportEndsAtTheTimeLimit() {
    QFETCH(QByteArray, desktop);
    QFETCH(QString, tool);
    QFETCH(QByteArray, script);
    QStringList places;
    for (int i = 0; i < 6; ++i)
        places << QStringLiteral("/backdrop/screen0/monitor%1/workspace0/").arg(i);
    setXfceBackdrops(places, {});
    const QString before = gsettingsGet("picture-uri");
    QVERIFY(preview({QSize(40, 20)}));
    FormPreview->wallpaperExporter()->setTimeLimit(1500);

    // The frame goes on handling events while the export waits.
    int ticksWhileBusy = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, [&] {
        if (QGuiApplication::overrideCursor() &&
            QGuiApplication::overrideCursor()->shape() == Qt::BusyCursor)
            ++ticksWhileBusy;
    });
    ticker.start(20);
    QString shown;
    {
        ScopedEnv named("XDG_CURRENT_DESKTOP", desktop);
        ScopedEnv path("PATH", standIn(tool, script));
        shown = exportNow();
    }
    ticker.stop();
    QVERIFY2(shown.startsWith("Error: ") && shown.contains("time limit of 1.5 seconds"),
             qPrintable(shown));
    QVERIFY(ticksWhileBusy > 0);
    QVERIFY(FormPreview->SetascurrentWallpaper1->isEnabled());
    // Nothing was written, nothing is left behind.
    QCOMPARE(gsettingsGet("picture-uri"), before);
    for (const QString& place : places)
        QCOMPARE(xfconfGet(place + "last-image"), QStringLiteral("/old.png"));
    QCOMPARE(QDir(QFileInfo(wallpaper::wallpaperFile()).path()).entryList(QDir::Files),
             QStringList());
}

void TestWallpaper::closingWhileExporting() {
    QVERIFY(preview({QSize(40, 20)}));
    const QString before = gsettingsGet("picture-uri");
    const QString started = m_dir->filePath("started");
    MessageBoxWatcher watcher;
    {
        ScopedEnv path("PATH", standIn("gsettings", "touch '@DIR@/started'\nexec sleep 600\n"));
        FormPreview->SetascurrentWallpaper1->trigger();
        QVERIFY(QTest::qWaitFor([&] { return QFile::exists(started); }, 10000));
        QVERIFY(QGuiApplication::overrideCursor());
        // The tool is stopped, the export's thread waited for.
        destroyMainWindows();
    }
    QVERIFY(!QGuiApplication::overrideCursor());
    QTest::qWait(100);
    QCOMPARE(watcher.seen().size(), 0);
    QCOMPARE(gsettingsGet("picture-uri"), before);
    QCOMPARE(QDir(QFileInfo(wallpaper::wallpaperFile()).path()).entryList(QDir::Files),
             QStringList());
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
        for (const QString& path : calls)
            QCOMPARE(QFileInfo(path).path(), QFileInfo(file).path());
        QVERIFY(calls.first() != file);
        QVERIFY(!QFile::exists(calls.first()));
        QCOMPARE(calls.last() == file, error.isEmpty());
    }
}

int main(int argc, char** argv) {
    // The wrapper gives a throw-away home whose settings the session bus's
    // services share; elsewhere keep the real settings out of reach.
    if (!qEnvironmentVariableIsSet("KORVANE_PRIVATE_SESSION"))
        useTemporaryConfigHome();
    QApplication app(argc, argv);
    TestWallpaper tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "test_wallpaper.moc"
