/*
 * Drives the file commands by simulated keys and clicks on real pictures, then compares the disk,
 * the window's list and index, its title and the status line with what is expected. Qt Test calls
 * init and cleanup around each test function and each data row, so tests share nothing but the
 * globals Form1 and RenameDlg, which belong to the frame init has just shown. The dialogs are
 * modal: a test registers a callback with whenModal first, then presses the key, and the callback
 * runs inside that key press before it returns. Checks in a void helper or a callback leave just
 * that function, so the caller goes on after a failure there.
 */
#include "files/UCategories.h"
#include "files/UHistory.h"
#include "files/URename.h"
#include "files/filecommands.h"
#include "shell/OpenDialog.h"
#include "shell/UImgView.h"
#include "shell/app.h"
#include "slides/UMDISlide.h"
#include "slides/picturecache.h"
#include "support/sortinghome.h"
#include "support/testsupport.h"

#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMdiArea>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QTableView>
#include <QToolButton>
#include <cerrno>
#include <cstring>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

// Renaming, copying, filing and deleting the current picture, driven through
// the frame's keys, buttons and the real dialog.
class TestFileCommands : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void categoryTable_data();
    void categoryTable();
    void ctrlQEnterFilesIntoMissingFolder();
    void categoryCancelMakesNothing();
    void unchangedNameStepsOnWithoutTouchingFile();
    void cancelKeepsListAndShow();
    void renameAtLastEntryWithoutLoopShowsNewPath();
    void copyLeavesBothAndEntryNamesCopy();
    void tickDuringDialogReplacesTheTakenEntry();
    void deleteAnswers_data();
    void deleteAnswers();
    void deleteOnlyEntryLeavesUsableWindow();
    void deleteFailureNamesAttributes_data();
    void deleteFailureNamesAttributes();
    void commandsWithoutWindowDoNothing();
    void emptyNameIsRefusedRelativeNameUsesListFolder();
    void cacheFollowsRenamedFile();
    void twinGoesWithItsPicture_data();
    void twinGoesWithItsPicture();
    void undoneFileReturnsToItsLists_data();
    void undoneFileReturnsToItsLists();
    void oneFileWindowShowsItsPictureAgain_data();
    void oneFileWindowShowsItsPictureAgain();
    void filingWithoutAsking_data();
    void filingWithoutAsking();
    void askBeforeFilingIsKept();
    void commandsTellWhatTheyDid_data();
    void commandsTellWhatTheyDid();

private:
    TFrmSlide* openPictures(int count) { return m_home->openPictures(count); }
    // Presses key on the active window and runs drive while the dialog shows.
    void pressWithDialog(int key, Qt::KeyboardModifiers mods, const std::function<void()>& drive);
    QString path(const QString& name) const { return m_home->path(name); }
    // a.png, b.png, a RAW x.dng with its twin x.jpg and z.png in "pics", each
    // of a size of its own; those named open as one sorted window showing
    // `shown`.
    static const QStringList kSortingNames;
    TFrmSlide* openSorting(const QString& shown, const QStringList& names = kSortingNames);
    static QSize sizeOf(const QString& name);
    // Del goes to the trash from now on, as the categories dialog sets it.
    void deleteToTrash();
    void deleteShown();
    // Undoes the newest step, or the step of `from` in the history window.
    void undo(bool fromHistory, const QString& from);
    // Every entry names a file, and each window shows its current entry.
    void listsAgreeWithDisk();
    // Sets "Ask before filing" in the categories dialog and closes it with OK.
    void setAskBeforeFiling(bool ask);
    QString askSetting() const;

    // Owned here: made in init, deleted in cleanup, and dangling between the two.
    SortingHome* m_home = nullptr;
    QString m_pics;
};

// Both settings are removed before the frame exists, so a value stored by an earlier test or row
// can't reach it. Tests that need another value set it themselves, through deleteToTrash or
// setAskBeforeFiling.
void TestFileCommands::init() {
    QSettings(settingsFilePath(), QSettings::IniFormat).remove("Delete To Trash");
    QSettings(settingsFilePath(), QSettings::IniFormat).remove("Ask Before Filing");
    m_home = new SortingHome;
    m_pics = m_home->pics();
    QVERIFY(m_home->show());
}

// Runs after failed tests too. The windows go before the home, because they still list and show
// files that lie in it.
void TestFileCommands::cleanup() {
    destroyMainWindows();
    delete m_home;
}

// The key press doesn't return until the dialog has closed, so drive runs nested inside keyClick,
// and the captured locals are still alive then. The callback must be registered before the key is
// sent. A modal window other than RenameDlg leaves driven false, and the last check reports it.
void TestFileCommands::pressWithDialog(int key, Qt::KeyboardModifiers mods,
                                       const std::function<void()>& drive) {
    bool driven = false;
    whenModal([&](QWidget* modal) {
        if (modal == RenameDlg && QTest::qWaitForWindowActive(RenameDlg)) {
            driven = true;
            drive();
        }
        // When a check inside drive fails, drive returns with the dialog still open. Closing it
        // here lets the key press return, so the test reports its failure instead of waiting in
        // the dialog's event loop.
        if (RenameDlg->isVisible()) {
            RenameDlg->KeepOpen = false;
            RenameDlg->reject();
        }
    });
    QTest::keyClick(Form1->activeSlide(), Qt::Key(key), mods);
    QVERIFY2(driven, "the dialog never opened");
}

// Letters are passed as an index counted from A, so C is 2, Q is 16 and R is 17. An empty folder
// means that the letter files into the root itself.
void TestFileCommands::categoryTable_data() {
    QTest::addColumn<int>("letter");
    QTest::addColumn<QString>("folder");
    for (char c : {'C', 'U', 'V', 'Y', 'Z'})
        QTest::newRow(QByteArray(1, c).constData()) << (c - 'A') << QString();
    QTest::newRow("Q") << int('Q' - 'A') << "error";
    QTest::newRow("R") << int('R' - 'A') << "series";
}

void TestFileCommands::categoryTable() {
    QFETCH(int, letter);
    QFETCH(QString, folder);
    // The default root lies in the test's home folder. The table below gets an invented root
    // instead, which shows that folder() builds on the root it was given.
    QCOMPARE(CategoryTable::defaultRoot(), m_home->home() + QStringLiteral("/pic/"));
    const CategoryTable table(QStringLiteral("/r/pic/"));
    QCOMPARE(table.folder(letter), QStringLiteral("/r/pic/") + folder);
    // ShortcutItems uses the same index as the table, so the key of item 16 must lead back to 16,
    // the letter Q.
    QCOMPARE(categoryLetterOf(Form1->ShortcutItems[size_t(letter)]->shortcut()), letter);

    // Every other letter has a word of its own: one lower-case word, no separator.
    QSet<QString> words;
    for (int i = 0; i < CategoryTable::Count; ++i) {
        // "/r/pic/" is seven characters long, so mid(7) leaves the bare word: "/r/pic/error" gives
        // "error".
        const QString word = table.folder(i).mid(7);
        if (QStringLiteral("CUVYZ").contains(QChar('A' + i)))
            continue;
        QVERIFY2(!word.isEmpty() && word == word.toLower() && !word.contains(u'/'),
                 qPrintable(word));
        words << word;
    }
    // The set drops duplicates. With 26 letters less the five skipped ones, 21 is reached only if
    // no two letters share a folder.
    QCOMPARE(words.size(), 21);
    // An additional Shift must not count as the letter's key, or Ctrl+Shift combinations would be
    // taken for filing commands.
    QVERIFY(!categoryLetterOf(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Q)));
}

// The category folder is made on the way, when the dialog is accepted; the first check makes sure
// that it wasn't there before.
void TestFileCommands::ctrlQEnterFilesIntoMissingFolder() {
    TFrmSlide* w = openPictures(3);
    const QString errorDir = m_home->home() + QStringLiteral("/pic/error");
    QVERIFY(!QFileInfo::exists(errorDir));
    pressWithDialog(Qt::Key_Q, Qt::ControlModifier, [&] {
        QCOMPARE(RenameDlg->windowTitle(), QStringLiteral("Rename file"));
        QCOMPARE(RenameDlg->EdtNewName->text(), errorDir + QStringLiteral("/p0.png"));
        // Only the part before the extension is selected, so typing at once replaces the name and
        // keeps ".png".
        QCOMPARE(RenameDlg->EdtNewName->selectedText(), QStringLiteral("p0"));
        QTest::keyClick(RenameDlg->EdtNewName, Qt::Key_Return);
    });
    const QString moved = errorDir + QStringLiteral("/p0.png");
    QVERIFY(QFileInfo(moved).isFile());
    QVERIFY(!QFileInfo::exists(path("p0.png")));
    // The entry is replaced where it stood, not removed, so the list keeps its length and the step
    // goes from 0 to 1.
    QCOMPARE(w->SlideList, (QStringList{moved, path("p1.png"), path("p2.png")}));
    QCOMPARE(w->SlideIndex, 1);
    QVERIFY(w->windowTitle().startsWith(path("p1.png")));
    // CurrentFile still gives the path the command started from, neither the new place nor the
    // picture now showing.
    QCOMPARE(Form1->CurrentFile(), path("p0.png"));
    // The next dialog opens where the last move went.
    QCOMPARE(RenameDlg->TargetDir, errorDir);
}

// Not even the root "pic" may exist after a cancel: opening the dialog with a proposed path must
// leave the disk alone.
void TestFileCommands::categoryCancelMakesNothing() {
    TFrmSlide* w = openPictures(2);
    pressWithDialog(Qt::Key_A, Qt::ControlModifier, [] { RenameDlg->reject(); });
    QVERIFY(!QFileInfo::exists(m_home->home() + QStringLiteral("/pic")));
    QCOMPARE(w->SlideIndex, 0);
    QVERIFY(QFileInfo::exists(path("p0.png")));
}

// Return on the untouched proposal counts as done with this picture, so the window steps from 0 to
// 1. The file count would show a stray copy and the modification time a rewritten file.
void TestFileCommands::unchangedNameStepsOnWithoutTouchingFile() {
    TFrmSlide* w = openPictures(3);
    const QDateTime before = QFileInfo(path("p0.png")).lastModified();
    const QStringList list = w->SlideList;
    pressWithDialog(Qt::Key_F2, Qt::NoModifier, [] {
        QCOMPARE(RenameDlg->EdtNewName->text(), RenameDlg->OldName);
        QTest::keyClick(RenameDlg->EdtNewName, Qt::Key_Return);
    });
    QCOMPARE(w->SlideList, list);
    QCOMPARE(w->SlideIndex, 1);
    QCOMPARE(QFileInfo(path("p0.png")).lastModified(), before);
    QCOMPARE(QDir(m_pics).entryList(QDir::Files).size(), 3);
}

void TestFileCommands::cancelKeepsListAndShow() {
    TFrmSlide* w = openPictures(3);
    // With so long an interval no tick falls into the test, so an index other than 0 at the end
    // could come only from the command.
    w->setTimerInterval(100000);
    QTest::mouseClick(Form1->SBPlay, Qt::LeftButton);
    QVERIFY(w->timerRunning());
    pressWithDialog(Qt::Key_F2, Qt::NoModifier,
                    [] { QTest::keyClick(RenameDlg->EdtNewName, Qt::Key_Escape); });
    // An empty result is how a cancelled dialog differs from an accepted one, where the name is
    // filled in.
    QCOMPARE(RenameDlg->ResultName, QString());
    QVERIFY(w->timerRunning());
    QCOMPARE(w->SlideIndex, 0);
    QCOMPARE(w->SlideList.first(), path("p0.png"));
}

// With two pictures and looping off, index 1 has no next entry. The step stays where it is, yet
// the window must take up the new path in its title and keep its picture.
void TestFileCommands::renameAtLastEntryWithoutLoopShowsNewPath() {
    TFrmSlide* w = openPictures(2);
    Form1->Loop1->setChecked(false);
    QTest::mouseClick(Form1->SBFrwrd, Qt::LeftButton);
    QCOMPARE(w->SlideIndex, 1);
    // Pictures arrive some time after the step. Without this wait the saved image could be null,
    // and comparing it with the later one would prove nothing.
    QTRY_VERIFY(!w->picture().isNull());
    const QImage shown = w->picture();
    const QString renamed = path("renamed.png");
    pressWithDialog(Qt::Key_F2, Qt::NoModifier, [&] {
        RenameDlg->EdtNewName->setText(renamed);
        QTest::mouseClick(RenameDlg->OKBtn, Qt::LeftButton);
    });
    QCOMPARE(w->SlideIndex, 1);
    QCOMPARE(w->SlideList, (QStringList{path("p0.png"), renamed}));
    QCOMPARE(w->windowTitle(), renamed + QStringLiteral("  [11 x 8]"));
    QCOMPARE(w->picture(), shown);
    // The picture followed its file instead of being decoded again.
    QCOMPARE(w->cache().lastServed(), PictureCache::Served::Cached);
}

// After a copy the list entry names the new file although the original still exists, so both files
// must be on disk while the first entry points to the copy. The command starts from a button here,
// so the dialog is driven through whenModal directly and not by pressWithDialog.
void TestFileCommands::copyLeavesBothAndEntryNamesCopy() {
    TFrmSlide* w = openPictures(2);
    const QString copy = path("copy.png");
    bool ran = false;
    whenModal([&](QWidget*) {
        ran = true;
        QCOMPARE(RenameDlg->windowTitle(), QStringLiteral("Copy file"));
        RenameDlg->EdtNewName->setText(copy);
        QTest::keyClick(RenameDlg->EdtNewName, Qt::Key_Return);
        // Closes the dialog if Return didn't, as the mouse click below waits for it to end.
        if (RenameDlg->isVisible())
            RenameDlg->reject();
    });
    QTest::mouseClick(Form1->SBCopy, Qt::LeftButton);
    QVERIFY(ran);
    QVERIFY(QFileInfo(path("p0.png")).isFile());
    QVERIFY(QFileInfo(copy).isFile());
    QCOMPARE(w->SlideList.first(), copy);
    QCOMPARE(w->SlideIndex, 1);
}

// The command belongs to the entry that was current when F2 was pressed, whatever the show has
// moved on to since. F2 is pressed at index 0 and the dialog is answered at index 2 or later;
// entry 0 must get the new name and the step must lead to 1, not to 3 or beyond.
void TestFileCommands::tickDuringDialogReplacesTheTakenEntry() {
    TFrmSlide* w = openPictures(4);
    w->setTimerInterval(30);
    QTest::mouseClick(Form1->SBPlay, Qt::LeftButton);
    const QString renamed = path("first.png");
    pressWithDialog(Qt::Key_F2, Qt::NoModifier, [&] {
        // The show moves on behind the dialog.
        QTRY_VERIFY(w->SlideIndex >= 2);
        RenameDlg->EdtNewName->setText(renamed);
        QTest::keyClick(RenameDlg->EdtNewName, Qt::Key_Return);
    });
    QCOMPARE(w->SlideList, (QStringList{renamed, path("p1.png"), path("p2.png"), path("p3.png")}));
    QVERIFY(QFileInfo(renamed).isFile());
    // The pictures the show passed meanwhile must not have been renamed in place of the first.
    for (int i = 1; i < 4; ++i)
        QVERIFY(QFileInfo(path(QStringLiteral("p%1.png").arg(i))).isFile());
    // Next went on from the renamed entry and stopped the show.
    QCOMPARE(w->SlideIndex, 1);
    QVERIFY(!w->timerRunning());
}

void TestFileCommands::deleteAnswers_data() {
    QTest::addColumn<bool>("yes");
    QTest::newRow("yes") << true;
    QTest::newRow("no") << false;
}

void TestFileCommands::deleteAnswers() {
    QFETCH(bool, yes);
    TFrmSlide* w = openPictures(3);
    // Steps to the middle picture, so that there is a neighbour on both sides and a wrong entry
    // would be noticed.
    QTest::keyClick(w, Qt::Key_Return);
    QCOMPARE(w->SlideIndex, 1);
    MessageBoxWatcher boxes(yes ? QMessageBox::Yes : QMessageBox::No);
    QTest::keyClick(w, Qt::Key_Delete);
    QCOMPARE(boxes.seen().size(), 1);
    QCOMPARE(boxes.seen()[0].title, QStringLiteral("Warning"));
    QCOMPARE(boxes.seen()[0].icon, QMessageBox::Warning);
    QCOMPARE(boxes.seen()[0].text,
             QStringLiteral("Are you sure you want to delete the file : \r\n") + path("p1.png"));
    QCOMPARE(QFileInfo::exists(path("p1.png")), !yes);
    // The index is 1 for both answers but means different files: after Yes the list has closed up
    // and entry 1 is p2.png, after No it is still p1.png.
    QCOMPARE(w->SlideIndex, 1);
    // The keyboard is back with the pictures: the next Del, as the window
    // system delivers it, asks again.
    QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(Form1));
    // The second question is answered with No, so the list checked below is the one the first
    // answer left.
    boxes.setAnswer(QMessageBox::No);
    // The key goes to the native window rather than to a chosen widget, so it reaches the pictures
    // only if the focus really came back after the box.
    QTest::keyClick(Form1->windowHandle(), Qt::Key_Delete);
    QTRY_COMPARE(boxes.seen().size(), 2);
    if (yes) {
        QCOMPARE(w->SlideList, (QStringList{path("p0.png"), path("p2.png")}));
        QVERIFY(w->windowTitle().startsWith(path("p2.png")));
    } else {
        QCOMPARE(w->SlideList.size(), 3);
        QVERIFY(w->windowTitle().startsWith(path("p1.png")));
    }
}

// Deleting the last entry empties the window but doesn't close it. "[]" is the title of a window
// without a current picture, and the index has nothing to point to from here on.
void TestFileCommands::deleteOnlyEntryLeavesUsableWindow() {
    TFrmSlide* w = openPictures(1);
    MessageBoxWatcher boxes(QMessageBox::Yes);
    QTest::keyClick(w, Qt::Key_Delete);
    QCOMPARE(boxes.seen().size(), 1);
    QVERIFY(!QFileInfo::exists(path("p0.png")));
    QVERIFY(w->SlideList.isEmpty());
    QCOMPARE(w->windowTitle(), QStringLiteral("[]"));
    QVERIFY(w->picture().isNull());
    // Nothing left to act on: no box, no dialog, no crash.
    QTest::keyClick(w, Qt::Key_Delete);
    QTest::keyClick(w, Qt::Key_F2);
    QTest::keyClick(w, Qt::Key_Return);
    QTest::keyClick(w, Qt::Key_Backspace);
    // The watcher has been counting since before the first Del, so 1 means that the second Del
    // asked nothing.
    QCOMPARE(boxes.seen().size(), 1);
    QCOMPARE(Form1->slideWindows().size(), 1);
}

void TestFileCommands::deleteFailureNamesAttributes_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("text");
    QTest::newRow("read-only hidden, undeletable")
        << "locked"
        << "File not deleted\r\n File is :Readonly Hidden";
    QTest::newRow("gone meanwhile") << "gone"
                                    << "File not deleted\r\n The file no longer exists.";
}

// Runs the same Del against a file that can't be deleted and one that has vanished, and expects
// the question followed by an error that gives the reason. The file lies in a temporary folder of
// its own, so that locking the folder doesn't touch the test's home.
void TestFileCommands::deleteFailureNamesAttributes() {
    QFETCH(QString, how);
    QFETCH(QString, text);
    QTemporaryDir locked;
    const QString folder = locked.path();
    // The leading dot is what makes a file hidden on Unix, and gives the "Hidden" of the expected
    // text.
    const QString file = folder + QStringLiteral("/.hidden.png");
    QVERIFY(writePicture(file, 5, 5));
    Form1->OpenDialog1->prepareAnswer({file});
    Form1->SBOpenSlideClick();
    TFrmSlide* w = Form1->activeSlide();
    w->setFocus();
    bool mounted = false;
    if (how == "gone") {
        QVERIFY(QFile::remove(file));
    } else if (::geteuid() == 0) {
        // Root deletes from read-only folders; only a read-only mount stops it.
        const QByteArray dir = QFile::encodeName(folder);
        // The folder is first mounted onto itself: a mount point of its own can then be made
        // read-only without changing the file system around it.
        QVERIFY2(::mount(dir.constData(), dir.constData(), nullptr, MS_BIND, nullptr) == 0,
                 std::strerror(errno));
        mounted = true;
        QVERIFY2(::mount(nullptr, dir.constData(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY,
                         nullptr) == 0,
                 std::strerror(errno));
    } else {
        // On Unix, deleting needs write permission on the folder, not on the file. The file's mode
        // gives the "Readonly" of the message; the folder's mode is what stops the deletion. The
        // file comes first, while its folder is still open to changes.
        QVERIFY(QFile::setPermissions(file, QFile::ReadOwner));
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    }
    MessageBoxWatcher boxes(QMessageBox::Yes);
    QTest::keyClick(w, Qt::Key_Delete);
    // Undone before the checks, since a failing check returns at once and the temporary folder
    // couldn't be removed while still locked. MNT_DETACH lets the unmount succeed even if
    // something still uses the folder.
    if (mounted)
        ::umount2(QFile::encodeName(folder).constData(), MNT_DETACH);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The first box is the usual question, the second the error, hence index 1 below.
    QCOMPARE(boxes.seen().size(), 2);
    QCOMPARE(boxes.seen()[1].title, QStringLiteral("Error"));
    QCOMPARE(boxes.seen()[1].icon, QMessageBox::Critical);
    QCOMPARE(boxes.seen()[1].text, text);
    QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(Form1));
    QCOMPARE(QFileInfo::exists(file), how != "gone");
    // A failed deletion keeps the entry, even in the row where the file is already gone.
    QCOMPARE(w->SlideList, QStringList{file});
}

// No picture has been opened, so there is no window to act on. The keys go to the empty MDI area;
// the watcher would record a message box and the canceller would count a dialog.
void TestFileCommands::commandsWithoutWindowDoNothing() {
    MessageBoxWatcher boxes(QMessageBox::Yes);
    ModalCanceller canceller;
    Form1->MdiArea->setFocus();
    for (int key : {int(Qt::Key_Delete), int(Qt::Key_F2)})
        QTest::keyClick(Form1->MdiArea, Qt::Key(key));
    QTest::keyClick(Form1->MdiArea, Qt::Key_Q, Qt::ControlModifier);
    QTest::mouseClick(Form1->SBCopy, Qt::LeftButton);
    // Gives a box or dialog that opens with a delay the time to show up before the counts are
    // read.
    QTest::qWait(50);
    QVERIFY(boxes.seen().isEmpty());
    QCOMPARE(canceller.cancelled(), 0);
    QVERIFY(Form1->CurrentFile().isEmpty());
}

void TestFileCommands::emptyNameIsRefusedRelativeNameUsesListFolder() {
    TFrmSlide* w = openPictures(2);
    const QString elsewhere = m_home->home() + QStringLiteral("/sorted");
    QVERIFY(QDir().mkpath(elsewhere));
    // Set to a folder other than the one holding the pictures, so that the resolved name tells
    // which of the two was used.
    RenameDlg->TargetDir = elsewhere;
    MessageBoxWatcher boxes;
    pressWithDialog(Qt::Key_F2, Qt::NoModifier, [&] {
        RenameDlg->EdtNewName->clear();
        QTest::mouseClick(RenameDlg->OKBtn, Qt::LeftButton);
        QTRY_COMPARE(boxes.seen().size(), 1);
        QVERIFY(RenameDlg->isVisible());
        // Refused a second time, to show that the dialog stays open and usable after the first
        // refusal.
        QTest::mouseClick(RenameDlg->OKBtn, Qt::LeftButton);
        QTRY_COMPARE(boxes.seen().size(), 2);
        QVERIFY(RenameDlg->isVisible());
        QCOMPARE(boxes.seen()[0].title, QStringLiteral("Error"));
        // A bare name lands in the folder the list shows, not the working folder.
        RenameDlg->EdtNewName->setText(QStringLiteral("kept.png"));
        QTest::mouseClick(RenameDlg->OKBtn, Qt::LeftButton);
    });
    const QString moved = elsewhere + QStringLiteral("/kept.png");
    QVERIFY(QFileInfo(moved).isFile());
    QCOMPARE(w->SlideList.first(), moved);
    // Two pictures were opened, so one left means that the file was moved and not copied.
    QVERIFY(QDir(m_pics).entryList(QDir::Files).size() == 1);
}

// Works on a cache of its own, without a window. If the cache recognised a picture by path, size
// and time alone, the blue file written under the old name would be served as the red one; rename
// has to take the entry away from the old name.
void TestFileCommands::cacheFollowsRenamedFile() {
    const QString a = path("a.bmp");
    const QString b = path("b.bmp");
    QVERIFY(writePicture(a, 6, 4, Qt::red));
    PictureCache cache;
    cache.prefetch(a);
    // The red picture must be decoded before the rename, or there would be no finished entry to
    // carry over.
    QTRY_VERIFY(cache.isReady(a));
    const QDateTime modified = QFileInfo(a).lastModified();
    QVERIFY(QFile::rename(a, b));
    cache.rename(a, b);
    // Another picture of the same size and time takes the old name.
    QVERIFY(writePicture(a, 6, 4, Qt::blue));
    {
        // Setting a file time needs an open file. The block closes it again, so the cache meets
        // the file in its final state.
        QFile f(a);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(modified, QFileDevice::FileModificationTime));
    }
    // BMP files of equal dimensions have equal sizes whatever the colour. This makes sure that the
    // disguise holds before the cache is asked.
    QCOMPARE(QFileInfo(a).size(), QFileInfo(b).size());
    const PictureHandle atOldName = cache.take(a);
    QCOMPARE(cache.lastServed(), PictureCache::Served::Decoded);
    const PictureHandle moved = cache.take(b);
    QCOMPARE(cache.lastServed(), PictureCache::Served::Cached);
    // The old name was decoded anew and may still be in work. The moved picture was ready before
    // the rename and needs no wait.
    QTRY_VERIFY(atOldName->finished());
    QCOMPARE(atOldName->result().pixelColor(0, 0), QColor(Qt::blue));
    QCOMPARE(moved->result().pixelColor(0, 0), QColor(Qt::red));
}

// The order counts twice: openSorting expects the sorted window to list the files like this, and
// sizeOf takes the width from the position.
const QStringList TestFileCommands::kSortingNames{"a.png", "b.png", "x.dng", "x.jpg", "z.png"};

// Gives each known name its own width, so a picture's size tells which file was decoded: a.png at
// 0 is 8 x 6, b.png at 1 is 10 x 6, x.dng at 2 is 12 x 6 and z.png at 4 is 16 x 6.
QSize TestFileCommands::sizeOf(const QString& name) {
    return {8 + 2 * int(kSortingNames.indexOf(name)), 6};
}

// Returns null if a picture can't be written or the window doesn't list exactly these files, so
// callers check the pointer before using it. The names must come in the list's sorted order and
// include the one to show.
TFrmSlide* TestFileCommands::openSorting(const QString& shown, const QStringList& names) {
    QStringList files;
    for (const QString& name : names) {
        files << path(name);
        // The RAW holds a PNG: only its name makes it a RAW's twin.
        const QSize size = sizeOf(name);
        if (!writePicture(files.last(), size.width(), size.height(), Qt::green,
                          name.endsWith(".jpg") ? "jpg" : "png"))
            return nullptr;
    }
    // Sorting is switched on before the files are opened, as the list is compared right
    // afterwards.
    Form1->SortList1->setChecked(true);
    Form1->OpenDialog1->prepareAnswer(files);
    Form1->SBOpenSlideClick();
    TFrmSlide* w = Form1->activeSlide();
    if (!w || w->SlideList != files)
        return nullptr;
    // Setting the index alone moves nothing on screen; ShowCurrentPicture then brings picture and
    // title in line with it.
    w->SlideIndex = int(names.indexOf(shown));
    w->ShowCurrentPicture();
    w->setFocus();
    return w;
}

// Call it before opening pictures: it replaces the frame, and pointers to the old one or its
// windows are dead afterwards. The setting is written while no frame exists, so the new one starts
// with it.
void TestFileCommands::deleteToTrash() {
    destroyMainWindows();
    QSettings(settingsFilePath(), QSettings::IniFormat).setValue("Delete To Trash", "1");
    QVERIFY(m_home->show());
}

// Exactly one box is expected whether Del deletes for good or moves to the trash, so both ask
// first.
void TestFileCommands::deleteShown() {
    MessageBoxWatcher boxes(QMessageBox::Yes);
    QTest::keyClick(Form1->activeSlide(), Qt::Key_Delete);
    QCOMPARE(boxes.seen().size(), 1);
}

// Without the history, `from` is ignored and the newest step is undone. The history window isn't
// modal, as trigger returns with it open, so it is driven here directly rather than through
// whenModal.
void TestFileCommands::undo(bool fromHistory, const QString& from) {
    if (!fromHistory) {
        QVERIFY(Form1->Undo1->isEnabled());
        Form1->Undo1->trigger();
        return;
    }
    Form1->History1->trigger();
    auto* history = Form1->findChild<THistoryDlg*>(QStringLiteral("HistoryDlg"));
    QVERIFY(history);
    const QAbstractItemModel* model = history->HistoryView->model();
    int row = 0;
    // Steps are found by the full path the file had before the command. If none matches, row ends
    // at rowCount and the check below names the path.
    while (row < model->rowCount() &&
           model->index(row, HistoryModel::From).data().toString() != from)
        ++row;
    QVERIFY2(row < model->rowCount(), qPrintable(from));
    // The button acts on the selected step, so the row has to be selected before the button is
    // checked and clicked.
    history->HistoryView->selectRow(row);
    QVERIFY(history->BtnUndoStep->isEnabled());
    QTest::mouseClick(history->BtnUndoStep, Qt::LeftButton);
    history->close();
}

// Goes over all windows, not just the active one, since a command in one window can move files
// that others list.
void TestFileCommands::listsAgreeWithDisk() {
    for (TFrmSlide* w : Form1->slideWindows()) {
        for (const QString& entry : w->SlideList)
            QVERIFY2(QFileInfo(entry).isFile(), qPrintable(entry));
        // The two spaces after the path stand before the size in the title, so the entire path has
        // to match and not merely the start of a longer one. An index outside the list must go
        // with the empty title.
        if (w->SlideIndex >= 0 && w->SlideIndex < w->SlideList.size())
            QVERIFY2(w->windowTitle().startsWith(w->SlideList[w->SlideIndex] + "  "),
                     qPrintable(w->windowTitle()));
        else
            QCOMPARE(w->windowTitle(), QStringLiteral("[]"));
    }
}

void TestFileCommands::twinGoesWithItsPicture_data() {
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("picture");
    QTest::addColumn<int>("key");
    // Typed into the dialog, under the home folder; empty: as proposed.
    QTest::addColumn<QString>("target");
    // Where the twin went, the list after and what it shows, under the home folder.
    QTest::addColumn<QString>("twin");
    QTest::addColumn<QStringList>("list");
    QTest::addColumn<QString>("shown");
    const QStringList all = kSortingNames;
    // A twin that leaves the folder drops out of the list: five entries become four. x.dng keeps
    // index 2, and z.png, now at 3, comes next.
    QTest::newRow("RAW filed by Ctrl+Q")
        << all << "x.dng" << int(Qt::Key_Q) << "" << "pic/error/x.jpg"
        << QStringList{"pics/a.png", "pics/b.png", "pic/error/x.dng", "pics/z.png"}
        << "pics/z.png";
    // Removing the RAW at 2 moves the JPEG from 3 to 2 and z.png from 4 to 3. Stepping on from the
    // old index 3 would run past the end of the four entries.
    QTest::newRow("JPEG filed, its RAW listed before it")
        << all << "x.jpg" << int(Qt::Key_Q) << "" << "pic/error/x.dng"
        << QStringList{"pics/a.png", "pics/b.png", "pic/error/x.jpg", "pics/z.png"}
        << "pics/z.png";
    QTest::newRow("RAW moved into another folder")
        << all << "x.dng" << int(Qt::Key_F2) << "sorted/x.dng" << "sorted/x.jpg"
        << QStringList{"pics/a.png", "pics/b.png", "sorted/x.dng", "pics/z.png"} << "pics/z.png";
    // Renamed within the folder, the twin stays listed under its new name. The step must pass over
    // it, from y.dng at 2 to z.png at 4.
    QTest::newRow("RAW renamed in its folder")
        << all << "x.dng" << int(Qt::Key_F2) << "pics/y.dng" << "pics/y.jpg"
        << QStringList{"pics/a.png", "pics/b.png", "pics/y.dng", "pics/y.jpg", "pics/z.png"}
        << "pics/z.png";
    // The list does not loop: nothing to step on to.
    QTest::newRow("RAW renamed in its folder, its twin last")
        << all.mid(0, 4) << "x.dng" << int(Qt::Key_F2) << "pics/y.dng" << "pics/y.jpg"
        << QStringList{"pics/a.png", "pics/b.png", "pics/y.dng", "pics/y.jpg"} << "pics/y.dng";
}

// The twin went with its picture: the window steps on to the next picture
// to sort, never to the twin at its new place.
void TestFileCommands::twinGoesWithItsPicture() {
    QFETCH(QStringList, names);
    QFETCH(QString, picture);
    QFETCH(int, key);
    QFETCH(QString, target);
    QFETCH(QString, twin);
    QFETCH(QStringList, list);
    QFETCH(QString, shown);
    const QString home = m_home->home() + u'/';
    QVERIFY(QDir().mkpath(home + "sorted"));
    // Looping is off so that the row with the twin last has nowhere to go and stays on the renamed
    // RAW, instead of starting again at a.png.
    Form1->Loop1->setChecked(false);
    TFrmSlide* w = openSorting(picture, names);
    QVERIFY(w);
    // Another window holds the twin alone.
    const QString twinName = picture == "x.dng" ? "x.jpg" : "x.dng";
    // Opening this window makes it the active one, so the sorted window is activated again before
    // the key is pressed. Its single entry must follow the twin as well, which listsAgreeWithDisk
    // checks at the end.
    Form1->openPaths({path(twinName)});
    QCOMPARE(Form1->slideWindows().size(), 2);
    Form1->activateSlide(w);
    w->setFocus();
    pressWithDialog(key, key == Qt::Key_Q ? Qt::ControlModifier : Qt::NoModifier, [&] {
        // With an empty target the proposal of the dialog is accepted as it stands.
        if (!target.isEmpty())
            RenameDlg->EdtNewName->setText(home + target);
        QTest::keyClick(RenameDlg->EdtNewName, Qt::Key_Return);
    });
    QVERIFY(QFileInfo(home + twin).isFile());
    QVERIFY(!QFileInfo::exists(path(twinName)));
    QStringList expected;
    for (const QString& name : list)
        expected << home + name;
    QCOMPARE(w->SlideList, expected);
    QCOMPARE(w->SlideList.value(w->SlideIndex), home + shown);
    listsAgreeWithDisk();
}

// The last column is what the window shows after the undo, which must be what it showed before.
// Deleting b.png at 1 brings up x.dng; when b.png returns to 1, x.dng moves on to 2 and stays on
// screen. In a later run the freshly opened folder starts at a.png, and the undo doesn't leave it.
void TestFileCommands::undoneFileReturnsToItsLists_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("picture");
    // Undone after the program started again and opened the folder.
    QTest::addColumn<bool>("laterRun");
    QTest::addColumn<bool>("fromHistory");
    QTest::addColumn<QString>("shown");
    QTest::newRow("deleted") << "delete"
                             << "b.png" << false << false << "x.dng";
    QTest::newRow("deleted, undone in the history") << "delete"
                                                    << "b.png" << false << true << "x.dng";
    QTest::newRow("RAW filed with its twin") << "file"
                                             << "x.dng" << false << false << "z.png";
    QTest::newRow("deleted, undone in a later run") << "delete"
                                                    << "b.png" << true << false << "a.png";
    QTest::newRow("filed, undone in a later run") << "file"
                                                  << "b.png" << true << false << "a.png";
    QTest::newRow("RAW filed, undone in the history of a later run")
        << "file"
        << "x.dng" << true << true << "a.png";
}

// A file an undo brings back takes its old place in the lists that held it,
// and a window of its folder gains it in the list's order.
void TestFileCommands::undoneFileReturnsToItsLists() {
    QFETCH(QString, command);
    QFETCH(QString, picture);
    QFETCH(bool, laterRun);
    QFETCH(bool, fromHistory);
    QFETCH(QString, shown);
    // Comes first because it replaces the frame that openSorting then works in.
    deleteToTrash();
    TFrmSlide* w = openSorting(picture);
    QVERIFY(w);
    if (command == "delete")
        deleteShown();
    else
        pressWithDialog(Qt::Key_Q, Qt::ControlModifier,
                        [] { QTest::keyClick(RenameDlg->EdtNewName, Qt::Key_Return); });
    QVERIFY(!QFileInfo::exists(path(picture)));
    // With the first frame destroyed, no window remembers the old lists. The undo has to find its
    // step in what was kept between runs, and the file has to be sorted into a list that never
    // held it.
    if (laterRun) {
        destroyMainWindows();
        QVERIFY(m_home->show());
        Form1->SortList1->setChecked(true);
        Form1->openPaths({m_pics});
        w = Form1->activeSlide();
        QVERIFY(w);
        // Makes sure that the file is missing from the new list, so its presence later is the work
        // of the undo.
        QVERIFY(!w->SlideList.contains(path(picture)));
    }
    undo(fromHistory, path(picture));
    QVERIFY(QFileInfo(path(picture)).isFile());
    QStringList all;
    for (const QString& name : kSortingNames)
        all << path(name);
    QCOMPARE(w->SlideList, all);
    QCOMPARE(w->SlideList.value(w->SlideIndex), path(shown));
    listsAgreeWithDisk();
    // What shows under the returned name is the returned file.
    w->SlideIndex = int(all.indexOf(path(picture)));
    w->ShowCurrentPicture();
    // Each name has its own size, so b.png must come back as 10 x 6; a picture left over from a
    // neighbour would have another width.
    QCOMPARE(w->pictureSize(), sizeOf(picture));
}

// In the twin row the deleted file and the one in the small window differ: deleting x.dng takes
// x.jpg along, which empties the window that shows only x.jpg.
void TestFileCommands::oneFileWindowShowsItsPictureAgain_data() {
    // Where Del is pressed: the one-picture window itself, or a window
    // listing all the pictures.
    QTest::addColumn<bool>("inOwnWindow");
    QTest::addColumn<QString>("deleted");
    QTest::addColumn<QString>("single");
    QTest::addColumn<bool>("fromHistory");
    QTest::newRow("deleted in its window") << true << "b.png"
                                           << "b.png" << false;
    QTest::newRow("deleted in its window, undone in the history") << true << "b.png"
                                                                   << "b.png" << true;
    QTest::newRow("deleted in another window") << false << "b.png"
                                               << "b.png" << false;
    QTest::newRow("twin of a RAW deleted in another window") << false << "x.dng"
                                                             << "x.jpg" << false;
}

void TestFileCommands::oneFileWindowShowsItsPictureAgain() {
    QFETCH(bool, inOwnWindow);
    QFETCH(QString, deleted);
    QFETCH(QString, single);
    QFETCH(bool, fromHistory);
    deleteToTrash();
    TFrmSlide* list = openSorting(deleted);
    QVERIFY(list);
    Form1->openPaths({path(single)});
    TFrmSlide* one = Form1->activeSlide();
    QVERIFY(one && one != list);
    // The window opened last is active, so only the rows that delete from the full list have to
    // switch back to it.
    if (!inOwnWindow)
        Form1->activateSlide(list);
    Form1->activeSlide()->setFocus();
    deleteShown();
    QVERIFY(!QFileInfo::exists(path(single)));
    QVERIFY(one->SlideList.isEmpty());
    QCOMPARE(one->windowTitle(), QStringLiteral("[]"));
    // The step is looked up by the file Del was pressed on, even where the small window waits for
    // its twin.
    undo(fromHistory, path(deleted));
    // The emptied window must remember which file it held, since its list alone no longer tells.
    QCOMPARE(one->SlideList, QStringList{path(single)});
    QCOMPARE(one->SlideIndex, 0);
    QVERIFY2(one->windowTitle().startsWith(path(single) + "  "), qPrintable(one->windowTitle()));
    QCOMPARE(one->pictureSize(), sizeOf(single));
    QTRY_VERIFY(!one->picture().isNull());
    listsAgreeWithDisk();
}

// Switches the box by a real click, so the current state must be the opposite of `ask`; calling it
// twice with the same value fails. It works on the running frame and needs no restart.
void TestFileCommands::setAskBeforeFiling(bool ask) {
    bool driven = false;
    whenModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<TCategoriesDlg*>(modal);
        if (!dialog)
            return;
        driven = true;
        // Asking is the usual.
        QVERIFY(dialog->ChkAskBeforeFiling->isChecked() != ask);
        // A check box may be wider than its label and ignores clicks beyond it. Four pixels from
        // the left at half height hits the indicator itself.
        QTest::mouseClick(dialog->ChkAskBeforeFiling, Qt::LeftButton, {},
                          QPoint(4, dialog->ChkAskBeforeFiling->height() / 2));
        QCOMPARE(dialog->ChkAskBeforeFiling->isChecked(), ask);
        auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("Buttons"));
        QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
    });
    Form1->Categories1->trigger();
    QVERIFY2(driven, "the categories dialog never opened");
    // Waits for the frame to be active again, so that the keys pressed next reach it.
    QVERIFY(QTest::qWaitForWindowActive(Form1));
}

QString TestFileCommands::askSetting() const {
    return QSettings(settingsFilePath(), QSettings::IniFormat)
        .value("Ask Before Filing", "<none>")
        .toString();
}

// A taken name gets a number that must be free for the whole group. x001.dng would be free, but
// x001.jpg is taken, so RAW, twin and sidecar all become x2. The sidecar keeps the RAW's full name
// in front, x2.dng.xmp, and the two companions in the message are the twin and the sidecar.
void TestFileCommands::filingWithoutAsking_data() {
    QTest::addColumn<QString>("picture");
    // Names already in the category folder.
    QTest::addColumn<QStringList>("taken");
    // What the category folder holds of the picture's group afterwards.
    QTest::addColumn<QStringList>("filed");
    QTest::addColumn<QString>("next");
    QTest::addColumn<QString>("news");
    QTest::newRow("under its own name")
        << "b.png" << QStringList{} << QStringList{"b.png"} << "x.dng"
        << QString::fromUtf8("Moved b.png to error \u2014 Ctrl+Shift+Z undoes");
    QTest::newRow("its name taken")
        << "b.png" << QStringList{"b.png"} << QStringList{"b001.png"} << "x.dng"
        << QString::fromUtf8("Moved b.png to error as b001.png \u2014 Ctrl+Shift+Z undoes");
    // The first free number is taken by the twin's name.
    QTest::newRow("RAW with twin and sidecar, names taken")
        << "x.dng" << QStringList{"x.dng", "x001.jpg"}
        << QStringList{"x2.dng", "x2.jpg", "x2.dng.xmp"} << "z.png"
        << QString::fromUtf8("Moved x.dng to error as x2.dng with 2 companion files "
                             "\u2014 Ctrl+Shift+Z undoes");
}

// Ctrl+Q with asking off files the picture at once, no dialog or box shown,
// its list entry following it and the window stepping on.
void TestFileCommands::filingWithoutAsking() {
    QFETCH(QString, picture);
    QFETCH(QStringList, taken);
    QFETCH(QStringList, filed);
    QFETCH(QString, next);
    QFETCH(QString, news);
    const QString error = m_home->home() + QStringLiteral("/pic/error/");
    QVERIFY(QDir().mkpath(error));
    for (const QString& name : taken)
        QVERIFY(writeFile(error + name, "taken"));
    // Written for all rows, but it goes with x.dng. In the b.png rows it must not be counted as a
    // companion.
    QVERIFY(writeFile(path("x.dng.xmp"), "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>"));
    setAskBeforeFiling(false);
    TFrmSlide* w = openSorting(picture);
    QVERIFY(w);
    // Kept because the command moves SlideIndex on. The filed picture's entry stays at this
    // position, as a twin that drops out lies behind it.
    const qsizetype at = w->SlideIndex;
    // A dialog that opened against expectation would be cancelled and counted, so the key press
    // returns and the test fails instead of hanging.
    ModalCanceller asked;
    QTest::keyClick(w, Qt::Key_Q, Qt::ControlModifier);
    QCOMPARE(asked.cancelled(), 0);
    QVERIFY(!QFileInfo::exists(path(picture)));
    for (const QString& name : filed)
        QVERIFY2(QFileInfo(error + name).isFile(),
                 qPrintable(name + " among " + QDir(error).entryList(QDir::Files).join(',')));
    // The files that were there first must still hold their text; a filing that overwrote one
    // would show here.
    for (const QString& name : taken)
        QCOMPARE(readFile(error + name), QByteArray("taken"));
    QCOMPARE(w->SlideList.value(at), error + filed.first());
    QCOMPARE(w->SlideList.value(w->SlideIndex), path(next));
    QCOMPARE(Form1->StatusBar1->currentMessage(), news);
    listsAgreeWithDisk();
    // One undo brings the whole group back.
    Form1->Undo1->trigger();
    QVERIFY(QFileInfo(path(picture)).isFile());
    for (const QString& name : filed)
        QVERIFY2(!QFileInfo::exists(error + name), qPrintable(name));
}

// The check box is kept between runs, as a "0" only while off.
void TestFileCommands::askBeforeFilingIsKept() {
    setAskBeforeFiling(false);
    // Closing the frame writes the setting, so the file is read after it.
    Form1->close();
    QCOMPARE(askSetting(), QStringLiteral("0"));
    destroyMainWindows();
    QVERIFY(m_home->show());
    TFrmSlide* w = openPictures(2);
    {
        // The canceller lives only in this block. Outlasting it, it would cancel the categories
        // dialog and the rename dialog that the steps below open on purpose.
        ModalCanceller asked;
        QTest::keyClick(w, Qt::Key_Q, Qt::ControlModifier);
        QCOMPARE(asked.cancelled(), 0);
    }
    QVERIFY(QFileInfo(m_home->home() + QStringLiteral("/pic/error/p0.png")).isFile());
    setAskBeforeFiling(true);
    // The window has stepped on to p1.png. That the dialog opens proves that asking is on again,
    // and rejecting it leaves the file in place.
    pressWithDialog(Qt::Key_Q, Qt::ControlModifier, [] { RenameDlg->reject(); });
    QVERIFY(QFileInfo(path("p1.png")).isFile());
    Form1->close();
    // Turning the box on again removes the key instead of storing a "1".
    QCOMPARE(askSetting(), QStringLiteral("<none>"));
}

void TestFileCommands::commandsTellWhatTheyDid_data() {
    QTest::addColumn<QString>("command");
    // Typed into the dialog, under the home folder.
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("news");
    // Ends the messages of commands that can be taken back. Deleting for good and the undo itself
    // come without it.
    const QString undoes = QString::fromUtf8(" \u2014 Ctrl+Shift+Z undoes");
    QTest::newRow("rename") << "rename"
                            << "pics/q.png" << "Renamed p0.png to q.png" + undoes;
    // Between folders the message names the target folder; within a folder it names the new file,
    // as the next row shows.
    QTest::newRow("copy elsewhere") << "copy"
                                    << "sorted/p0.png" << "Copied p0.png to sorted" + undoes;
    QTest::newRow("copy beside") << "copy"
                                 << "pics/q.png" << "Copied p0.png as q.png" + undoes;
    QTest::newRow("delete into the trash") << "trash"
                                           << "" << "Moved p0.png to the trash" + undoes;
    QTest::newRow("delete for good") << "delete"
                                     << "" << "Deleted p0.png for good";
    QTest::newRow("undo of a rename") << "undo"
                                      << "pics/q.png" << "Undone: q.png is p0.png again";
    QTest::newRow("undo from the trash") << "undo trash"
                                         << "" << "Undone: p0.png is back from the trash in pics";
}

// After each file command the status line says for a while what it did.
void TestFileCommands::commandsTellWhatTheyDid() {
    QFETCH(QString, command);
    QFETCH(QString, target);
    const QString home = m_home->home() + u'/';
    QVERIFY(QDir().mkpath(home + "sorted"));
    // Matches both "trash" and "undo trash", and must come before the pictures are opened, as it
    // replaces the frame. In the other rows init has removed the setting, so "delete" is for good.
    if (command.contains("trash"))
        deleteToTrash();
    openPictures(2);
    if (command == "delete" || command.contains("trash")) {
        deleteShown();
    } else {
        bool ran = false;
        whenModal([&](QWidget*) {
            ran = true;
            RenameDlg->EdtNewName->setText(home + target);
            QTest::keyClick(RenameDlg->EdtNewName, Qt::Key_Return);
            if (RenameDlg->isVisible())
                RenameDlg->reject();
        });
        // The rename button also serves the "undo" row, which needs a rename to take back.
        QTest::mouseClick(command == "copy" ? Form1->SBCopy : Form1->SpeedButton1, Qt::LeftButton);
        QVERIFY(ran);
    }
    // Matches "undo" and "undo trash". The undo's own message must take the place of the one its
    // command left.
    if (command.startsWith("undo"))
        undo(false, {});
    QTEST(Form1->StatusBar1->currentMessage(), "news");
}

// The class with Q_OBJECT is defined in a source file, so the code moc generates for it is
// included below, after the definition.
KORVANE_TEST_MAIN(TestFileCommands)
#include "test_filecommands.moc"
