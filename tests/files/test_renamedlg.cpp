/*
 * Runs the rename and copy dialog against real files in a temporary folder, with keys and mouse
 * clicks, and checks the dialog's fields, the folder list and the disk afterwards. Most tests lay
 * out files, set TargetDir and hand runDialog() a lambda that acts while the modal dialog is open;
 * the outcome is then read from the exit code, ResultName and the folder the main form remembers.
 * The dialog and the main form are globals, made before and destroyed after each test, so settings
 * do not carry over. Within one test they do carry over from one showing to the next.
 */
#include "files/URename.h"
#include "files/dirlistbox.h"
#include "shell/UImgView.h"
#include "shell/app.h"
#include "support/testsupport.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStorageInfo>

namespace {

// Looks the box up at each call instead of keeping a pointer, because the windows are made and
// destroyed around each test.
QLineEdit* nameBox() {
    return RenameDlg->EdtNewName;
}

// Replaces the name box's text by typing, as a user would.
void typeName(const QString& text) {
    // When the dialog opens, only the name without folder and extension is selected. Without
    // selectAll() the typed path would land in the middle of the old one.
    nameBox()->selectAll();
    QTest::keyClicks(nameBox(), text);
}

} // namespace

class TestRenameDlg : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls init() and cleanup() around each data row too, so a row finds none of the
    // files an earlier row made.
    void init();
    void cleanup();
    void layout_data();
    void layout();
    void okTwiceAfterTakenTarget();
    void unchangedNameClosesAndSetsRenameDir();
    void f2RestoresOldName();
    void cancelWaysGiveEmptyResult_data();
    void cancelWaysGiveEmptyResult();
    void cancelAfterFailedOkCloses();
    void copyKeepsSource();
    void failedCopyKeepsTypedName();
    void selectionAtActivation_data();
    void selectionAtActivation();
    void startFolder();
    void failedRenameTellsCause();
    void folderListAndDrives();
    void newFolder();
    void clicksQueuedWhileBusy();

private:
    // Shows the dialog modally for file and runs drive while it is open.
    int runDialog(int mode, const QString& file, const std::function<void()>& drive);
    // Owned by the test: made in init(), deleted in cleanup(). Deleting it also removes the folder
    // with the files in it.
    QTemporaryDir* m_tmp = nullptr;
    // Holds the file to be moved or copied, while m_dst is the usual target. They are siblings, so
    // the same file name can exist in both.
    QString m_src;
    QString m_dst;
};

void TestRenameDlg::init() {
    createMainWindows();
    m_tmp = new QTemporaryDir;
    QDir(m_tmp->path()).mkdir(QStringLiteral("src"));
    QDir(m_tmp->path()).mkdir(QStringLiteral("dst"));
    m_src = m_tmp->filePath(QStringLiteral("src"));
    m_dst = m_tmp->filePath(QStringLiteral("dst"));
}

void TestRenameDlg::cleanup() {
    // The windows go first, while the folders they may be showing still exist.
    destroyMainWindows();
    delete m_tmp;
}

// Mode 1 renames and mode 2 copies. A failed QVERIFY or QCOMPARE inside drive leaves only the
// lambda, so the checks that follow runDialog() in the test still run.
int TestRenameDlg::runDialog(int mode, const QString& file, const std::function<void()>& drive) {
    RenameDlg->Mode = mode;
    // The dialog is not handed the file directly but takes it from the main form, so this must be
    // set before exec().
    Form1->CurrentFile() = file;
    bool ran = false;
    // Has to be set up before exec(), which returns only after the dialog has closed. The lambda
    // holds ran and drive by reference, so it must run while this function is still active.
    whenModal([&](QWidget* modal) {
        ran = true;
        // The name box has the focus only once the dialog is the active window.
        if (modal == RenameDlg && QTest::qWaitForWindowActive(RenameDlg))
            drive();
        // A check that failed inside must not leave the dialog open for ever.
        if (RenameDlg->isVisible()) {
            RenameDlg->KeepOpen = false;
            RenameDlg->reject();
        }
    });
    const int result = RenameDlg->exec();
    if (!ran)
        qWarning("the dialog was never driven");
    // -1 is neither QDialog::Accepted (1) nor Rejected (0), so a dialog that was never driven
    // cannot pass for a cancelled one.
    return ran ? result : -1;
}

// Positions are relative to each widget's parent. An empty caption stands for a widget that is not
// a push button; layout() compares captions for push buttons only.
void TestRenameDlg::layout_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("caption");
    QTest::newRow("btnNew") << "btnNew" << QRect(24, 0, 73, 17) << "New";
    QTest::newRow("BOkTop") << "BOkTop" << QRect(123, 1, 75, 25) << "OK";
    QTest::newRow("BCancelTop") << "BCancelTop" << QRect(203, 1, 75, 25) << "Cancel";
    QTest::newRow("Bevel1") << "Bevel1" << QRect(8, 30, 289, 461) << "";
    QTest::newRow("EdtNewName") << "EdtNewName" << QRect(20, 36, 261, 21) << "";
    QTest::newRow("DLBRename") << "DLBRename" << QRect(20, 60, 261, 401) << "";
    QTest::newRow("OKBtn") << "OKBtn" << QRect(83, 496, 75, 25) << "OK";
    QTest::newRow("CancelBtn") << "CancelBtn" << QRect(163, 496, 75, 25) << "Cancel";
}

void TestRenameDlg::layout() {
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QCOMPARE(RenameDlg->objectName(), QStringLiteral("RenameDlg"));
    // This is the title before the first showing. Once shown, it depends on the mode: "Rename
    // file" with a small f for mode 1, "Copy file" for mode 2.
    QCOMPARE(RenameDlg->windowTitle(), QStringLiteral("Rename File"));
    QCOMPARE(RenameDlg->size(), QSize(307, 529));
    auto* w = RenameDlg->findChild<QWidget*>(name);
    QVERIFY(w);
    // QTEST fetches the "geometry" column itself, which is why there is no QFETCH for it above.
    QTEST(w->geometry(), "geometry");
    if (auto* b = qobject_cast<QPushButton*>(w))
        QCOMPARE(b->text(), caption);
    QCOMPARE(RenameDlg->Label1->text(), QStringLiteral("Enter new name :"));
    QCOMPARE(RenameDlg->Label1->pos(), QPoint(23, 20));
    QCOMPARE(RenameDlg->DCBRename->pos(), QPoint(25, 465));
    QCOMPARE(RenameDlg->DCBRename->width(), 256);
    // Return in a QDialog goes to the default button, and other tests here press Return in the
    // name box to mean OK.
    QVERIFY(RenameDlg->OKBtn->isDefault());
}

// A taken target does not end a rename: the dialog stays open with a free name filled in, and a
// second OK takes it.
void TestRenameDlg::okTwiceAfterTakenTarget() {
    MessageBoxWatcher boxes;
    const QString source = m_src + QStringLiteral("/img7.jpg");
    QVERIFY(writeFile(source, "moving"));
    QVERIFY(writeFile(m_dst + QStringLiteral("/img7.jpg"), "taken"));
    // Sets the number that is proposed: the highest one in the target folder is 12, so the next
    // name is img13, although img8 is free as well.
    QVERIFY(writeFile(m_dst + QStringLiteral("/img12.jpg"), "other"));
    RenameDlg->TargetDir = m_dst;
    const int result = runDialog(1, source, [&] {
        QCOMPARE(RenameDlg->windowTitle(), QStringLiteral("Rename file"));
        QCOMPARE(nameBox()->text(), m_dst + QStringLiteral("/img7.jpg"));
        QCOMPARE(nameBox()->selectedText(), QStringLiteral("img7"));
        QTRY_VERIFY(nameBox()->hasFocus()); // activation is asynchronous
        QTest::keyClick(nameBox(), Qt::Key_Return);
        QVERIFY(RenameDlg->isVisible());
        QCOMPARE(nameBox()->text(), m_dst + QStringLiteral("/img13.jpg"));
        // Counted from the start of the path: the slash is at m_dst.size(), "img" takes the next
        // three places, so the first digit is at +4. Only that one digit of "13" is selected.
        QCOMPARE(nameBox()->selectionStart(), int(m_dst.size()) + 4);
        QCOMPARE(nameBox()->selectedText(), QStringLiteral("1"));
        // After a refused OK ResultName is the source path, not the proposal and not empty; empty
        // is the sign of a cancel.
        QCOMPARE(RenameDlg->ResultName, source);
        // The refused close already remembered the file's folder.
        QCOMPARE(Form1->RenameDir(), m_src);
        QTest::mouseClick(RenameDlg->BOkTop, Qt::LeftButton);
    });
    QCOMPARE(result, int(QDialog::Accepted));
    QCOMPARE(RenameDlg->ResultName, m_dst + QStringLiteral("/img13.jpg"));
    QCOMPARE(readFile(m_dst + QStringLiteral("/img13.jpg")), QByteArray("moving"));
    QCOMPARE(readFile(m_dst + QStringLiteral("/img7.jpg")), QByteArray("taken"));
    QVERIFY(!QFileInfo::exists(source));
    QCOMPARE(Form1->RenameDir(), m_dst);
    QCOMPARE(RenameDlg->TargetDir, m_dst);
    // A taken name is answered by the new proposal alone. A missing target folder does bring up a
    // message, see failedRenameTellsCause().
    QVERIFY(boxes.seen().isEmpty());
}

void TestRenameDlg::unchangedNameClosesAndSetsRenameDir() {
    const QString source = m_src + QStringLiteral("/a.jpg");
    QVERIFY(writeFile(source, "same"));
    RenameDlg->TargetDir = m_src;
    // Starts from a different folder, so that the last check proves the dialog wrote the file's
    // own folder.
    Form1->RenameDir() = m_dst;
    const int result = runDialog(1, source, [&] {
        QCOMPARE(nameBox()->text(), source);
        QTest::keyClick(nameBox(), Qt::Key_Return);
    });
    QCOMPARE(result, int(QDialog::Accepted));
    QCOMPARE(RenameDlg->ResultName, source);
    QCOMPARE(RenameDlg->OldName, source);
    QCOMPARE(readFile(source), QByteArray("same"));
    QCOMPARE(Form1->RenameDir(), m_src);
}

void TestRenameDlg::f2RestoresOldName() {
    const QString source = m_src + QStringLiteral("/a.jpg");
    QVERIFY(writeFile(source, "x"));
    RenameDlg->TargetDir = m_dst;
    runDialog(1, source, [&] {
        // Typing replaces the selected "a" and leaves folder and extension alone, which gives
        // zz.jpg in m_dst.
        QTest::keyClicks(nameBox(), QStringLiteral("zz"));
        QCOMPARE(nameBox()->text(), m_dst + QStringLiteral("/zz.jpg"));
        QTest::keyClick(nameBox(), Qt::Key_F2);
        // F2 brings back the whole old path, so the folder returns to m_src as well, not just the
        // name.
        QCOMPARE(nameBox()->text(), source);
        QTest::keyClick(nameBox(), Qt::Key_Escape);
    });
    QCOMPARE(readFile(source), QByteArray("x"));
}

void TestRenameDlg::cancelWaysGiveEmptyResult_data() {
    // "BCancelTop" and "CancelBtn" are object names that the test passes to findChild(); "esc" and
    // "close" have branches of their own.
    QTest::addColumn<QString>("way");
    QTest::newRow("Esc") << "esc";
    QTest::newRow("top Cancel") << "BCancelTop";
    QTest::newRow("bottom Cancel") << "CancelBtn";
    QTest::newRow("close box") << "close";
}

void TestRenameDlg::cancelWaysGiveEmptyResult() {
    QFETCH(QString, way);
    const QString source = m_src + QStringLiteral("/a.jpg");
    QVERIFY(writeFile(source, "x"));
    RenameDlg->TargetDir = m_dst;
    // A folder no other step uses, so any write to the remembered folder would show.
    Form1->RenameDir() = QStringLiteral("/unchanged");
    const int result = runDialog(1, source, [&] {
        QTest::keyClicks(nameBox(), QStringLiteral("b"));
        if (way == QLatin1String("esc"))
            QTest::keyClick(nameBox(), Qt::Key_Escape);
        else if (way == QLatin1String("close"))
            RenameDlg->close();
        else
            QTest::mouseClick(RenameDlg->findChild<QPushButton*>(way), Qt::LeftButton);
        // Must be checked in here: runDialog() rejects a dialog that is still open, so the exit
        // code would be Rejected even if this way of cancelling did nothing.
        QVERIFY(!RenameDlg->isVisible());
    });
    QCOMPARE(result, int(QDialog::Rejected));
    QVERIFY(RenameDlg->ResultName.isEmpty());
    QCOMPARE(readFile(source), QByteArray("x"));
    QVERIFY(QDir(m_dst).isEmpty());
    QCOMPARE(Form1->RenameDir(), QStringLiteral("/unchanged"));
}

void TestRenameDlg::cancelAfterFailedOkCloses() {
    const QString source = m_src + QStringLiteral("/a.jpg");
    QVERIFY(writeFile(source, "x"));
    QVERIFY(writeFile(m_dst + QStringLiteral("/a.jpg"), "taken"));
    RenameDlg->TargetDir = m_dst;
    const int result = runDialog(1, source, [&] {
        QTest::keyClick(nameBox(), Qt::Key_Return);
        QVERIFY(RenameDlg->isVisible());
        QTest::mouseClick(RenameDlg->CancelBtn, Qt::LeftButton);
        // As with the other ways to cancel, only this check tells a working Cancel from the
        // clean-up in runDialog(). The refused OK before it must not keep the dialog open.
        QVERIFY(!RenameDlg->isVisible());
    });
    QCOMPARE(result, int(QDialog::Rejected));
    QVERIFY(RenameDlg->ResultName.isEmpty());
    QCOMPARE(readFile(source), QByteArray("x"));
    QCOMPARE(readFile(m_dst + QStringLiteral("/a.jpg")), QByteArray("taken"));
}

void TestRenameDlg::copyKeepsSource() {
    const QString source = m_src + QStringLiteral("/a.jpg");
    QVERIFY(writeFile(source, "copied"));
    RenameDlg->TargetDir = m_dst;
    const int result = runDialog(2, source, [&] {
        QCOMPARE(RenameDlg->windowTitle(), QStringLiteral("Copy file"));
        QTest::mouseClick(RenameDlg->OKBtn, Qt::LeftButton);
    });
    QCOMPARE(result, int(QDialog::Accepted));
    QCOMPARE(RenameDlg->ResultName, m_dst + QStringLiteral("/a.jpg"));
    QCOMPARE(readFile(source), QByteArray("copied"));
    QCOMPARE(readFile(m_dst + QStringLiteral("/a.jpg")), QByteArray("copied"));
    QCOMPARE(Form1->RenameDir(), m_dst);
}

// Unlike a rename, a copy onto a taken name proposes no other one: the text stays as it was, and
// no message appears.
void TestRenameDlg::failedCopyKeepsTypedName() {
    MessageBoxWatcher boxes;
    const QString source = m_src + QStringLiteral("/a.jpg");
    QVERIFY(writeFile(source, "x"));
    QVERIFY(writeFile(m_dst + QStringLiteral("/a.jpg"), "taken"));
    RenameDlg->TargetDir = m_dst;
    runDialog(2, source, [&] {
        QTest::keyClick(nameBox(), Qt::Key_Return);
        QVERIFY(RenameDlg->isVisible());
        QCOMPARE(nameBox()->text(), m_dst + QStringLiteral("/a.jpg"));
        QCOMPARE(RenameDlg->ResultName, source);
        QTest::keyClick(nameBox(), Qt::Key_Escape);
    });
    QCOMPARE(readFile(m_dst + QStringLiteral("/a.jpg")), QByteArray("taken"));
    QVERIFY(boxes.seen().isEmpty());
}

void TestRenameDlg::selectionAtActivation_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("selected");
    QTest::newRow("plain") << "pics"
                           << "photo.jpg"
                           << "photo";
    // Looking for the first ".jpg" in the whole path would stop inside the folder name.
    QTest::newRow("folder named like the extension") << "x.jpg"
                                                     << "photo.jpg"
                                                     << "photo";
    // Only the last extension is left out of the selection; cutting at the first ".jpg" would
    // select just "a".
    QTest::newRow("extension text in the name") << "pics"
                                                << "a.jpg.jpg"
                                                << "a.jpg";
    QTest::newRow("two dots") << "pics"
                              << "a.b.png"
                              << "a.b";
    QTest::newRow("no extension") << "pics"
                                  << "README"
                                  << "README";
    // The only dot is the first character, so nothing stands before the extension and the
    // selection is empty.
    QTest::newRow("dot file") << "pics"
                              << ".profile"
                              << "";
}

void TestRenameDlg::selectionAtActivation() {
    QFETCH(QString, folder);
    QFETCH(QString, file);
    QFETCH(QString, selected);
    const QString dir = m_tmp->filePath(folder);
    // The folder must exist, since the list does not move to a TargetDir that is missing. The file
    // itself is never made; Esc ends the dialog before it is needed.
    QDir().mkpath(dir);
    RenameDlg->TargetDir = dir;
    runDialog(1, m_src + u'/' + file, [&] {
        QCOMPARE(nameBox()->text(), dir + u'/' + file);
        QCOMPARE(nameBox()->selectedText(), selected);
        // The cursor stands at the end of the selection: folder, one slash, then the selected
        // part. For "photo.jpg" that is dir.size() + 1 + 5.
        QCOMPARE(nameBox()->cursorPosition(), int(dir.size()) + 1 + int(selected.size()));
        QTest::keyClick(nameBox(), Qt::Key_Escape);
    });
}

// The three showings build on each other: the last one expects the list in m_src only because the
// second one left it there.
void TestRenameDlg::startFolder() {
    const QString source = m_src + QStringLiteral("/a.jpg");
    // While TargetDir is empty the remembered folder is used.
    Form1->RenameDir() = m_dst;
    runDialog(1, source, [&] {
        QCOMPARE(RenameDlg->DLBRename->directory(), m_dst);
        QCOMPARE(nameBox()->text(), m_dst + QStringLiteral("/a.jpg"));
        QTest::keyClick(nameBox(), Qt::Key_Escape);
    });
    // TargetDir wins over it.
    RenameDlg->TargetDir = m_src;
    runDialog(1, source, [&] {
        QCOMPARE(RenameDlg->DLBRename->directory(), m_src);
        QTest::keyClick(nameBox(), Qt::Key_Escape);
    });
    // A folder that is gone keeps the list where it was.
    RenameDlg->TargetDir = m_tmp->filePath(QStringLiteral("gone"));
    runDialog(1, source, [&] {
        QCOMPARE(RenameDlg->DLBRename->directory(), m_src);
        // The box follows the folder the list really shows, not the missing TargetDir.
        QCOMPARE(nameBox()->text(), source);
        QTest::keyClick(nameBox(), Qt::Key_Escape);
    });
}

void TestRenameDlg::failedRenameTellsCause() {
    MessageBoxWatcher boxes;
    const QString source = m_src + QStringLiteral("/a.jpg");
    QVERIFY(writeFile(source, "x"));
    const QString missing = m_tmp->filePath(QStringLiteral("nofolder"));
    RenameDlg->TargetDir = m_dst;
    runDialog(1, source, [&] {
        typeName(missing + QStringLiteral("/a.jpg"));
        QTest::keyClick(nameBox(), Qt::Key_Return);
        QVERIFY(RenameDlg->isVisible());
        // A name without a number gets 001 appended before the extension, even though the rename
        // failed for want of the folder and not because the name was taken.
        QCOMPARE(nameBox()->text(), missing + QStringLiteral("/a001.jpg"));
        QVERIFY(!nameBox()->hasSelectedText());
        // Behind the slash and the "a", just before the digits 001.
        QCOMPARE(nameBox()->cursorPosition(), int(missing.size()) + 2);
        QTest::keyClick(nameBox(), Qt::Key_Escape);
    });
    QCOMPARE(boxes.seen().size(), 1);
    QCOMPARE(boxes.seen()[0].title, QStringLiteral("Error"));
    QVERIFY2(boxes.seen()[0].text.contains(QStringLiteral("does not exist")),
             qPrintable(boxes.seen()[0].text));
    QCOMPARE(readFile(source), QByteArray("x"));
    // TargetDir has followed the typed path, though that folder does not exist and the dialog was
    // left with Esc.
    QCOMPARE(RenameDlg->TargetDir, missing);
}

void TestRenameDlg::folderListAndDrives() {
    for (const char* sub : {"b", "A", "c"})
        QVERIFY(QDir(m_dst).mkdir(QLatin1String(sub)));
    RenameDlg->TargetDir = m_dst;
    runDialog(1, m_src + QStringLiteral("/a.jpg"), [&] {
        DirectoryListBox* list = RenameDlg->DLBRename;
        QStringList folders;
        for (int i = 0; i < list->count(); ++i)
            folders << DirectoryListBox::folderOf(list->item(i));
        QStringList expected{m_dst + QStringLiteral("/A"), m_dst + QStringLiteral("/b"),
                             m_dst + QStringLiteral("/c")};
        // Puts every parent in front until cdUp() fails at the root. For /t/x/dst the list is /,
        // /t, /t/x, /t/x/dst and then the subfolders A, b and c; siblings of the parents do not
        // appear.
        for (QDir up(m_dst);;) {
            expected.prepend(up.absolutePath());
            if (!up.cdUp())
                break;
        }
        QCOMPARE(folders, expected);
        QCOMPARE(list->item(0)->text(), QStringLiteral("/"));

        QListWidgetItem* b = list->item(int(folders.indexOf(m_dst + QStringLiteral("/b"))));
        // One click enters a folder. Item views receive the mouse on their viewport, so the click
        // goes there. The item b must not be used afterwards, as changing folder replaces the
        // entries.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(b).center());
        QTRY_COMPARE(list->directory(), m_dst + QStringLiteral("/b"));
        QCOMPARE(nameBox()->text(), m_dst + QStringLiteral("/b/a.jpg"));

        QComboBox* drives = RenameDlg->DCBRename;
        QVERIFY(drives->count() >= 1);
        QCOMPARE(drives->currentData().toString(), QStorageInfo(m_dst).rootPath());
        const int root = drives->findData(QStringLiteral("/"));
        QVERIFY(root >= 0);
        drives->setCurrentIndex(root);
        // setCurrentIndex() does not send activated(), which Qt keeps for choices by the user, so
        // the signal is sent by hand.
        emit drives->activated(root);
        QCOMPARE(list->directory(), QStringLiteral("/"));
        // The root already ends in a slash; simply joining folder, slash and name would give
        // "//a.jpg".
        QCOMPARE(nameBox()->text(), QStringLiteral("/a.jpg"));
        QTest::keyClick(nameBox(), Qt::Key_Escape);
    });
}

// The New button makes the folder part of the typed path, not a folder named like the file.
// Pressed again, it finds the folder there and reports an error that names it, with the dialog
// still open.
void TestRenameDlg::newFolder() {
    MessageBoxWatcher boxes;
    const QString made = m_dst + QStringLiteral("/new");
    RenameDlg->TargetDir = m_dst;
    runDialog(1, m_src + QStringLiteral("/a.jpg"), [&] {
        typeName(made + QStringLiteral("/a.jpg"));
        QTest::mouseClick(RenameDlg->btnNew, Qt::LeftButton);
        QVERIFY(QFileInfo(made).isDir());
        QVERIFY(boxes.seen().isEmpty());
        QTest::mouseClick(RenameDlg->btnNew, Qt::LeftButton);
        QVERIFY(RenameDlg->isVisible());
        QCOMPARE(boxes.seen().size(), 1);
        QCOMPARE(boxes.seen()[0].title, QStringLiteral("Error"));
        QVERIFY(boxes.seen()[0].text.contains(made));
        QTest::keyClick(nameBox(), Qt::Key_Escape);
    });
}

void TestRenameDlg::clicksQueuedWhileBusy() {
    DirectoryListBox* list = RenameDlg->DLBRename;
    // The parent of both folders, so that src and dst are entries of the list at the same time.
    QVERIFY(list->setDirectory(m_tmp->path()));
    QListWidgetItem* src = nullptr;
    QListWidgetItem* dst = nullptr;
    for (int i = 0; i < list->count(); ++i) {
        const QString folder = DirectoryListBox::folderOf(list->item(i));
        if (folder == m_src)
            src = list->item(i);
        if (folder == m_dst)
            dst = list->item(i);
    }
    QVERIFY(src && dst);
    // Both clicks arrive before the event loop turns: entering the first
    // folder deletes the second entry.
    emit list->itemClicked(src);
    // The pointer is still good only because the first click has not yet changed the list.
    // Handling that click at once would leave dst pointing to a deleted item.
    emit list->itemClicked(dst);
    // Turns the event loop until both clicks are dealt with. The later click wins, although its
    // folder is no longer an entry once the list has moved to m_src.
    QTRY_COMPARE(list->directory(), m_dst);
}

// The class is declared in a .cpp file, so the code moc generates for it has to be included here,
// after the class.
KORVANE_TEST_MAIN(TestRenameDlg)
#include "test_renamedlg.moc"
