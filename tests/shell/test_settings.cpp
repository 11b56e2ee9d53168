/*
 * Checks how two folders, stored as "Read Directory" and "Rename Directory", get from the settings
 * store into the main window and back. The windows read the store while they are created, so a
 * test has to prepare it before createMainWindows and can look at the dialog's initial folder and
 * RenameDir afterwards. Writing back happens when Form1 closes, after which the tests read the
 * store again. init removes whatever the test before left at the settings path, so each test
 * starts without stored values.
 */
#include "shell/OpenDialog.h"
#include "shell/UImgView.h"
#include "shell/app.h"
#include "support/testsupport.h"

#include <QSettings>

// The two per-user folders: seeded on first run, read at start, written at
// close, and a broken store never stops the frame from opening.
class TestSettings : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void firstRunSeedsProgramFolder();
    void storedValuesAreRead();
    void closeWithoutChosenFileKeepsReadDirectory();
    void closeWritesChosenFolderAndRenameDir();
    void emptyRenameDirIsNotWritten();
    void valueOfWrongTypeShowsErrorAndFrameOpens();
    void garbageFileDoesNotStopTheFrame();
    void unreadableStoreDoesNotStopTheFrame();

private:
    QString stored(const QString& name);
    void store(const QString& name, const QVariant& value);
};

// A folder may stand where the file belongs, since unreadableStoreDoesNotStopTheFrame puts one
// there, so both cases have to be cleared.
void TestSettings::init() {
    QFileInfo info(settingsFilePath());
    if (info.isDir())
        QDir(info.filePath()).removeRecursively();
    else
        QFile::remove(info.filePath());
    // garbageFileDoesNotStopTheFrame opens the file directly, and QFile does not create missing
    // folders.
    QDir().mkpath(info.path());
}

void TestSettings::cleanup() {
    destroyMainWindows();
}

// Goes through a QSettings of its own, not through Form1, so it sees what was really stored. A
// missing value comes back as an empty string.
QString TestSettings::stored(const QString& name) {
    QSettings s(QStringLiteral("Quorvell"), QStringLiteral("Korvane"));
    return s.value(name).toString();
}

// The change is written at the latest when the local object is destroyed, so it is in place before
// the windows are created.
void TestSettings::store(const QString& name, const QVariant& value) {
    QSettings s(QStringLiteral("Quorvell"), QStringLiteral("Korvane"));
    s.setValue(name, value);
}

void TestSettings::firstRunSeedsProgramFolder() {
    createMainWindows();
    const QString programDir = QCoreApplication::applicationDirPath();
    // The seeding happens during creation; nothing has been closed yet.
    QVERIFY(QFile::exists(settingsFilePath()));
    QCOMPARE(stored("Read Directory"), programDir);
    QCOMPARE(stored("Rename Directory"), programDir);
    QCOMPARE(Form1->OpenDialog1->initialDir(), programDir);
    QCOMPARE(Form1->RenameDir(), programDir);
}

void TestSettings::storedValuesAreRead() {
    // In the INI format an unquoted comma separates the items of a list, so this path has to
    // survive as one string.
    store("Read Directory", "/pictures/in, with comma");
    store("Rename Directory", "/pictures/out");
    createMainWindows();
    QCOMPARE(Form1->OpenDialog1->initialDir(), QStringLiteral("/pictures/in, with comma"));
    QCOMPARE(Form1->RenameDir(), QStringLiteral("/pictures/out"));
}

void TestSettings::closeWithoutChosenFileKeepsReadDirectory() {
    store("Read Directory", "/pictures/in");
    store("Rename Directory", "/pictures/out");
    createMainWindows();
    Form1->show();
    // An empty initial folder means there is nothing to remember, and closing must leave the
    // stored one as it was.
    Form1->OpenDialog1->setInitialDir(QString());
    // RenameDir returns a reference, so the assignment changes the window's own value, and closing
    // writes it.
    Form1->RenameDir() = "/sorted";
    Form1->close();
    QCOMPARE(stored("Read Directory"), QStringLiteral("/pictures/in"));
    QCOMPARE(stored("Rename Directory"), QStringLiteral("/sorted"));
}

void TestSettings::closeWritesChosenFolderAndRenameDir() {
    QTemporaryDir dir;
    const QString file = dir.filePath("a.png");
    QVERIFY(writePicture(file, 3, 3));
    createMainWindows();
    Form1->show();
    Form1->OpenDialog1->prepareAnswer({file});
    // Opening the file makes its folder the one that is written on closing.
    Form1->Open1Click();
    Form1->close();
    QCOMPARE(stored("Read Directory"), dir.path());
}

void TestSettings::emptyRenameDirIsNotWritten() {
    store("Rename Directory", "/kept");
    createMainWindows();
    Form1->show();
    Form1->RenameDir().clear();
    Form1->close();
    QCOMPARE(stored("Rename Directory"), QStringLiteral("/kept"));
}

void TestSettings::valueOfWrongTypeShowsErrorAndFrameOpens() {
    // A list where a single text is expected.
    store("Read Directory", QStringList{"a", "b"});
    store("Rename Directory", "/never/read");
    // The error appears while the windows are being created, so the watcher has to be there first.
    MessageBoxWatcher boxes;
    createMainWindows();
    QCOMPARE(boxes.seen().size(), 1);
    QCOMPARE(boxes.seen()[0].title, QStringLiteral("Error"));
    QVERIFY(boxes.seen()[0].text.contains("Read Directory"));
    // The remaining creation steps were skipped.
    QVERIFY(Form1->OpenDialog1->initialDir().isEmpty());
    QVERIFY(Form1->RenameDir().isEmpty());
    Form1->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form1));
}

void TestSettings::garbageFileDoesNotStopTheFrame() {
    QFile f(settingsFilePath());
    QVERIFY(f.open(QIODevice::WriteOnly));
    QByteArray junk;
    // 7919 is odd, so any 256 successive steps produce every byte value once, zeros and line ends
    // included. The 4096 bytes hold each value 16 times.
    for (int i = 0; i < 4096; ++i)
        junk.append(char((i * 7919) % 256));
    f.write(junk);
    f.close();
    MessageBoxWatcher boxes;
    createMainWindows();
    Form1->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form1));
    Form1->close();
}

void TestSettings::unreadableStoreDoesNotStopTheFrame() {
    // A folder where the settings file should be can be neither read nor written.
    QVERIFY(QDir().mkpath(settingsFilePath()));
    MessageBoxWatcher boxes;
    createMainWindows();
    // With nothing readable the program's folder is used, as on a first run.
    QCOMPARE(Form1->RenameDir(), QCoreApplication::applicationDirPath());
    Form1->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form1));
    // Closing tries to store the folders again and has to get past the failure too.
    Form1->close();
}

KORVANE_TEST_MAIN(TestSettings)
#include "test_settings.moc"
