/*
 * Drives the real frame and the real settings tools for the wallpaper tests. setUp() builds a
 * temporary folder, points the environment at it and shows the frame; preview() then opens
 * generated pictures and exportNow() triggers the export and turns its outcome into a string.
 * standIn() writes a shell script that shadows a tool once its returned PATH is in force, which
 * callers do through ScopedEnv. The settings are read back through the same command line tools, so
 * these reads depend on PATH as well.
 */
#include "wallpaperfixture.h"

#include "preview/UPreview.h"
#include "shell/OpenDialog.h"
#include "shell/UImgView.h"
#include "shell/app.h"
#include "slides/PictureView.h"
#include "slides/UMDISlide.h"

#include <QAction>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <csignal>

// Waits up to 10 seconds without handling events. The exit code and stderr are dropped, so a tool
// that is missing or fails gives an empty string like one that prints nothing.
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

QString fileOfUri(QString printed) {
    printed = printed.mid(1, printed.size() - 2); // the quotes
    printed.replace("\\'", "'");
    return QUrl(printed).toLocalFile();
}

// Red grows with x, green with y, and blue depends on the seed. At width 60 and seed 1, x = 30
// gives red 30 * 255 / 60 + 40 = 167. Red wraps at 256.
QImage testPicture(int w, int h, int seed) {
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb((x * 255 / w + seed * 40) & 255, y * 255 / h, seed * 90));
    return image;
}

// The old value is saved before the body overwrites it. The name is kept as a pointer, so it must
// outlive the object, as a literal does. m_had tells a variable that was empty from one that was
// unset.
ScopedEnv::ScopedEnv(const char* name, const QByteArray& value)
    : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name)) {
    qputenv(name, value);
}

ScopedEnv::~ScopedEnv() {
    if (m_had)
        qputenv(m_name, m_old);
    else
        qunsetenv(m_name);
}

void WallpaperFixture::setUpCase() {
    QVERIFY2(qEnvironmentVariableIsSet("KORVANE_PRIVATE_SESSION"),
             "run through scripts/with-session-bus");
    QCoreApplication::setOrganizationName("Quorvell");
    QCoreApplication::setApplicationName("Korvane");
    // A file size limit stands for a full disk; the write fails, no signal.
    std::signal(SIGXFSZ, SIG_IGN);
}

// The folder comes first because the data path lies in it, and the frame last so that it starts
// with the environment and settings already in place.
void WallpaperFixture::setUp() {
    m_dir = new QTemporaryDir;
    // A blank and a quote in the path: an argument list keeps it whole.
    m_dataHome = new ScopedEnv("XDG_DATA_HOME", (m_dir->path() + "/data it's").toLocal8Bit());
    m_desktop = new ScopedEnv("XDG_CURRENT_DESKTOP", "GNOME");
    for (const char* key : {"picture-uri", "picture-uri-dark", "picture-options"})
        run("gsettings", {"reset", "org.gnome.desktop.background", key});
    QVERIFY(createAndShowFrame());
}

// Reverse order: the windows go while their folder and environment still exist, and deleting m_dir
// removes the files.
void WallpaperFixture::tearDown() {
    destroyMainWindows();
    delete m_desktop;
    delete m_dataHome;
    delete m_dir;
}

TFrmSlide* WallpaperFixture::preview(const QList<QSize>& sizes) {
    QStringList files;
    for (const QSize& s : sizes) {
        files << m_dir->filePath(QStringLiteral("p%1.png").arg(files.size()));
        // The name was appended just before, so p0.png gets seed 1 and p1.png seed 2, and the
        // pictures differ in colour.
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

// Neither of the two timeout texts begins with "Error: " or is empty, so a test expecting an error
// box or a success fails on them too.
QString WallpaperFixture::exportNow() {
    // A picture just stepped to may still be decoding.
    if (!QTest::qWaitFor(
            [] { return !Form1->activeSlide() || !Form1->activeSlide()->Image1->decoding(); },
            10000))
        return QStringLiteral("the picture never arrived");
    // Must exist before the trigger to catch the box. The wait below relies on the busy cursor
    // being set by the time trigger() returns; otherwise it would end at once.
    MessageBoxWatcher watcher;
    FormPreview->SetascurrentWallpaper1->trigger();
    // It ends with the busy cursor gone, after its error box if any.
    if (!QTest::qWaitFor([] { return !QGuiApplication::overrideCursor(); }, 120000))
        return QStringLiteral("the export never ended");
    if (watcher.seen().isEmpty())
        return {};
    return watcher.seen().first().title + ": " + watcher.seen().first().text;
}

QByteArray WallpaperFixture::standIn(const QString& tool, QByteArray body) {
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

void WallpaperFixture::setXfceBackdrops(const QStringList& places, const QStringList& styles) {
    // Removes everything below /backdrop, so monitors from an earlier test do not remain. Each
    // property is then created anew, which is why -n and a type are given.
    run("xfconf-query", {"-c", "xfce4-desktop", "-p", "/backdrop", "-r", "-R"});
    for (qsizetype i = 0; i < places.size(); ++i) {
        run("xfconf-query", {"-c", "xfce4-desktop", "-p", places[i] + "last-image", "-n", "-t",
                             "string", "-s", "/old.png"});
        if (!styles.value(i).isEmpty())
            run("xfconf-query", {"-c", "xfce4-desktop", "-p", places[i] + "image-style", "-n", "-t",
                                 "int", "-s", styles[i]});
    }
}
