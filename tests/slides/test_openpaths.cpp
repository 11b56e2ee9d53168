/*
 * Opens pictures through the command line, a drop and the open dialog, then compares the lists
 * held by the slide windows with what was expected. initTestCase builds one folder tree that the
 * tests only read. A test calls start once to make the main window, acts on it, and reads the
 * outcome through lists() or the active window. cleanup runs after each row and undoes the windows
 * and the working folder, so rows do not affect each other.
 */
#include "shell/OpenDialog.h"
#include "shell/UImgView.h"
#include "shell/app.h"
#include "slides/UMDISlide.h"
#include "support/testsupport.h"

#include <QAction>
#include <QMdiArea>
#include <QMimeData>
#include <QToolButton>
#include <QUrl>
#include <QWindow>

// Folders and dropped files: opened as the command line opens its
// arguments, one window each.
class TestOpenPaths : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void folderArgument_data();
    void folderArgument();
    void emptyFolderGivesEmptyWindow();
    void argumentsOpenInOrder();
    void drop_data();
    void drop();
    void relativePathsListAbsolute_data();
    void relativePathsListAbsolute();

private:
    void start(const QStringList& args, bool sortList = true);
    QString path(const QString& name) const { return m_dir.filePath(name); }
    void touch(const QString& name);
    QList<QStringList> lists() const;
    QTemporaryDir m_dir;
    // The order ignores case: A.JPG, b.png, c.tga, LOGO2.SYS.
    QStringList m_pictures; // the folder's pictures, sorted
    QStringList m_photos;   // the same for a folder of phone and camera photos
    QString m_startDir;     // the working folder the test was started in
};

void TestOpenPaths::initTestCase() {
    QDir dir(m_dir.path());
    // Two traps for the folder listing: "sub" holds a picture that must not be listed with its
    // parent's, and "sub.png" is a folder with a picture's name.
    QVERIFY(dir.mkpath("pics/sub") && dir.mkpath("pics/sub.png") && dir.mkpath("empty"));
    // The 8 x 8 size shows up again in the window title that folderArgument expects.
    QVERIFY(writePicture(path("pics/A.JPG"), 8, 8, Qt::red, "jpg"));
    QVERIFY(writePicture(path("pics/b.png"), 20, 10));
    QVERIFY(writePicture(path("pics/sub/d.png"), 5, 5));
    // These files are empty, so they can be listed by name only. c.tga and LOGO2.SYS count as
    // pictures; the document, the hidden file, the list file and the .bak copy do not.
    for (const char* name : {"pics/c.tga", "pics/LOGO2.SYS", "pics/notes.doc", "pics/.hidden.png",
                             "pics/list.txt", "pics/e.pcx.bak"})
        touch(QString::fromLatin1(name));
    m_pictures = QStringList{path("pics/A.JPG"), path("pics/b.png"), path("pics/c.tga"),
                             path("pics/LOGO2.SYS")};
    // Camera files with their sidecars, which are no pictures.
    QVERIFY(dir.mkpath("photos"));
    for (const char* name : {"photos/a.HEIC", "photos/b.dng", "photos/c.jxl", "photos/d.CR2",
                             "photos/d.xmp", "photos/d.CR2.xmp", "photos/e.avif", "photos/f.pp3",
                             "photos/g.heif", "photos/h.nef", "photos/i.ARW"})
        touch(QString::fromLatin1(name));
    // The names above without d.xmp, d.CR2.xmp and f.pp3. The last extension decides, so d.CR2.xmp
    // is no picture although it contains ".CR2".
    for (const char* name : {"photos/a.HEIC", "photos/b.dng", "photos/c.jxl", "photos/d.CR2",
                             "photos/e.avif", "photos/g.heif", "photos/h.nef", "photos/i.ARW"})
        m_photos << path(QString::fromLatin1(name));
    QFile list(path("show.plt"));
    QVERIFY(list.open(QIODevice::WriteOnly));
    // b.png is written before A.JPG on purpose: a window that shows A.JPG first proves that the
    // list was sorted after reading.
    list.write((path("pics/b.png") + "\n" + path("pics/A.JPG") + "\n").toLocal8Bit());
    // Lines relative to where the list lies, one of them roundabout.
    QVERIFY(dir.mkpath("pics/lists"));
    QFile relative(path("pics/lists/rel.plt"));
    QVERIFY(relative.open(QIODevice::WriteOnly));
    // Seen from pics/lists, the lines mean pics/b.png and pics/A.JPG. The bytes reach the disk
    // when the QFile is destroyed at the end of this method.
    relative.write("../b.png\r\n./../sub/../A.JPG\r\n");
    m_startDir = QDir::currentPath();
}

void TestOpenPaths::touch(const QString& name) {
    QFile f(path(name));
    // Opening for writing is enough to create an empty file. A failed QVERIFY returns from this
    // helper only; the caller goes on, but the test is marked as failed.
    QVERIFY(f.open(QIODevice::WriteOnly));
}

void TestOpenPaths::cleanup() {
    destroyMainWindows();
    // Runs after a failed row as well, so a working folder changed by relativePathsListAbsolute
    // does not leak into the next row.
    QDir::setCurrent(m_startDir);
}

// Starts the frame with a command line; its arguments open once it shows.
void TestOpenPaths::start(const QStringList& args, bool sortList) {
    createMainWindows(args);
    // Set before the frame shows, so the choice is in place when the arguments open.
    Form1->SortList1->setChecked(sortList);
    Form1->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form1));
    // Handles what showing the frame has queued, so that the slide windows exist when start
    // returns.
    QCoreApplication::processEvents();
}

QList<QStringList> TestOpenPaths::lists() const {
    QList<QStringList> result;
    for (TFrmSlide* w : Form1->slideWindows())
        result << w->SlideList;
    return result;
}

void TestOpenPaths::folderArgument_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("sortList");
    QTest::newRow("sorted") << path("pics") << true;
    QTest::newRow("as listed") << path("pics") << false;
    QTest::newRow("trailing slash") << path("pics") + "/" << true;
}

void TestOpenPaths::folderArgument() {
    QFETCH(QString, folder);
    QFETCH(bool, sortList);
    start({folder}, sortList);
    QCOMPARE(Form1->slideWindows().size(), 1);
    TFrmSlide* w = Form1->activeSlide();
    QStringList listed = w->SlideList;
    if (sortList) {
        QCOMPARE(listed, m_pictures);
        QCOMPARE(w->windowTitle(), m_pictures[0] + "  [8 x 8]");
    } else {
        // Without sorting, the order is whatever the folder listing gives and may differ between
        // file systems. The copy is sorted here so that only the contents are compared.
        std::sort(listed.begin(), listed.end(), [](const QString& a, const QString& b) {
            return a.compare(b, Qt::CaseInsensitive) < 0;
        });
        QCOMPARE(listed, m_pictures);
    }
    QCOMPARE(w->SlideIndex, 0);
    QVERIFY(Form1->PnlNavigatie->isVisible());
    QVERIFY(Form1->SBtnZoomIn->isEnabled());
}

void TestOpenPaths::emptyFolderGivesEmptyWindow() {
    start({path("empty")});
    QCOMPARE(Form1->slideWindows().size(), 1);
    TFrmSlide* w = Form1->activeSlide();
    QVERIFY(w->SlideList.isEmpty());
    // With no picture there is neither a path nor a size to show, so only the brackets remain.
    QCOMPARE(w->windowTitle(), QStringLiteral("[]"));
    QVERIFY(!Form1->PnlNavigatie->isVisible());
}

void TestOpenPaths::argumentsOpenInOrder() {
    start({path("pics/b.png"), path("pics"), path("show.plt"), path("pics/A.JPG")});
    // Four arguments give four windows, even though A.JPG and b.png come up more than once. The
    // list file's window shows A.JPG first because start sorts by default. The extra parentheses
    // keep the commas in the braces from splitting the macro's arguments.
    QCOMPARE(lists(), (QList<QStringList>{{path("pics/b.png")},
                                          m_pictures,
                                          {path("pics/A.JPG"), path("pics/b.png")},
                                          {path("pics/A.JPG")}}));
}

void TestOpenPaths::drop_data() {
    QTest::addColumn<QList<QUrl>>("urls");
    QTest::addColumn<Qt::DropActions>("offered");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QList<QStringList>>("windows");
    // What the warning names as not opened; empty when none is shown.
    QTest::addColumn<QString>("refused");
    // URLs made this way have an empty host, which the rows below change to test other machines.
    const auto local = [this](const char* name) { return QUrl::fromLocalFile(path(name)); };
    const QUrl web("https://example.org/pics/a.jpg");
    const Qt::DropActions any = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    QTest::newRow("two pictures and a list file")
        << QList<QUrl>{local("pics/b.png"), local("pics/A.JPG"), local("show.plt")} << any << true
        << QList<QStringList>{{path("pics/b.png")},
                              {path("pics/A.JPG")},
                              {path("pics/A.JPG"), path("pics/b.png")}}
        << QString();
    QTest::newRow("a folder") << QList<QUrl>{local("pics")} << any << true
                              << QList<QStringList>{m_pictures} << QString();
    QTest::newRow("a folder of photos") << QList<QUrl>{local("photos")} << any << true
                                        << QList<QStringList>{m_photos} << QString();
    QTest::newRow("a web address among files")
        << QList<QUrl>{web, local("pics/b.png")} << any << true
        << QList<QStringList>{{path("pics/b.png")}} << web.toDisplayString();
    // The same path on another machine is not the local file of that name.
    QUrl otherHost = local("pics/A.JPG");
    otherHost.setHost("otherhost");
    QTest::newRow("a file URL of another host among files")
        << QList<QUrl>{otherHost, local("pics/b.png")} << any << true
        << QList<QStringList>{{path("pics/b.png")}} << otherHost.toDisplayString();
    QUrl localhost = local("pics/A.JPG");
    localhost.setHost("localhost");
    QTest::newRow("a file URL of localhost")
        << QList<QUrl>{localhost} << any << true << QList<QStringList>{{path("pics/A.JPG")}}
        << QString();
    // The drag is turned down as it enters, so no drop follows and no warning is due: "refused"
    // stays empty although nothing can be opened.
    QTest::newRow("only remote addresses") << QList<QUrl>{web, QUrl("sftp://host/b.png"), otherHost}
                                           << any << false << QList<QStringList>{} << QString();
    // The file manager would delete what it moved to us.
    QTest::newRow("offered only as a move")
        << QList<QUrl>{local("pics/b.png")} << Qt::DropActions(Qt::MoveAction) << false
        << QList<QStringList>{} << QString();
}

void TestOpenPaths::drop() {
    QFETCH(QList<QUrl>, urls);
    QFETCH(Qt::DropActions, offered);
    QFETCH(bool, taken);
    QFETCH(QString, refused);
    // No arguments, so every window counted later comes from the drop.
    start({});
    MessageBoxWatcher boxes;
    // Delivered to the frame's window as the window system delivers them:
    // over the picture area, which passes them on to the frame.
    QWindow* window = Form1->windowHandle();
    // The event goes to the top-level window, so the centre of the picture area is converted to
    // the frame's coordinates.
    const QPoint pos = Form1->MdiArea->mapTo(Form1, Form1->MdiArea->rect().center());
    // Must outlive both events, which keep only a pointer to it.
    QMimeData data;
    data.setUrls(urls);
    // Shift asks for a move where the file manager allows one.
    QDragEnterEvent enter(pos, offered, &data, Qt::LeftButton, Qt::ShiftModifier);
    QCoreApplication::sendEvent(window, &enter);
    // The answer to the enter event decides what follows: a drop if accepted, otherwise a leave,
    // as in a real drag.
    QCOMPARE(enter.isAccepted(), taken);
    if (taken) {
        QDropEvent dropped(pos, offered, &data, Qt::LeftButton, Qt::ShiftModifier);
        QCoreApplication::sendEvent(window, &dropped);
        QVERIFY(dropped.isAccepted());
        // The sender reads this action back. It must be a copy even with Shift held, or the source
        // files could be deleted.
        QCOMPARE(dropped.dropAction(), Qt::CopyAction);
    } else {
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(window, &leave);
    }
    // The pictures open once the drop is over.
    QCoreApplication::processEvents();
    QTEST(lists(), "windows");
    // One box covers the whole drop, not one for each refused address.
    QCOMPARE(boxes.seen().size(), refused.isEmpty() ? 0 : 1);
    if (!refused.isEmpty()) {
        const QString text = boxes.seen()[0].text;
        QCOMPARE(boxes.seen()[0].title, QStringLiteral("Warning"));
        QVERIFY2(text.contains(refused), qPrintable(text));
        // The warning must not name the file that did open, which is pics/b.png in the rows with a
        // refusal.
        QVERIFY2(!text.contains(path("pics/b.png")), qPrintable(text));
    }
}

void TestOpenPaths::relativePathsListAbsolute_data() {
    QTest::addColumn<QString>("workingDir");
    QTest::addColumn<QString>("how");
    QTest::addColumn<QStringList>("given");
    // Each window's list, relative to the test's folder.
    QTest::addColumn<QList<QStringList>>("windows");
    const QStringList pictures{"pics/A.JPG", "pics/b.png", "pics/c.tga", "pics/LOGO2.SYS"};
    QTest::newRow("a name") << "pics"
                            << "command line" << QStringList{"b.png"}
                            << QList<QStringList>{{"pics/b.png"}};
    QTest::newRow("a roundabout name")
        << "pics"
        << "command line" << QStringList{"./sub/../b.png"} << QList<QStringList>{{"pics/b.png"}};
    QTest::newRow("the working folder as .")
        << "pics"
        << "command line" << QStringList{"."} << QList<QStringList>{pictures};
    QTest::newRow("a subfolder with a slash")
        << "pics"
        << "command line" << QStringList{"sub/"} << QList<QStringList>{{"pics/sub/d.png"}};
    QTest::newRow("a list file, lines relative to it")
        << "pics"
        << "command line" << QStringList{"lists/rel.plt"}
        << QList<QStringList>{{"pics/A.JPG", "pics/b.png"}};
    // Here the working folder is not the one above the list's. Lines resolved against it would
    // turn "../b.png" into a file outside the test's folder.
    QTest::newRow("the same list from another folder")
        << "."
        << "command line" << QStringList{"pics/lists/../lists/rel.plt"}
        << QList<QStringList>{{"pics/A.JPG", "pics/b.png"}};
    // From pics/sub the names mean pics/sub/d.png, pics/b.png and the list, which adds pics/b.png
    // and pics/A.JPG. Sorted together that is A, b, b, d: the duplicate stays.
    QTest::newRow("the open dialog, all in one window")
        << "pics/sub"
        << "dialog" << QStringList{"d.png", "../b.png", "../lists/rel.plt"}
        << QList<QStringList>{{"pics/A.JPG", "pics/b.png", "pics/b.png", "pics/sub/d.png"}};
}

// Every entry names its file by an absolute, clean path, which still names
// it once the working folder has changed.
void TestOpenPaths::relativePathsListAbsolute() {
    QFETCH(QString, workingDir);
    QFETCH(QString, how);
    QFETCH(QStringList, given);
    QFETCH(QList<QStringList>, windows);
    // The working folder as the system gives it, links resolved.
    const QString base = QFileInfo(m_dir.path()).canonicalFilePath();
    // Must come before start, since the names given are relative to this folder.
    QVERIFY(QDir::setCurrent(base + u'/' + workingDir));
    if (how == "dialog") {
        start({});
        // The answer is laid ready before the click that opens the dialog.
        Form1->OpenDialog1->prepareAnswer(given);
        Form1->SBOpenSlideClick();
    } else {
        start(given);
    }
    QList<QStringList> expected;
    for (const QStringList& names : windows) {
        // An empty list goes in first, as last() below needs an element to add to.
        expected << QStringList{};
        for (const QString& name : names)
            expected.last() << base + u'/' + name;
    }
    QCOMPARE(lists(), expected);
    // A relative entry would now point below the root, "b.png" at "/b.png", and fail the isFile
    // check.
    QVERIFY(QDir::setCurrent(QDir::rootPath()));
    for (const QStringList& list : lists())
        for (const QString& entry : list)
            QVERIFY2(QFileInfo(entry).isFile(), qPrintable(entry));
    TFrmSlide* shown = Form1->activeSlide();
    QVERIFY(shown);
    // The window opened last is the active one, and its title begins with the first entry of its
    // list; the size follows.
    QVERIFY2(shown->windowTitle().startsWith(expected.last().first()),
             qPrintable(shown->windowTitle()));
}

KORVANE_TEST_MAIN(TestOpenPaths)
#include "test_openpaths.moc"
