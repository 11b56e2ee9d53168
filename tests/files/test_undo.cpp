/*
 * Drives the main window with keys, buttons and dialogs on real files and checks that undo puts
 * back what renames, moves, copies and deletes changed. Tests build a step with renameTo() or the
 * copy button, sometimes meddle with the files, then call undo() and compare the disk, the
 * window's SlideList and the text of the Undo1 action. All of them share m_home, a fresh home made
 * in init() and deleted in cleanup() after the windows are gone. Settings and the undo journal are
 * read when the windows are created, so tests that prepare those destroy the windows first and
 * then call show().
 */
#include "files/UCategories.h"
#include "files/URename.h"
#include "shell/OpenDialog.h"
#include "shell/UImgView.h"
#include "shell/app.h"
#include "slides/UMDISlide.h"
#include "support/sortinghome.h"
#include "support/testsupport.h"

#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QToolButton>
#include <cerrno>
#include <cstring>
#include <sys/mount.h>
#include <sys/stat.h>

// Taking back renames, moves and copies, and the category folders the user
// chooses.
class TestUndo : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // QtTest runs init() before and cleanup() after each test function and each data row, so every
    // row of undoRefused() starts with new pictures and no undo steps.
    void init();
    void cleanup();
    void categoryMoveUndone();
    void threeMovesUndoneInReverse();
    void undoAcrossFileSystems();
    void undoRefused_data();
    void undoRefused();
    void undoneCopyIsDeleted();
    void refusedStepCanBeDropped();
    void undoAfterRestart();
    void damagedJournalToldAtStart();
    void deleteToTrashUndone();
    void categorySettingsReadUsedWritten();
    void categoriesDialog_data();
    void categoriesDialog();

private:
    TFrmSlide* openPictures(int count) { return m_home->openPictures(count); }
    // Renames the current picture to target through F2 and the dialog.
    void renameTo(const QString& target, int key = Qt::Key_F2,
                  Qt::KeyboardModifiers mods = Qt::NoModifier);
    void undo();
    QString path(const QString& name) const { return m_home->path(name); }

    // Owned by the test object: created in init(), deleted in cleanup(). Paths taken from it are
    // valid only within one test.
    SortingHome* m_home = nullptr;
    QString m_pics;
};

namespace {

// The modification time the test pictures carry. A file that comes back with this time was
// restored with its old time, not merely written anew, which would stamp it with the present.
const QDateTime longAgo = SortingHome::pictureTime();

void appendTo(const QString& file) {
    // Appending six bytes changes the size as well as the modification time. The QFile closes on
    // return, so the bytes are on disk before the caller goes on to undo.
    QFile f(file);
    QVERIFY(f.open(QIODevice::Append));
    f.write("edited");
}

} // namespace

void TestUndo::init() {
    m_home = new SortingHome;
    m_pics = m_home->pics();
    // Removed before show(), because the windows take their settings from this file at the start.
    // Otherwise a root or trash choice saved by an earlier test would steer this one.
    QFile::remove(settingsFilePath());
    QVERIFY(m_home->show());
}

void TestUndo::cleanup() {
    // The windows go first, while the home and the files they work on still exist.
    destroyMainWindows();
    delete m_home;
}

void TestUndo::renameTo(const QString& target, int key, Qt::KeyboardModifiers mods) {
    // A dialog or message box from an earlier step may still hold the activation, and the key
    // below is meant for the main window.
    QVERIFY(QTest::qWaitForWindowActive(Form1));
    bool driven = false;
    // The handler is set up before the key press, because the dialog opens and closes within that
    // press. An empty target leaves the name the dialog proposes, which is how the category keys
    // are used: Ctrl+Q proposes a path in the folder of Q, and Enter accepts it.
    whenModal([&](QWidget* modal) {
        driven = modal == RenameDlg && QTest::qWaitForWindowActive(RenameDlg);
        if (!target.isEmpty())
            RenameDlg->EdtNewName->setText(target);
        QTest::keyClick(RenameDlg->EdtNewName, Qt::Key_Return);
        // Still visible after Enter means the dialog did not accept the name. It is closed by
        // force so that its modal loop ends and the test can report a failure instead of hanging.
        if (RenameDlg->isVisible()) {
            RenameDlg->KeepOpen = false;
            RenameDlg->reject();
        }
    });
    QTest::keyClick(Form1->activeSlide(), Qt::Key(key), mods);
    // Stays false when no dialog came up or another one did. A failing QVERIFY leaves only this
    // helper; the calling test is marked as failed but runs on.
    QVERIFY(driven);
}

void TestUndo::undo() {
    // The key goes to the active picture window, so one must be open. undoAfterRestart() has none
    // and triggers the action instead.
    QVERIFY(QTest::qWaitForWindowActive(Form1));
    QTest::keyClick(Form1->activeSlide(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
}

void TestUndo::categoryMoveUndone() {
    TFrmSlide* w = openPictures(3);
    QVERIFY(!Form1->Undo1->isEnabled());
    renameTo({}, Qt::Key_Q, Qt::ControlModifier);
    const QString moved = m_home->home() + QStringLiteral("/pic/error/p0.png");
    QVERIFY(QFileInfo::exists(moved));
    QVERIFY(Form1->Undo1->isEnabled());
    QCOMPARE(Form1->Undo1->text(), QStringLiteral("&Undo move of p0.png"));
    // Filing a picture steps the window on to the next one, here from index 0 to 1. Undo restores
    // the path in entry 0 but does not step back, so the index is still 1 afterwards.
    QCOMPARE(w->SlideIndex, 1);

    undo();
    QVERIFY(!QFileInfo::exists(moved));
    // Finding the file is not enough: its old modification time must have come back with it.
    QCOMPARE(QFileInfo(path("p0.png")).lastModified(), longAgo);
    QCOMPARE(w->SlideList.first(), path("p0.png"));
    QCOMPARE(w->SlideIndex, 1);
    QVERIFY(!Form1->Undo1->isEnabled());
    QCOMPARE(Form1->Undo1->text(), QStringLiteral("&Undo"));
}

void TestUndo::threeMovesUndoneInReverse() {
    // Each rename steps the window on, so the three calls in the loop act on p0, p1 and p2 in
    // turn, without any key in between.
    TFrmSlide* w = openPictures(3);
    for (const char* name : {"a.png", "b.png", "c.png"})
        renameTo(path(QLatin1String(name)));
    QCOMPARE(w->SlideList, (QStringList{path("a.png"), path("b.png"), path("c.png")}));
    // The menu text names the file by its old name, the one undo will bring back, so it says
    // p2.png and not c.png.
    QCOMPARE(Form1->Undo1->text(), QStringLiteral("&Undo rename of p2.png"));
    // The list after each undo, newest step first: c.png turns back into p2.png, then b.png into
    // p1.png, and a.png into p0.png last.
    const QStringList expected[] = {
        {path("a.png"), path("b.png"), path("p2.png")},
        {path("a.png"), path("p1.png"), path("p2.png")},
        {path("p0.png"), path("p1.png"), path("p2.png")},
    };
    for (const QStringList& list : expected) {
        undo();
        QCOMPARE(w->SlideList, list);
        for (const QString& file : list)
            QVERIFY2(QFileInfo::exists(file), qPrintable(file));
    }
    // Exactly three files means that no renamed file was left behind next to its restored
    // original.
    QCOMPARE(QDir(m_pics).entryList(QDir::Files).size(), 3);
    QVERIFY(!Form1->Undo1->isEnabled());
}

void TestUndo::undoAcrossFileSystems() {
    QTemporaryDir point;
    const QByteArray dir = QFile::encodeName(point.path());
    // Mounting needs privileges that an ordinary user lacks, so the test is skipped where it
    // fails. A file cannot simply be renamed between two file systems: its contents have to be
    // copied and the source removed, so time and permissions must be carried over explicitly.
    if (::mount("tmpfs", dir.constData(), "tmpfs", 0, "size=4m") != 0)
        QSKIP(qPrintable(QStringLiteral("cannot mount a tmpfs here: ") + std::strerror(errno)));
    // Unmounts on every way out, including a failed check that returns early. It is declared after
    // the temporary directory and therefore destroyed before it, so the directory is no longer a
    // mount point when it is removed. MNT_DETACH lets the unmount succeed even if something on it
    // is still in use.
    struct Unmount {
        QByteArray dir;
        ~Unmount() { ::umount2(dir.constData(), MNT_DETACH); }
    } unmount{dir};
    TFrmSlide* w = openPictures(2);
    QVERIFY(QFile::setPermissions(path("p0.png"), QFile::ReadOwner | QFile::WriteOwner));
    // Set without a trailing slash, while other tests use one. The file must land in the error
    // folder below the root either way.
    Form1->CategoryRoot() = point.path();
    renameTo({}, Qt::Key_Q, Qt::ControlModifier);
    QVERIFY(QFileInfo::exists(point.path() + QStringLiteral("/error/p0.png")));
    undo();
    const QFileInfo back(path("p0.png"));
    QVERIFY(back.exists());
    QCOMPARE(back.lastModified(), longAgo);
    // Group read is in the mask although it was never set. A copy created with common default
    // permissions would be readable by the group and fail here, while the restored file must be
    // private again.
    QCOMPARE(back.permissions() & (QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup),
             QFile::ReadOwner | QFile::WriteOwner);
    QVERIFY(!QFileInfo::exists(point.path() + QStringLiteral("/error/p0.png")));
    QCOMPARE(w->SlideList.first(), path("p0.png"));
}

void TestUndo::undoRefused_data() {
    // For each row: copy selects the copy button instead of a rename, meddle names what is done to
    // the files afterwards, and reason is a part of the expected error text.
    QTest::addColumn<bool>("copy");
    QTest::addColumn<QString>("meddle");
    // Whether the meddling is done to the step's old file (a copy's
    // original) rather than to the file the step made.
    QTest::addColumn<bool>("onOriginal");
    QTest::addColumn<QString>("reason");
    QTest::newRow("old name retaken") << false << "retake" << false << "has been taken meanwhile";
    QTest::newRow("moved file changed") << false << "edit" << false << "has changed since";
    QTest::newRow("moved file gone") << false << "remove" << false << "no longer exists";
    QTest::newRow("copy edited") << true << "edit" << false << "has changed since";
    // The overwrite rows alter one byte and put size and time back, so that only a look at the
    // contents can tell the difference.
    QTest::newRow("copy edited, same size and time")
        << true << "overwrite" << false << "is no longer the same";
    // The copy may be the last one left: it must never go.
    QTest::newRow("copy's original deleted") << true << "remove" << true << "is the only one left";
    QTest::newRow("copy's original edited")
        << true << "edit" << true << "has changed since it was copied";
    QTest::newRow("copy's original edited, same size and time")
        << true << "overwrite" << true << "is no longer the same";
}

void TestUndo::undoRefused() {
    QFETCH(bool, copy);
    QFETCH(QString, meddle);
    QFETCH(bool, onOriginal);
    QFETCH(QString, reason);
    TFrmSlide* w = openPictures(2);
    const QString target = path("new.png");
    if (copy) {
        // The watched dialog must be answered from here, because the click on the copy button does
        // not return until the dialog is closed.
        whenModal([&](QWidget*) {
            RenameDlg->EdtNewName->setText(target);
            QTest::keyClick(RenameDlg->EdtNewName, Qt::Key_Return);
        });
        QTest::mouseClick(Form1->SBCopy, Qt::LeftButton);
    } else {
        renameTo(target);
    }
    QVERIFY(QFileInfo::exists(target));
    const QString undoText = Form1->Undo1->text();

    // After a rename p0.png is gone, so onOriginal makes sense only for copies, where both files
    // exist.
    const QString victim = onOriginal ? path("p0.png") : target;
    if (meddle == "retake") {
        // A new picture now occupies the old name. Moving new.png back would overwrite it, so undo
        // has to refuse.
        QVERIFY(writePicture(path("p0.png"), 3, 3, Qt::blue));
    } else if (meddle == "edit") {
        appendTo(victim);
    } else if (meddle == "remove") {
        QVERIFY(QFile::remove(victim));
    } else {
        // Other bytes, then the old size and time put back by hand.
        QFile f(victim);
        QVERIFY(f.open(QIODevice::ReadWrite));
        const qint64 size = f.size();
        const QDateTime modified = f.fileTime(QFileDevice::FileModificationTime);
        QVERIFY(f.seek(size / 2));
        f.write("x");
        // The byte must reach the file before the time is set. A write left in the buffer until
        // close() would stamp the file with the present time again.
        QVERIFY(f.flush());
        QVERIFY(f.setFileTime(modified, QFileDevice::FileModificationTime));
        f.close();
        QCOMPARE(QFileInfo(victim).size(), size);
        QCOMPARE(QFileInfo(victim).lastModified(), modified);
    }
    // The file that undo could have destroyed: the newcomer at the old name for retake, otherwise
    // the renamed file or the copy. Its bytes are read after the meddling and compared once undo
    // has refused.
    const QString keptFile = meddle == "retake" ? path("p0.png") : target;
    const QByteArray before = [&] {
        QFile f(keptFile);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    // The only case in which the step's file is missing before undo is even tried, so there is
    // nothing to read or compare.
    const bool targetGone = meddle == "remove" && !onOriginal;

    MessageBoxWatcher boxes;
    undo();
    QCOMPARE(boxes.seen().size(), 1);
    QCOMPARE(boxes.seen()[0].title, QStringLiteral("Error"));
    QVERIFY2(boxes.seen()[0].text.contains(reason), qPrintable(boxes.seen()[0].text));
    // Nothing was overwritten or deleted, and the step waits to be retried.
    QFile kept(keptFile);
    if (!targetGone) {
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), before);
    }
    QCOMPARE(QFileInfo::exists(target), !targetGone);
    QVERIFY(Form1->Undo1->isEnabled());
    // The same text as before shows that the refused step is still the next one to be undone. The
    // list must go on naming the target, since nothing moved.
    QCOMPARE(Form1->Undo1->text(), undoText);
    QCOMPARE(w->SlideList.first(), target);
    // The error box takes the activation, and the main window must get it back once the box is
    // closed.
    QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(Form1));
}

void TestUndo::undoneCopyIsDeleted() {
    TFrmSlide* w = openPictures(2);
    const QString copy = path("copy.png");
    whenModal([&](QWidget*) {
        RenameDlg->EdtNewName->setText(copy);
        QTest::keyClick(RenameDlg->EdtNewName, Qt::Key_Return);
    });
    QTest::mouseClick(Form1->SBCopy, Qt::LeftButton);
    QVERIFY(QFileInfo::exists(copy));
    // The copy has taken the place of p0.png in the list, so undo must both delete the new file
    // and put the original back in entry 0.
    QCOMPARE(Form1->Undo1->text(), QStringLiteral("&Undo copy of p0.png"));
    // Only its metadata changed: the bytes still match, so it may go.
    QVERIFY(QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner));
    undo();
    QVERIFY(!QFileInfo::exists(copy));
    QVERIFY(QFileInfo::exists(path("p0.png")));
    QCOMPARE(w->SlideList.first(), path("p0.png"));
    QCOMPARE(w->SlideIndex, 1);
}

void TestUndo::undoAfterRestart() {
    openPictures(3);
    renameTo({}, Qt::Key_Q, Qt::ControlModifier);
    const QString moved = m_home->home() + QStringLiteral("/pic/error/p0.png");
    QVERIFY(QFileInfo::exists(moved));
    // The program ends and starts again, with nothing left in memory.
    destroyMainWindows();
    // Creates the windows again in the same home, so the undo step can only come from what was
    // stored on disk.
    QVERIFY(m_home->show());
    QVERIFY(Form1->Undo1->isEnabled());
    QCOMPARE(Form1->Undo1->text(), QStringLiteral("&Undo move of p0.png"));
    Form1->Undo1->trigger();
    QVERIFY(!QFileInfo::exists(moved));
    QCOMPARE(QFileInfo(path("p0.png")).lastModified(), longAgo);
    QVERIFY(!Form1->Undo1->isEnabled());
}

void TestUndo::damagedJournalToldAtStart() {
    // The windows made by init() must be gone before the journal is replaced, and the new ones
    // must find the damaged file when they start.
    destroyMainWindows();
    const QString journal = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
                            QStringLiteral("/journal.sqlite");
    // Makes sure that the journal about to be overwritten lies in the test's own home and not in
    // that of the user running the tests.
    QVERIFY2(journal.startsWith(m_home->dataHome()), qPrintable(journal));
    QFile f(journal);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("garbage that is no database");
    f.close();
    // Created before show(), because the message appears while the program starts.
    MessageBoxWatcher boxes;
    QVERIFY(m_home->show());
    QCOMPARE(boxes.seen().size(), 1);
    QVERIFY2(boxes.seen()[0].text.contains(QStringLiteral("a new one started")),
             qPrintable(boxes.seen()[0].text));
    // The damaged file is not thrown away: it is kept beside the new journal under a name of its
    // own, and there must be exactly one.
    QCOMPARE(QDir(QFileInfo(journal).path())
                 .entryList({QStringLiteral("journal.sqlite.damaged-*")}, QDir::Files)
                 .size(),
             1);
}

void TestUndo::refusedStepCanBeDropped() {
    TFrmSlide* w = openPictures(3);
    renameTo(path("a.png"));
    renameTo(path("b.png"));
    // Makes the newest step impossible to undo, while the older one, p0.png to a.png, remains
    // possible.
    QVERIFY(QFile::remove(path("b.png")));
    QCOMPARE(Form1->Undo1->text(), QStringLiteral("&Undo rename of p1.png"));

    // Kept when the user only closes the box: it may be retried later.
    MessageBoxWatcher boxes(QMessageBox::Ok);
    undo();
    QCOMPARE(boxes.seen().size(), 1);
    QCOMPARE(Form1->Undo1->text(), QStringLiteral("&Undo rename of p1.png"));

    // The answer given to boxes from now on. Discard drops the refused step without touching a
    // file, so the next text names p0.png and p1.png does not reappear.
    boxes.setAnswer(QMessageBox::Discard);
    undo();
    QCOMPARE(boxes.seen().size(), 2);
    QVERIFY2(boxes.seen()[1].text.contains("no longer exists"), qPrintable(boxes.seen()[1].text));
    QCOMPARE(Form1->Undo1->text(), QStringLiteral("&Undo rename of p0.png"));
    QVERIFY(!QFileInfo::exists(path("p1.png")));

    // The older step is reachable again.
    undo();
    // The count is cumulative, so two still means that this undo raised no box.
    QCOMPARE(boxes.seen().size(), 2);
    QVERIFY(QFileInfo::exists(path("p0.png")));
    QVERIFY(!QFileInfo::exists(path("a.png")));
    QCOMPARE(w->SlideList.first(), path("p0.png"));
    QVERIFY(!Form1->Undo1->isEnabled());
}

void TestUndo::categorySettingsReadUsedWritten() {
    // Settings are read when the windows start, so they are written between two runs.
    destroyMainWindows();
    const QString root = m_home->home() + QStringLiteral("/sorted/");
    const QString special = m_home->home() + QStringLiteral("/special");
    QVERIFY(QDir().mkpath(root + QStringLiteral("animals")));
    QVERIFY(QDir().mkpath(special));
    {
        // The braces matter: QSettings writes its changes out at the latest when it is destroyed,
        // and that must happen before show() reads the file.
        QSettings s(settingsFilePath(), QSettings::IniFormat);
        s.setValue("Category Root", root);
        // A folder set for one letter wins over the root. With both values set, Ctrl+Q files
        // p0.png in special, while Ctrl+A has no value of its own and files p1.png in animals
        // below the root.
        s.setValue("Category Q", special);
    }
    QVERIFY(m_home->show());
    openPictures(3);
    renameTo({}, Qt::Key_Q, Qt::ControlModifier);
    QVERIFY(QFileInfo::exists(special + QStringLiteral("/p0.png")));
    renameTo({}, Qt::Key_A, Qt::ControlModifier);
    QVERIFY(QFileInfo::exists(root + QStringLiteral("animals/p1.png")));
    // Closed properly before being destroyed, so that the settings are saved the way they are when
    // a user quits.
    Form1->close();
    destroyMainWindows();

    QSettings s(settingsFilePath(), QSettings::IniFormat);
    QCOMPARE(s.value("Category Root").toString(), root);
    QCOMPARE(s.value("Category Q").toString(), special);
    // A folder that merely follows from the root must not be saved as a choice. Once stored, it
    // would no longer move when the root changes.
    QVERIFY(!s.contains("Category A"));
    // cleanup() destroys the main windows again, so a set is put back for it.
    createMainWindows();
}

void TestUndo::categoriesDialog_data() {
    QTest::addColumn<bool>("ok");
    QTest::newRow("OK") << true;
    QTest::newRow("Cancel") << false;
}

void TestUndo::categoriesDialog() {
    QFETCH(bool, ok);
    const QString chosen = m_home->home() + QStringLiteral("/birds");
    const QString root = m_home->home() + QStringLiteral("/r/");
    bool driven = false;
    whenModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<TCategoriesDlg*>(modal);
        if (!dialog)
            return;
        driven = true;
        // Nothing has been chosen yet, but the fields show the folders in effect. The folders are
        // indexed by letter from A at 0, so 16 is Q and 1 is B.
        QCOMPARE(dialog->EdtCategoryRoot->text(), m_home->home() + QStringLiteral("/pic/"));
        QCOMPARE(dialog->EdtCategory[16]->text(), m_home->home() + QStringLiteral("/pic/error"));
        dialog->EdtCategory[1]->setText(chosen);
        // Selects the old root so that the typed one replaces it instead of being appended.
        dialog->EdtCategoryRoot->selectAll();
        QTest::keyClicks(dialog->EdtCategoryRoot, root);
        // Letters that follow the root move with it; the chosen one stays.
        QCOMPARE(dialog->EdtCategory[16]->text(), root + QStringLiteral("error"));
        QCOMPARE(dialog->EdtCategory[1]->text(), chosen);
        auto* buttons = dialog->findChild<QDialogButtonBox*>();
        QTest::mouseClick(buttons->button(ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel),
                          Qt::LeftButton);
    });
    Form1->Categories1->trigger();
    QVERIFY(driven);
    // An empty value stands for the default, so Cancel must leave both empty and not store the
    // paths the dialog showed.
    QCOMPARE(Form1->CategoryRoot(), ok ? root : QString());
    QCOMPARE(Form1->CategoryFolders()[1], ok ? chosen : QString());
    // Empty after OK too, although the field showed a full path: Q was never chosen and goes on
    // following the root.
    QVERIFY(Form1->CategoryFolders()[16].isEmpty());
}

void TestUndo::deleteToTrashUndone() {
    TFrmSlide* w = openPictures(3);
    bool driven = false;
    whenModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<TCategoriesDlg*>(modal);
        if (!dialog)
            return;
        // Deleting for good stays the default.
        driven = !dialog->ChkDeleteToTrash->isChecked();
        QTest::keyClick(dialog->ChkDeleteToTrash, Qt::Key_Space);
        QTest::mouseClick(dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok),
                          Qt::LeftButton);
    });
    Form1->Categories1->trigger();
    QVERIFY(driven);
    QVERIFY(QTest::qWaitForWindowActive(Form1));
    // Enter steps on to p1.png, so the delete hits a picture in the middle of the list and not the
    // first.
    QTest::keyClick(w, Qt::Key_Return);
    QCOMPARE(w->SlideIndex, 1);
    MessageBoxWatcher boxes(QMessageBox::Yes);
    QTest::keyClick(w, Qt::Key_Delete);
    QCOMPARE(boxes.seen().size(), 1);
    QCOMPARE(boxes.seen()[0].text,
             QStringLiteral("Are you sure you want to move the file to the trash : \r\n") +
                 path("p1.png"));
    QVERIFY(!QFileInfo::exists(path("p1.png")));
    // The trash keeps each file in two parts, the file itself under files and a record of where it
    // came from under info. Deleting must create both, and undo must remove both again.
    const QString trash = m_home->dataHome() + QStringLiteral("/Trash");
    QVERIFY(QFileInfo::exists(trash + QStringLiteral("/files/p1.png")));
    QVERIFY(QFileInfo::exists(trash + QStringLiteral("/info/p1.png.trashinfo")));
    QCOMPARE(Form1->Undo1->text(), QStringLiteral("&Undo delete of p1.png"));

    undo();
    QVERIFY(QFileInfo::exists(path("p1.png")));
    QCOMPARE(QFileInfo(path("p1.png")).lastModified(), longAgo);
    QVERIFY(QDir(trash + QStringLiteral("/files")).isEmpty());
    QVERIFY(QDir(trash + QStringLiteral("/info")).isEmpty());
    QVERIFY(!Form1->Undo1->isEnabled());
    // The choice is kept with the other settings.
    Form1->close();
    destroyMainWindows();
    // Read through a new QSettings object after the windows are gone. An INI file returns its
    // values as strings, hence the comparison with "1".
    QCOMPARE(QSettings(settingsFilePath(), QSettings::IniFormat).value("Delete To Trash"),
             QVariant("1"));
    createMainWindows();
}

// The moc output is included below because the class with Q_OBJECT is declared in this source file
// and not in a header.
KORVANE_TEST_MAIN(TestUndo)
#include "test_undo.moc"
