#include "shell/UImgView.h"
#include "shell/app.h"
#include "shell/icons.h"
#include "shell/warmup.h"
#include "slides/UMDISlide.h"
#include "slides/folderlist.h"
#include "support/testsupport.h"

#include <QMdiSubWindow>
#include <QMimeDatabase>
#include <QSettings>
#include <QStandardPaths>
#include <QToolButton>
#include <memory>
#include <thread>

namespace {

// An icon theme "plain" of 16-pixel action icons, the application's theme
// while this lives.
class PlainTheme {
public:
    PlainTheme() : m_paths(QIcon::themeSearchPaths()), m_name(QIcon::themeName()) {
        QDir(m_dir.path()).mkpath(QStringLiteral("plain/16x16/actions"));
        QFile index(m_dir.filePath(QStringLiteral("plain/index.theme")));
        m_valid = index.open(QIODevice::WriteOnly) &&
                  index.write("[Icon Theme]\nName=plain\nDirectories=16x16/actions\n\n"
                              "[16x16/actions]\nSize=16\nContext=Actions\nType=Fixed\n") > 0;
        index.close();
        QIcon::setThemeSearchPaths({m_dir.path()});
        QIcon::setThemeName(QStringLiteral("plain"));
    }
    ~PlainTheme() {
        QIcon::setThemeName(m_name);
        QIcon::setThemeSearchPaths(m_paths);
    }
    bool isValid() const { return m_valid; }
    bool addIcon(const QString& name, const QColor& colour) {
        return writePicture(
            m_dir.filePath(QStringLiteral("plain/16x16/actions/%1.png").arg(name)), 16, 16, colour);
    }

private:
    QTemporaryDir m_dir;
    QStringList m_paths;
    QString m_name;
    bool m_valid = false;
};

} // namespace

// The menu entry claims what the viewer opens, and the windows show the
// desktop theme's icons with the program's own behind them.
class TestDesktopEntry : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void entryClaimsThePictureTypes();
    void claimedTypesAreOpenedFromFolders();
    void toolbarButtonsShowIcons_data();
    void toolbarButtonsShowIcons();
    void themeIconsComeFirst();
    void drawingsRenderedAheadMatchTheirFiles_data();
    void drawingsRenderedAheadMatchTheirFiles();
    void themeRememberedEmptyIsReadOnceTheFrameIsUp();
    void settlingAsksAboutEveryThemedName();
    void everyWindowShowsTheProgramIcon();
    void programIsNamedAfterItsFiles();

private:
    QStringList m_claimed;
    QString m_icon;
};

void TestDesktopEntry::initTestCase() {
    QFile entry(QStringLiteral(KORVANE_DATA_DIR "/com.quorvell.Korvane.desktop"));
    QVERIFY(entry.open(QIODevice::ReadOnly | QIODevice::Text));
    for (const QString& line : QString::fromUtf8(entry.readAll()).split(u'\n')) {
        if (line.startsWith(QLatin1String("MimeType=")))
            m_claimed = line.mid(9).split(u';', Qt::SkipEmptyParts);
        else if (line.startsWith(QLatin1String("Icon=")))
            m_icon = line.mid(5);
    }
    QVERIFY(!m_claimed.isEmpty());
    QCOMPARE(m_icon, QStringLiteral("com.quorvell.Korvane"));
}

void TestDesktopEntry::entryClaimsThePictureTypes() {
    for (const char* type : {"image/x-tga", "image/x-pcx", "image/bmp", "image/jpeg", "image/gif",
                             "image/png", "image/tiff", "image/webp", "image/svg+xml"})
        QVERIFY2(m_claimed.contains(QLatin1String(type)), type);
    // Claiming plain text would make the viewer every text file's handler.
    QVERIFY(!m_claimed.contains(QStringLiteral("text/plain")));
    QVERIFY(!m_claimed.contains(QStringLiteral("inode/directory")));
}

// Every picture type a folder is opened with, as the desktop's MIME table
// names it, is claimed, and every claimed type is one of them.
void TestDesktopEntry::claimedTypesAreOpenedFromFolders() {
    QMimeDatabase db;
    QSet<QString> fromFolders;
    for (const QString& pattern : pictureNamePatterns()) {
        const QMimeType type =
            db.mimeTypeForFile(QString(pattern).replace(u'*', u'x'), QMimeDatabase::MatchExtension);
        // logo*.sys has no name the desktop knows; ".rle" there means the Utah
        // format, not the run-length Windows bitmaps we read.
        if (type.isDefault() || type.name() == QLatin1String("image/rle"))
            continue;
        fromFolders << type.name();
        QVERIFY2(m_claimed.contains(type.name()),
                 qPrintable(pattern + " is " + type.name() + ", not claimed"));
    }
    for (const QString& claimed : std::as_const(m_claimed))
        QVERIFY2(fromFolders.contains(claimed) ||
                     std::any_of(fromFolders.begin(), fromFolders.end(),
                                 [&](const QString& t) {
                                     return db.mimeTypeForName(t).aliases().contains(claimed);
                                 }),
                 qPrintable(claimed + " is claimed but no folder picture has it"));
}

void TestDesktopEntry::toolbarButtonsShowIcons_data() {
    QTest::addColumn<QString>("button");
    for (const char* name : {"SbtnOpen", "SBOpenSlide", "SBtnFit2Screen", "SBtnScreen2Bitmap",
                             "SBtnZoomIn", "SBtnZoomOut", "SpeedButton1", "SBCopy"})
        QTest::newRow(name) << name;
}

void TestDesktopEntry::toolbarButtonsShowIcons() {
    QFETCH(QString, button);
    createMainWindows();
    auto* b = Form1->findChild<QToolButton*>(button);
    QVERIFY(b);
    const QImage drawn = b->icon().pixmap(16, 16).toImage();
    destroyMainWindows();
    QVERIFY(!drawn.isNull());
    // Something is drawn, not an empty square.
    int opaque = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            opaque += qAlpha(drawn.pixel(x, y)) > 128;
    QVERIFY2(opaque > 10, qPrintable(QString::number(opaque)));
}

// What the start renders ahead on its warm-up thread is drawn in place of
// Qt's SVG engine: the same pixels, sizes and ratio, and every other size or
// mode still from the file.
void TestDesktopEntry::drawingsRenderedAheadMatchTheirFiles_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("size");
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<int>("mode");
    const int normal = QIcon::Normal;
    QTest::newRow("window icon 32") << QString() << 32 << 1.0 << normal;
    QTest::newRow("window icon 16 at ratio 2") << QString() << 16 << 2.0 << normal;
    QTest::newRow("window icon 48, not ahead") << QString() << 48 << 1.0 << normal;
    QTest::newRow("tool bar zoom-in") << QStringLiteral("zoom-in") << 16 << 1.0 << normal;
    QTest::newRow("tool bar edit-copy") << QStringLiteral("edit-copy") << 16 << 1.0 << normal;
    QTest::newRow("tool bar disabled") << QStringLiteral("zoom-in") << 16 << 1.0
                                       << int(QIcon::Disabled);
    QTest::newRow("tool bar at ratio 1.5") << QStringLiteral("zoom-out") << 16 << 1.5 << normal;
}

void TestDesktopEntry::drawingsRenderedAheadMatchTheirFiles() {
    QFETCH(QString, name);
    QFETCH(int, size);
    QFETCH(qreal, ratio);
    QFETCH(int, mode);
    std::thread([] { prerenderOwnIcons(toolBarIconNames(), 16); }).join();
    skipIconThemeUntilSettled(true);
    const QIcon icon = name.isEmpty() ? programIcon() : themedIcon(name);
    const QIcon file(name.isEmpty() ? QStringLiteral(":/icons/com.quorvell.Korvane.svg")
                                    : QStringLiteral(":/icons/actions/%1.svg").arg(name));
    const QPixmap drawn = icon.pixmap(QSize(size, size), ratio, QIcon::Mode(mode));
    const QPixmap expected = file.pixmap(QSize(size, size), ratio, QIcon::Mode(mode));
    skipIconThemeUntilSettled(false);
    QVERIFY(!expected.isNull());
    QCOMPARE(drawn.size(), expected.size());
    QCOMPARE(drawn.devicePixelRatio(), expected.devicePixelRatio());
    QCOMPARE(drawn.toImage(), expected.toImage());
    QCOMPARE(icon.availableSizes(), file.availableSizes());
}

// A theme that has the icon wins; one that lacks it leaves our drawing.
void TestDesktopEntry::themeIconsComeFirst() {
    QImage themed, own;
    {
        PlainTheme theme;
        QVERIFY(theme.isValid());
        QVERIFY(theme.addIcon(QStringLiteral("zoom-in"), QColor(0, 200, 0)));
        themed = themedIcon(QStringLiteral("zoom-in")).pixmap(16, 16).toImage();
        own = themedIcon(QStringLiteral("zoom-out")).pixmap(16, 16).toImage();
    }
    QCOMPARE(themed.pixelColor(8, 8), QColor(0, 200, 0));
    QVERIFY(!own.isNull());
    QVERIFY(own.pixelColor(8, 8) != QColor(0, 200, 0));
    QCOMPARE(own, QIcon(QStringLiteral(":/icons/actions/zoom-out.svg")).pixmap(16, 16).toImage());
}

// A theme that had none of the tool bar's icons at the last start is read
// only once the frame is up; an icon it has gained since then replaces ours,
// and the next start reads the theme at once.
void TestDesktopEntry::themeRememberedEmptyIsReadOnceTheFrameIsUp() {
    QTemporaryDir cache;
    const QByteArray oldCache = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
    auto theme = std::make_unique<PlainTheme>();
    QVERIFY(theme->isValid());
    const QColor green(0, 200, 0);
    const QImage own = QIcon(QStringLiteral(":/icons/actions/zoom-in.svg")).pixmap(16, 16).toImage();

    startFrameWarmUp();
    settleIconTheme();
    const bool rememberedEmpty = iconThemeRememberedEmpty();

    QVERIFY(theme->addIcon(QStringLiteral("zoom-in"), green));
    // Qt reads the theme afresh once it has been switched.
    QIcon::setThemeName(QStringLiteral("hicolor"));
    QIcon::setThemeName(QStringLiteral("plain"));
    startFrameWarmUp();
    const QIcon icon = themedIcon(QStringLiteral("zoom-in"));
    const QImage beforeSettling = icon.pixmap(16, 16).toImage();
    settleIconTheme();
    const QImage afterSettling = icon.pixmap(16, 16).toImage();
    const bool rememberedEmptyAfter = iconThemeRememberedEmpty();

    startFrameWarmUp();
    const QImage nextStart = themedIcon(QStringLiteral("zoom-in")).pixmap(16, 16).toImage();
    settleIconTheme();

    theme.reset();
    qputenv("XDG_CACHE_HOME", oldCache);
    QVERIFY(rememberedEmpty);
    QCOMPARE(beforeSettling, own);
    QCOMPARE(afterSettling.pixelColor(8, 8), green);
    QVERIFY(!rememberedEmptyAfter);
    QCOMPARE(nextStart.pixelColor(8, 8), green);
}

// Settling asks the theme about every name a themed icon was made for, not
// only the tool bar's.
void TestDesktopEntry::settlingAsksAboutEveryThemedName() {
    QTemporaryDir cache;
    const QByteArray oldCache = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
    auto theme = std::make_unique<PlainTheme>();
    QVERIFY(theme->isValid());
    const QColor green(0, 200, 0);
    // We have no drawing of this one.
    const QString name = QStringLiteral("go-next");
    (void)themedIcon(name);
    startFrameWarmUp();
    settleIconTheme();

    QVERIFY(theme->addIcon(name, green));
    QIcon::setThemeName(QStringLiteral("hicolor"));
    QIcon::setThemeName(QStringLiteral("plain"));
    startFrameWarmUp();
    const QIcon icon = themedIcon(name);
    const bool nullBeforeSettling = icon.pixmap(16, 16).isNull();
    settleIconTheme();
    const QImage afterSettling = icon.pixmap(16, 16).toImage();

    theme.reset();
    qputenv("XDG_CACHE_HOME", oldCache);
    QVERIFY(nullBeforeSettling);
    QCOMPARE(afterSettling.pixelColor(8, 8), green);
}

void TestDesktopEntry::everyWindowShowsTheProgramIcon() {
    QTemporaryDir dir;
    const QString picture = dir.filePath(QStringLiteral("a.png"));
    QVERIFY(writePicture(picture, 10, 10));
    createMainWindows({picture});
    Form1->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form1));
    QCoreApplication::processEvents();
    QCOMPARE(Form1->slideWindows().size(), 1);
    const QImage expected = programIcon().pixmap(32, 32).toImage();
    const QImage frame = Form1->windowIcon().pixmap(32, 32).toImage();
    const QImage slide =
        Form1->slideWindows()[0]->subWindow()->windowIcon().pixmap(32, 32).toImage();
    destroyMainWindows();
    QVERIFY(!expected.isNull());
    QCOMPARE(frame, expected);
    QCOMPARE(slide, expected);
}

// The name the program gives itself is the one its menu entry, metainfo and
// icon are installed under, so that the desktop can match its windows to them.
void TestDesktopEntry::programIsNamedAfterItsFiles() {
    nameProgram();
    const QString id = QGuiApplication::desktopFileName();
    QCOMPARE(m_icon, id);
    QFile metainfo(QStringLiteral(KORVANE_DATA_DIR "/%1.metainfo.xml").arg(id));
    QVERIFY2(metainfo.open(QIODevice::ReadOnly), qPrintable(metainfo.fileName()));
    const QString xml = QString::fromUtf8(metainfo.readAll());
    QVERIFY(xml.contains(QStringLiteral("<id>%1</id>").arg(id)));
    QVERIFY(xml.contains(
        QStringLiteral("<launchable type=\"desktop-id\">%1.desktop</launchable>").arg(id)));
    const QImage installed =
        QIcon(QStringLiteral(KORVANE_DATA_DIR "/icons/%1.svg").arg(id)).pixmap(32, 32).toImage();
    QVERIFY(!installed.isNull());
    QCOMPARE(programIcon().pixmap(32, 32).toImage(), installed);
    // The settings folder stays where it has always been.
    QCOMPARE(QSettings().fileName(),
             QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
                 .filePath(QStringLiteral("Quorvell/Korvane.conf")));
}

KORVANE_TEST_MAIN(TestDesktopEntry)
#include "test_desktopentry.moc"
