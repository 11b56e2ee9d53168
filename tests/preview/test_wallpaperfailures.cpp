// What a failing, slow or hung desktop tool leaves behind: the desktop's
// settings and the file it shows stay as they were, and the window keeps
// working while the export waits.
#include "wallpaperfixture.h"

#include "platform/decoder.h"
#include "preview/UPreview.h"
#include "preview/wallpaperexport.h"
#include "shell/UImgView.h"
#include "shell/app.h"
#include "slides/UMDISlide.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTimer>

class TestWallpaperFailures : public QObject, private WallpaperFixture {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test finds these three by name through the meta-object. The fixture is a plain, privately
    // inherited class, so its methods need slots here to be called.
    void initTestCase() { setUpCase(); }
    void init() { setUp(); }
    void cleanup() { tearDown(); }
    void failedExportKeepsTheShownPicture_data();
    void failedExportKeepsTheShownPicture();
    void xfceFailedReadWritesNothing_data();
    void xfceFailedReadWritesNothing();
    void exportEndsAtTheTimeLimit_data();
    void exportEndsAtTheTimeLimit();
    void closingWhileExporting();
};

void TestWallpaperFailures::failedExportKeepsTheShownPicture_data() {
    QTest::addColumn<QByteArray>("gsettings"); // a stand-in's body, empty for the real one
    QTest::addColumn<bool>("withBus");
    QTest::addColumn<QString>("error"); // a part of the error box
    // With no script the real gsettings runs, but on a bus address that leads nowhere, so its
    // writes do not reach the session's settings.
    QTest::newRow("the settings do not take") << QByteArray() << false << "did not take";
    // The tool is called as "set SCHEMA KEY VALUE", so $3 is the key. Other calls fall through to
    // the real tool. The exit code and the line on stderr must both turn up in the error box.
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

void TestWallpaperFailures::failedExportKeepsTheShownPicture() {
    QFETCH(QByteArray, gsettings);
    QFETCH(bool, withBus);
    QFETCH(QString, error);
    // Two pictures of different size: the first is exported successfully, the second is the one
    // that fails. Had the second export written to the shown file, its bytes would differ from
    // those kept here.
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
    // Makes sure the first export took effect; otherwise the comparisons below would hold without
    // proving anything.
    QCOMPARE(fileOfUri(settings[0]), file);

    w->SBNextClick();
    QString shownError;
    {
        // standIn() is evaluated before ScopedEnv changes PATH, so it still finds the real tool.
        // Both variables are restored at the end of the block, ahead of the reads that follow.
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
    // The exact list also catches a fresh copy left behind in the folder by the failed export.
    QCOMPARE(filesBesideJournal(QFileInfo(file).path()),
             QStringList({"@WS!BACK.BMP"}));
}

void TestWallpaperFailures::xfceFailedReadWritesNothing_data() {
    QTest::addColumn<QByteArray>("failure"); // how reading the one property ends
    QTest::addColumn<QString>("error");
    // $$ is the shell itself, so the process ends by a signal and not with an exit code, which has
    // to be reported differently.
    QTest::newRow("crashes") << QByteArray("kill -SEGV $$") << "xfconf-query crashed";
    QTest::newRow("fails otherwise")
        << QByteArray("echo 'settings daemon not reachable' >&2; exit 1")
        << "code 1: settings daemon not reachable";
    // exec replaces the shell with sleep, so stopping the started process stops the sleep as well
    // and leaves no child running.
    QTest::newRow("hangs") << QByteArray("exec sleep 600") << "time limit";
}

void TestWallpaperFailures::xfceFailedReadWritesNothing() {
    QFETCH(QByteArray, failure);
    QFETCH(QString, error);
    ScopedEnv desktop("XDG_CURRENT_DESKTOP", "XFCE");
    const QStringList places = {"/backdrop/screen0/monitorA/workspace0/",
                                "/backdrop/screen0/monitorB/workspace0/"};
    // Monitor A has an image-style and monitor B has none, so both a present and an absent
    // property must come through unchanged.
    setXfceBackdrops(places, {"3", QString()});
    QVERIFY(preview({QSize(40, 20)}));
    // Bounds the row that hangs to 3 seconds. The script below fails just the call with four
    // arguments, "-c CHANNEL -p PROPERTY", which is a read; a write of the same property has more
    // arguments and would reach the real tool and the log.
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
    // A write carries " -s " and the reset of a property ends in " -r". The empty string after the
    // last newline passes both checks.
    for (const QString& call : QString::fromLocal8Bit(calls.readAll()).split(u'\n'))
        QVERIFY2(!call.contains(" -s ") && !call.endsWith(" -r"), qPrintable(call));
    QCOMPARE(xfconfGet(places[0] + "last-image"), QStringLiteral("/old.png"));
    QCOMPARE(xfconfGet(places[0] + "image-style"), QStringLiteral("3"));
    QCOMPARE(xfconfGet(places[1] + "last-image"), QStringLiteral("/old.png"));
    // A property that does not exist prints nothing on standard output, so an empty result means
    // no image-style was created for monitor B.
    QCOMPARE(xfconfGet(places[1] + "image-style"), QString());
}

void TestWallpaperFailures::exportEndsAtTheTimeLimit_data() {
    QTest::addColumn<QByteArray>("desktop");
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QByteArray>("script");
    QTest::newRow("a tool hangs") << QByteArray("GNOME") << "gsettings"
                                  << QByteArray("exec sleep 600\n");
    // Each call well within any limit of its own.
    QTest::newRow("slow calls add up")
        << QByteArray("XFCE") << "xfconf-query" << QByteArray("sleep 0.3\nexec '@REAL@' \"$@\"\n");
}

// The limit covers the whole export and not a single call: at 0.3 seconds a call, five calls
// already use up the 1500 ms, though none of them is slow by itself.
void TestWallpaperFailures::exportEndsAtTheTimeLimit() {
    QFETCH(QByteArray, desktop);
    QFETCH(QString, tool);
    QFETCH(QByteArray, script);
    QStringList places;
    for (int i = 0; i < 6; ++i)
        places << QStringLiteral("/backdrop/screen0/monitor%1/workspace0/").arg(i);
    // An empty style list leaves the monitors without image-style, since setXfceBackdrops() skips
    // styles past the list's end.
    setXfceBackdrops(places, {});
    const QString before = gsettingsGet("picture-uri");
    QVERIFY(preview({QSize(40, 20)}));
    FormPreview->wallpaperExporter()->setTimeLimit(1500);

    // The frame goes on handling events while the export waits.
    int ticksWhileBusy = 0;
    QTimer ticker;
    // Ticks count just while the busy cursor is up. An export that blocked this thread would let
    // no timer event through in that time, and the count would stay 0.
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
    // The command must be usable again after an export that ran out of time.
    QVERIFY(FormPreview->SetascurrentWallpaper1->isEnabled());
    // Nothing was written, nothing is left behind.
    QCOMPARE(gsettingsGet("picture-uri"), before);
    for (const QString& place : places)
        QCOMPARE(xfconfGet(place + "last-image"), QStringLiteral("/old.png"));
    // No export has succeeded in this test's fresh data folder, so not even the wallpaper file may
    // be there.
    QCOMPARE(filesBesideJournal(QFileInfo(wallpaper::wallpaperFile()).path()),
             QStringList());
}

// The main windows are destroyed while the tool still sleeps. tearDown() destroys them once more,
// so destroyMainWindows() has to bear a second call.
void TestWallpaperFailures::closingWhileExporting() {
    QVERIFY(preview({QSize(40, 20)}));
    const QString before = gsettingsGet("picture-uri");
    const QString started = m_dir->filePath("started");
    MessageBoxWatcher watcher;
    {
        ScopedEnv path("PATH", standIn("gsettings", "touch '@DIR@/started'\nexec sleep 600\n"));
        // Triggered directly because exportNow() would wait for the export to end. The marker file
        // tells when the tool is really running; closing earlier could miss the case.
        FormPreview->SetascurrentWallpaper1->trigger();
        QVERIFY(QTest::qWaitFor([&] { return QFile::exists(started); }, 10000));
        QVERIFY(QGuiApplication::overrideCursor());
        // The tool is stopped, the export's thread waited for.
        destroyMainWindows();
    }
    // Checked before events are handled again, so the cursor must be gone by the time
    // destroyMainWindows() returns.
    QVERIFY(!QGuiApplication::overrideCursor());
    // Gives anything still queued by the export time to run; a late error box would then be seen
    // by the watcher.
    QTest::qWait(100);
    QCOMPARE(watcher.seen().size(), 0);
    QCOMPARE(gsettingsGet("picture-uri"), before);
    QCOMPARE(filesBesideJournal(QFileInfo(wallpaper::wallpaperFile()).path()),
             QStringList());
}

KORVANE_WALLPAPER_TEST_MAIN(TestWallpaperFailures)

#include "test_wallpaperfailures.moc"
