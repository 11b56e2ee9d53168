// A picture's companions (sidecars and a RAW/JPEG twin): the rules that find
// them, the group's free name, and the group on the disk, moved, copied,
// undone and rolled back as one; then through the frame's keys and dialogs.
#include "common/pathparts.h"
#include "files/UCategories.h"
#include "files/URename.h"
#include "files/companions.h"
#include "files/fileoperations.h"
#include "files/freename.h"
#include "shell/OpenDialog.h"
#include "shell/UImgView.h"
#include "shell/app.h"
#include "slides/UMDISlide.h"
#include "support/sortinghome.h"
#include "support/testsupport.h"

#include "caseblindvolume.h"

#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>

#include <unistd.h>

namespace {

// Holds a before-publish hook for the length of a scope. The destructor matters because a failing
// QVERIFY returns from the test at once: without it the hook would stay installed, with references
// to locals that are gone. It sets an empty hook and does not restore an earlier one, so guards
// must not be nested.
struct HookGuard {
    explicit HookGuard(std::function<void(const QString&)> hook) {
        setBeforePublishHook(std::move(hook));
    }
    ~HookGuard() { setBeforePublishHook({}); }
};

// Lets a listing be compared as a set, whatever order the disk gave. Names that differ only in
// case count as equal here, so their order among themselves is not fixed. Where a test sorts just
// one side, the literal on the other side must already stand in this order.
QStringList sorted(QStringList list) {
    list.sort(Qt::CaseInsensitive);
    return list;
}

// The data functions build their rows once per kind, so a volume that cannot be mounted skips its
// own rows and leaves the other kind's to run.
const char* const caseBlindKinds[] = {"exfat", "vfat"};

// Each file holds its own name, so a mix-up shows.
bool makeIn(const QString& folder, const QStringList& names) {
    for (const QString& name : names)
        if (!writeFile(folder + u'/' + name, name.toUtf8()))
            return false;
    return true;
}

// Hidden files are listed too, so a dot file left behind by an unfinished move would show in the
// comparison. Folders are left out, which lets the "to" folder stand inside a checked folder.
QStringList filesIn(const QString& folder) {
    return sorted(QDir(folder).entryList(QDir::Files | QDir::Hidden));
}

} // namespace

// The tests climb from pure name rules to the disk and then to the frame. The first group passes
// lists of names to the rule functions; the next runs findCompanions and FileOperations in a
// temporary folder or on a mounted volume; the last drives the main window by keys and dialogs.
// The disk tests mostly write a file's own original name into it, so reading it back tells which
// file arrived where. init and cleanup run around every data row, so no row sees another's files.
class TestCompanions : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void companionNames_data();
    void companionNames();
    void foundOnDisk_data();
    void foundOnDisk();
    void foundOnCaseBlindVolume_data();
    void foundOnCaseBlindVolume();
    void groupOnCaseBlindVolume_data();
    void groupOnCaseBlindVolume();
    void targetNames_data();
    void targetNames();
    void groupFreeName_data();
    void groupFreeName();
    void groupMovesAndUndoes_data();
    void groupMovesAndUndoes();
    void groupStoppedHalfwayLeavesEveryFile_data();
    void groupStoppedHalfwayLeavesEveryFile();
    void groupUndoRefusedWhenANameIsTaken();
    void twinsThatWouldShareANameRefused();
    void groupTrashedAndBroughtBack();
    void groupUndoneAfterRestart_data();
    void groupUndoneAfterRestart();
    void extensionOnlyRenameLeavesCompanions();
    void switchedOffMovesThePictureAlone();
    void categoryMoveTakesTheGroupAndTheListFollows();
    void deleteNamesAndTakesTheCompanions();
    void settingInTheCategoriesDialog();

private:
    // Absolute path inside the row's temporary folder; "to/..." reaches the target folder that
    // init makes.
    QString at(const QString& name) const { return m_dir->filePath(name); }
    void make(const QStringList& names);
    // Ctrl+Q, accepting the name the rename dialog proposes.
    void moveWithCategoryKeyQ(TFrmSlide* w);
    QTemporaryDir* m_dir = nullptr;
    // Set only by the tests that drive the frame. Being non-null is what tells cleanup that there
    // are main windows to destroy.
    SortingHome* m_home = nullptr;
};

void TestCompanions::init() {
    m_dir = new QTemporaryDir;
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir(m_dir->path()).mkpath("to"));
}

// Runs after a failed or skipped row as well, so it relies on nothing but the two pointers. The
// windows go first, while the home they were working in still exists; deleting m_dir removes its
// folder with everything in it.
void TestCompanions::cleanup() {
    if (m_home) {
        destroyMainWindows();
        delete m_home;
        m_home = nullptr;
    }
    delete m_dir;
    m_dir = nullptr;
}

// The dialog runs its own event loop inside the key press, so the answer has to be arranged before
// the key is sent; keyClick returns once the dialog has closed. If some other modal window comes
// up, or none, `driven` stays false. A QVERIFY that fails here leaves only this helper, so callers
// must look at QTest::currentTestFailed() before they go on.
void TestCompanions::moveWithCategoryKeyQ(TFrmSlide* w) {
    bool driven = false;
    whenModal([&](QWidget* modal) {
        if (modal == RenameDlg && QTest::qWaitForWindowActive(RenameDlg)) {
            driven = true;
            QTest::keyClick(RenameDlg->EdtNewName, Qt::Key_Return);
        }
    });
    QTest::keyClick(w, Qt::Key_Q, Qt::ControlModifier);
    QVERIFY(driven);
}

// Each file holds its own name, so a mix-up shows.
void TestCompanions::make(const QStringList& names) {
    // A failed write ends this helper but not the calling test, which runs on already marked as
    // failed.
    for (const QString& name : names)
        QVERIFY(writeFile(at(name), name.toUtf8()));
}

void TestCompanions::companionNames_data() {
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QStringList>("expected");
    // One listing serves three rows and holds near misses on purpose: IMG_10.xmp and IMG_12.JPG
    // merely begin with the same letters, and IMG_1.txt has the right base name but is no sidecar.
    const QStringList folder{"IMG_1.CR2", "IMG_1.JPG", "img_1.xmp",     "IMG_1.CR2.XMP",
                             "IMG_1.pp3", "IMG_1.dop", "IMG_10.xmp",    "IMG_1.txt",
                             "IMG_1.png", "IMG_1.NEF", "IMG_1.JPG.xmp", "IMG_12.JPG"};
    // IMG_1.NEF is not expected, since one RAW is no twin of another. IMG_1.JPG.xmp is: it is
    // named after the twin, and comes along with it.
    QTest::newRow("raw: twin, sidecars of both kinds, any case")
        << "IMG_1.CR2" << folder << QStringList{"IMG_1.JPG", "img_1.xmp", "IMG_1.CR2.XMP",
                                                "IMG_1.pp3", "IMG_1.dop", "IMG_1.JPG.xmp"};
    QTest::newRow("jpeg: both raws are its twins, with their own sidecars")
        << "IMG_1.JPG" << folder
        << QStringList{"IMG_1.CR2", "img_1.xmp", "IMG_1.CR2.XMP", "IMG_1.pp3",
                       "IMG_1.dop", "IMG_1.NEF", "IMG_1.JPG.xmp"};
    // Without a twin, the sidecars that carry a twin's full name, IMG_1.CR2.XMP and IMG_1.JPG.xmp,
    // have no link to this picture; just the ones on the bare base name remain.
    QTest::newRow("png has sidecars but no twin")
        << "IMG_1.png" << folder << QStringList{"img_1.xmp", "IMG_1.pp3", "IMG_1.dop"};
    // a.jpg stays out although it shares the base name: HEIC pairs with the RAW, not with the
    // JPEG.
    QTest::newRow("heic and raw twins")
        << "a.heic" << QStringList{"a.heic", "a.dng", "a.jpg", "b.dng"} << QStringList{"a.dng"};
    // The base name must match as a whole: x1.xmp and xx.xmp begin with "x" but belong to other
    // pictures.
    QTest::newRow("nothing beside it")
        << "x.jpg" << QStringList{"x.jpg", "x1.xmp", "xx.xmp"} << QStringList{};
}

void TestCompanions::companionNames() {
    QFETCH(QString, picture);
    QFETCH(QStringList, entries);
    QFETCH(QStringList, expected);
    // The leading :: is needed, because inside this class the plain name means the test slot,
    // which hides the function under test.
    QCOMPARE(sorted(::companionNames(picture, entries)), sorted(expected));
}

// Every row looks at the same set of files, made by the test function; just the picture asked
// about changes.
void TestCompanions::foundOnDisk_data() {
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("raw: twin and sidecars, extensions in any case")
        << "IMG_1.CR2"
        << QStringList{"IMG_1.jpg", "img_1.xmp", "IMG_1.cr2.XMP", "IMG_1.Pp3", "IMG_1.dop",
                       "IMG_1.jpg.xmp"};
    QTest::newRow("jpeg: its raw twin and the raw's sidecars")
        << "IMG_1.jpg"
        << QStringList{"IMG_1.CR2", "img_1.xmp", "IMG_1.cr2.XMP", "IMG_1.Pp3", "IMG_1.dop",
                       "IMG_1.jpg.xmp"};
    QTest::newRow("png: sidecars, no twin")
        << "IMG_1.png" << QStringList{"img_1.xmp", "IMG_1.Pp3", "IMG_1.dop"};
    // IMG_2.CR2 does exist on the disk, so the empty result comes from having no companions and
    // not from a missing picture.
    QTest::newRow("nothing beside it") << "IMG_2.CR2" << QStringList{};
}

// Found by the names companions may have, not by reading the folder. Two
// names of one file (as on a volume that ignores case) give one companion.
void TestCompanions::foundOnDisk() {
    QFETCH(QString, picture);
    QFETCH(QStringList, expected);
    make({"IMG_1.CR2", "IMG_1.jpg", "img_1.xmp", "IMG_1.cr2.XMP", "IMG_1.Pp3", "IMG_1.dop",
          "IMG_1.jpg.xmp", "IMG_10.xmp", "IMG_1.txt", "IMG_1.png", "IMG_2.CR2", "IMG_12.JPG",
          "XIMG_1.xmp"});
    // A hard link gives one file two names that differ in case, which imitates a case-blind volume
    // on a file system that minds case.
    QVERIFY(::link(QFile::encodeName(at("IMG_1.dop")).constData(),
                   QFile::encodeName(at("IMG_1.DOP")).constData()) == 0);
    QVERIFY(QDir().mkdir(at("IMG_1.pp3"))); // a folder is no companion
    QStringList found;
    // The target's odd extension ".x" must not reach a companion: the expected name is the new
    // base name plus a tail worked out from the two old names alone.
    for (const GroupMember& m : findCompanions(at(picture), at("to/holiday.x"))) {
        QCOMPARE(m.to, at("to/holiday" + companionTail(picture, extractFileName(m.from))));
        found << extractFileName(m.from);
    }
    // IMG_1.dop and IMG_1.DOP are one file: either name, but once.
    found.replaceInStrings(QStringLiteral("IMG_1.DOP"), QStringLiteral("IMG_1.dop"));
    QCOMPARE(sorted(found), sorted(expected));
}

void TestCompanions::foundOnCaseBlindVolume_data() {
    QTest::addColumn<QString>("volume");
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("expected");
    // `expected` gives the spellings used when the files were made, not those the search may have
    // tried. IMG_10.xmp and dsc_7.png are the files that must stay out.
    for (const char* kind : caseBlindKinds) {
        QTest::addRow("%s: sidecars in several spellings", kind)
            << kind << "IMG_1.CR2"
            << QStringList{"IMG_1.CR2", "img_1.XMP", "IMG_1.cr2.Xmp", "IMG_1.PP3", "IMG_10.xmp"}
            << QStringList{"img_1.XMP", "IMG_1.cr2.Xmp", "IMG_1.PP3"};
        QTest::addRow("%s: jpeg with its raw twin and the twin's sidecar", kind)
            << kind << "dsc_7.jpg"
            << QStringList{"dsc_7.jpg", "DSC_7.NEF", "DSC_7.nef.xmp", "Dsc_7.dop", "dsc_7.png"}
            << QStringList{"DSC_7.NEF", "DSC_7.nef.xmp", "Dsc_7.dop"};
    }
}

// Each companion once, under the name the folder lists, however many
// spellings reach it; the delete confirmation names each once too.
void TestCompanions::foundOnCaseBlindVolume() {
    QFETCH(QString, volume);
    QFETCH(QString, picture);
    QFETCH(QStringList, files);
    QFETCH(QStringList, expected);
    // A new volume for every row, unmounted by its destructor on whichever path the function is
    // left, the skip included.
    const CaseBlindVolume stick(volume);
    if (!stick.mounted())
        QSKIP(qPrintable(stick.error()));
    const QString folder = stick.path() + u'/';
    QVERIFY(makeIn(stick.path(), files));
    // The "to" folder is never made on this volume: finding companions works out their target
    // names without needing the target folder.
    const QList<GroupMember> found = findCompanions(folder + picture, folder + "to/trip.x");
    QStringList names;
    for (const GroupMember& m : found) {
        names << extractFileName(m.from);
        QCOMPARE(m.to, folder + "to/trip" + companionTail(picture, names.last()));
    }
    QCOMPARE(sorted(names), sorted(expected));
    QStringList listed;
    for (const QString& name : expected)
        listed << folder + name;
    // Called without a target, as for a deletion. The text holds one full path per companion,
    // separated by CR LF, so a file reached by two spellings would show up as an extra line.
    QCOMPARE(sorted(companionList(findCompanions(folder + picture)).split("\r\n")),
             sorted(listed));
}

// The first of `files` is the picture that is moved, and `target` is relative to the volume's
// root. `left` is what the root holds afterwards, `arrived` what "to" holds.
void TestCompanions::groupOnCaseBlindVolume_data() {
    QTest::addColumn<QString>("volume");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QStringList>("left");
    QTest::addColumn<QStringList>("arrived");
    for (const char* kind : caseBlindKinds) {
        QTest::addRow("%s: to another folder", kind)
            << kind << QStringList{"IMG_1.CR2", "IMG_1.jpg", "img_1.XMP", "IMG_2.CR2"}
            << "to/trip.CR2" << QStringList{"IMG_2.CR2"}
            << QStringList{"trip.CR2", "trip.jpg", "trip.XMP"};
        // The group stays in its folder, so `arrived` is empty. Companions take the picture's new
        // base name but keep their own tail: IMG_1.CR2.pp3 becomes img_1.CR2.pp3, with "CR2" still
        // in capitals although the picture is now img_1.cr2.
        QTest::addRow("%s: only the case of the name", kind)
            << kind << QStringList{"IMG_1.CR2", "IMG_1.Xmp", "IMG_1.CR2.pp3"} << "img_1.cr2"
            << QStringList{"img_1.cr2", "img_1.Xmp", "img_1.CR2.pp3"} << QStringList{};
    }
}

// The picture's group arrives whole, each file once under the name it was
// given, nothing stays behind; one undo brings back the names it had.
void TestCompanions::groupOnCaseBlindVolume() {
    QFETCH(QString, volume);
    QFETCH(QStringList, files);
    QFETCH(QString, target);
    QFETCH(QStringList, left);
    QFETCH(QStringList, arrived);
    const CaseBlindVolume stick(volume);
    if (!stick.mounted())
        QSKIP(qPrintable(stick.error()));
    const QString folder = stick.path() + u'/';
    QVERIFY(QDir().mkdir(folder + "to"));
    QVERIFY(makeIn(stick.path(), files));
    FileOperations ops{QString()}; // no journal: each case starts with nothing to undo
    const FileOpResult result = ops.transfer(false, folder + files[0], folder + target);
    QVERIFY2(result.ok(), qPrintable(result.message));
    QCOMPARE(filesIn(folder), sorted(left));
    QCOMPARE(filesIn(folder + "to"), sorted(arrived));
    // The names alone could be right with the files mixed up or one of them doubled. Since a
    // file's content is its first name, the contents of both folders together must give exactly
    // the list the test began with.
    QStringList contents;
    for (const QString& name : left)
        contents << QString::fromUtf8(readFile(folder + name));
    for (const QString& name : arrived)
        contents << QString::fromUtf8(readFile(folder + "to/" + name));
    QCOMPARE(sorted(contents), sorted(files));

    const UndoStack::Outcome undone = ops.undo();
    QVERIFY2(undone.done, qPrintable(undone.message));
    // The sorting ignores case but the comparison does not, so after the case-only rename this
    // proves that the old spelling is back.
    QCOMPARE(filesIn(folder), sorted(files));
    QCOMPARE(filesIn(folder + "to"), QStringList{});
}

// The picture goes from IMG_1.CR2 to "holiday 3.CR2" in every row. What follows the base name
// "IMG_1" in a companion's name is kept as it is, be it ".xmp", ".CR2.xmp" or ".JPG".
void TestCompanions::targetNames_data() {
    QTest::addColumn<QString>("companion");
    QTest::addColumn<QString>("target");
    QTest::newRow("base-name sidecar") << "IMG_1.xmp"
                                       << "holiday 3.xmp";
    QTest::newRow("full-name sidecar keeps the picture's extension") << "IMG_1.CR2.xmp"
                                                                     << "holiday 3.CR2.xmp";
    QTest::newRow("twin keeps its own extension") << "IMG_1.JPG"
                                                  << "holiday 3.JPG";
}

void TestCompanions::targetNames() {
    QFETCH(QString, companion);
    QFETCH(QString, target);
    QCOMPARE(companionTargetName("IMG_1.CR2", "holiday 3.CR2", companion), target);
}

// The number proposed follows the highest one held by any member of the group, and gaps are not
// filled: with a001.cr2 and A007.jpg taken the answer is 008, although 002 to 006 are free.
void TestCompanions::groupFreeName_data() {
    QTest::addColumn<QStringList>("taken");
    QTest::addColumn<QString>("expected");
    QTest::newRow("only the picture's number taken") << QStringList{"a001.cr2"} << "/t/a002.cr2";
    QTest::newRow("a sidecar holds the next number")
        << QStringList{"a001.cr2", "a002.xmp"} << "/t/a003.cr2";
    QTest::newRow("a twin holds a later one, any case")
        << QStringList{"a001.cr2", "A007.jpg"} << "/t/a008.cr2";
    // The test passes just ".xmp" and ".jpg" as the companions' tails, so a009.png and
    // a009.cr2.pp3 do not count and 002 follows 001.
    QTest::newRow("other files are no members")
        << QStringList{"a001.cr2", "a009.png", "a009.cr2.pp3"} << "/t/a002.cr2";
}

void TestCompanions::groupFreeName() {
    QFETCH(QStringList, taken);
    QFETCH(QString, expected);
    // Answers with the row's list for whatever folder is asked about, so the test never touches
    // the disk.
    const auto lister = [&](const QString&) { return taken; };
    const FreeNameSuggestion s =
        SuggestFreeName("/t/a001.cr2", PathStyle::Posix, lister, {".xmp", ".jpg"});
    QCOMPARE(s.path, expected);
}

void TestCompanions::groupMovesAndUndoes_data() {
    QTest::addColumn<bool>("copy");
    QTest::newRow("move") << false;
    QTest::newRow("copy") << true;
}

void TestCompanions::groupMovesAndUndoes() {
    QFETCH(bool, copy);
    make({"IMG_1.CR2", "IMG_1.JPG", "IMG_1.xmp", "IMG_1.CR2.pp3", "IMG_2.CR2"});
    FileOperations ops{QString()}; // no journal: each case starts with nothing to undo
    QVERIFY(ops.transfer(copy, at("IMG_1.CR2"), at("to/trip 1.CR2")).ok());
    // The new name is turned back into the old one to get the expected content: "trip 1.JPG"
    // becomes "IMG_1.JPG", which is what make() wrote into that file.
    for (const char* name : {"trip 1.CR2", "trip 1.JPG", "trip 1.xmp", "trip 1.CR2.pp3"})
        QCOMPARE(QString::fromUtf8(readFile(at(QStringLiteral("to/") + name))),
                 QString(name).replace("trip ", "IMG_"));
    // One check for both rows: after a copy the originals must still be there, after a move they
    // must be gone.
    for (const char* name : {"IMG_1.CR2", "IMG_1.JPG", "IMG_1.xmp", "IMG_1.CR2.pp3"})
        QCOMPARE(QFileInfo::exists(at(name)), copy);
    // The picture itself is not counted: the twin and two sidecars make three.
    QCOMPARE(ops.lastCompanions().size(), 3);
    QVERIFY(!QFileInfo::exists(at("to/IMG_2.CR2")));

    const UndoStack::Outcome undone = ops.undo();
    QVERIFY2(undone.done, qPrintable(undone.message));
    // "to" ends up empty in both rows: undoing a move takes the files back, undoing a copy removes
    // the copies. The originals must then hold their own content either way.
    QCOMPARE(sorted(QDir(at("to")).entryList(QDir::Files)), QStringList{});
    for (const char* name : {"IMG_1.CR2", "IMG_1.JPG", "IMG_1.xmp", "IMG_1.CR2.pp3", "IMG_2.CR2"})
        QCOMPARE(QString::fromUtf8(readFile(at(name))), QString(name));
}

// On a volume that minds case "IMG_1.JPG" and "img_1.jpg" are two twins;
// renamed with their RAW both would become one name, and the second would
// meet the first there.
void TestCompanions::twinsThatWouldShareANameRefused() {
    make({"IMG_1.CR2", "IMG_1.jpg", "img_1.jpg"});
    FileOperations ops{QString()};
    // Both twins are found, so the refusal below is about the name they would share, to/n.jpg, and
    // not about one of them being overlooked.
    QCOMPARE(ops.companionsOf(at("IMG_1.CR2")).size(), 2);
    const FileOpResult r = ops.transfer(false, at("IMG_1.CR2"), at("to/n.CR2"));
    QCOMPARE(r.status, FileOpResult::Failed);
    QVERIFY2(r.message.contains(at("to/n.jpg")), qPrintable(r.message));
    QCOMPARE(QDir(at("to")).entryList(QDir::Files), QStringList{});
    for (const char* name : {"IMG_1.CR2", "IMG_1.jpg", "img_1.jpg"})
        QCOMPARE(QString::fromUtf8(readFile(at(name))), QString(name));
    // A refused transfer must leave no step, or the next undo would try to take back a move that
    // never happened.
    QVERIFY(!ops.canUndo());
}

void TestCompanions::groupStoppedHalfwayLeavesEveryFile_data() {
    QTest::addColumn<bool>("copy");
    QTest::addColumn<bool>("nameTaken");
    QTest::newRow("move, a member's name taken meanwhile") << false << true;
    QTest::newRow("move, a member's file gone") << false << false;
    QTest::newRow("copy, a member's name taken meanwhile") << true << true;
}

// The twin goes second and the sidecar last: the picture and the twin are
// already in place when the sidecar fails.
void TestCompanions::groupStoppedHalfwayLeavesEveryFile() {
    QFETCH(bool, copy);
    QFETCH(bool, nameTaken);
    make({"IMG_1.CR2", "IMG_1.JPG", "IMG_1.xmp"});
    const QString stopper = at("to/new.xmp");
    QStringList published;
    // Called with the target just before a file is put in place. At the sidecar's turn it spoils
    // the move, either by putting a stranger's file at the target name or by taking the source
    // away.
    HookGuard hook([&](const QString& target) {
        published << target;
        if (target != stopper)
            return;
        if (nameTaken)
            writeFile(stopper, "someone else's");
        else
            QFile::rename(at("IMG_1.xmp"), at("aside.xmp"));
    });
    FileOperations ops{QString()}; // no journal: each case starts with nothing to undo
    const FileOpResult result = ops.transfer(copy, at("IMG_1.CR2"), at("to/new.CR2"));
    QVERIFY(!result.ok());
    // Shows that the failure came at the third file, with the picture and the twin already
    // through, so that there was something to roll back.
    QVERIFY(published.size() >= 3);
    QVERIFY2(result.message.contains(at("IMG_1.xmp")), qPrintable(result.message));
    // The test moved this file away itself, so it puts it back before the check that all three
    // originals are whole.
    if (!nameTaken)
        QVERIFY(QFile::rename(at("aside.xmp"), at("IMG_1.xmp")));
    for (const char* name : {"IMG_1.CR2", "IMG_1.JPG", "IMG_1.xmp"})
        QCOMPARE(QString::fromUtf8(readFile(at(name))), QString(name));
    // The roll-back has to remove what the group brought and nothing else: the stranger's new.xmp
    // stays, with its content untouched.
    QCOMPARE(QDir(at("to")).entryList(QDir::Files),
             nameTaken ? QStringList{"new.xmp"} : QStringList{});
    if (nameTaken)
        QCOMPARE(readFile(stopper), QByteArray("someone else's"));
    QVERIFY(!ops.canUndo());
}

void TestCompanions::groupUndoRefusedWhenANameIsTaken() {
    make({"IMG_1.CR2", "IMG_1.JPG"});
    FileOperations ops{QString()}; // no journal: each case starts with nothing to undo
    QVERIFY(ops.transfer(false, at("IMG_1.CR2"), at("to/b.CR2")).ok());
    // The move left this name free; a new file now sits where the twin would have to return.
    QVERIFY(writeFile(at("IMG_1.JPG"), "a new picture"));
    const UndoStack::Outcome outcome = ops.undo();
    QVERIFY(!outcome.done);
    QVERIFY2(outcome.message.contains("IMG_1.JPG"), qPrintable(outcome.message));
    // Nothing moved back, nothing overwritten; the step stays for a later try.
    QCOMPARE(readFile(at("to/b.CR2")), QByteArray("IMG_1.CR2"));
    QCOMPARE(readFile(at("to/b.JPG")), QByteArray("IMG_1.JPG"));
    QCOMPARE(readFile(at("IMG_1.JPG")), QByteArray("a new picture"));
    // The picture's own old name is free, yet it must not go back alone: one blocked member holds
    // back the whole group.
    QVERIFY(!QFileInfo::exists(at("IMG_1.CR2")));
    QVERIFY(ops.canUndo());
}

// With the trash setting on, the companions go to the trash with their
// picture and one undo brings every member back, leaving no trash entry.
void TestCompanions::groupTrashedAndBroughtBack() {
    make({"IMG_1.CR2", "IMG_1.JPG", "IMG_1.xmp"});
    FileOperations ops{QString()};
    ops.moveToTrash = true;
    QVERIFY(ops.remove(at("IMG_1.CR2")).ok());
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{});
    QCOMPARE(ops.lastCompanions().size(), 2);
    const UndoStack::Outcome outcome = ops.undo();
    QVERIFY2(outcome.done, qPrintable(outcome.message));
    for (const char* name : {"IMG_1.CR2", "IMG_1.JPG", "IMG_1.xmp"})
        QCOMPARE(QString::fromUtf8(readFile(at(name))), QString(name));
    // The desktop trash keeps an information file for each trashed item here, and one left after
    // the undo would show as an entry without a file. The check relies on XDG_DATA_HOME pointing
    // at the trash in use.
    const QString info = QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")) + "/Trash/info";
    QCOMPARE(QDir(info).entryList(QDir::Files), QStringList{});
}

void TestCompanions::groupUndoneAfterRestart_data() {
    QTest::addColumn<bool>("throughCompanionRecord");
    QTest::newRow("undo") << false;
    QTest::newRow("undo of the sidecar's record in the history") << true;
}

// The journal keeps the group: after a restart the picture's step still
// takes every member back.
void TestCompanions::groupUndoneAfterRestart() {
    QFETCH(bool, throughCompanionRecord);
    // The journal gets a folder of its own, apart from the pictures.
    QTemporaryDir data;
    const QString journal = data.filePath("journal.sqlite");
    make({"IMG_1.CR2", "IMG_1.JPG", "IMG_1.xmp"});
    {
        // The inner scope ends the first FileOperations before the second opens the same journal,
        // which is what a restart amounts to. The second can know of the group only from the
        // journal.
        FileOperations ops(journal);
        QVERIFY(ops.transfer(false, at("IMG_1.CR2"), at("to/b.CR2")).ok());
    }
    FileOperations ops(journal);
    QVERIFY(ops.canUndo());
    UndoStack::Outcome outcome;
    if (throughCompanionRecord) {
        const QList<JournalRecord> rows = ops.journal().page(QStringLiteral("IMG_1.xmp"), 0, 10);
        QCOMPARE(rows.size(), 1);
        // A companion's record refers to another record by a positive `ref`. Undoing by the
        // companion's own id must therefore take back the whole group and not the sidecar alone.
        QVERIFY(rows[0].ref > 0);
        outcome = ops.undoStep(rows[0].id);
    } else {
        outcome = ops.undo();
    }
    QVERIFY2(outcome.done, qPrintable(outcome.message));
    QCOMPARE(QDir(at("to")).entryList(QDir::Files), QStringList{});
    for (const char* name : {"IMG_1.CR2", "IMG_1.JPG", "IMG_1.xmp"})
        QCOMPARE(QString::fromUtf8(readFile(at(name))), QString(name));
    QVERIFY(!ops.canUndo());
    // The search text matches the names all three members had in "to". The records of the move
    // must now read "undone", while the undo's own records read "done".
    for (const JournalRecord& r : ops.journal().page(QStringLiteral("/to/b."), 0, 10))
        QCOMPARE(r.state, r.kind == "undo" ? QStringLiteral("done") : QStringLiteral("undone"));
}

// Renaming only the picture's extension leaves its companions' names as
// they are, and the rename goes through.
void TestCompanions::extensionOnlyRenameLeavesCompanions() {
    make({"IMG_1.CR2", "IMG_1.JPG", "IMG_1.xmp"});
    FileOperations ops{QString()}; // no journal: each case starts with nothing to undo
    // The base name stays IMG_1, so each companion's new name would equal its present one. There
    // is nothing to move with the picture, and their existing files must not be taken for names in
    // the way.
    QVERIFY(ops.transfer(false, at("IMG_1.CR2"), at("IMG_1.cr2")).ok());
    QVERIFY(ops.lastCompanions().isEmpty());
    QCOMPARE(sorted(QDir(m_dir->path()).entryList(QDir::Files)),
             (QStringList{"IMG_1.cr2", "IMG_1.JPG", "IMG_1.xmp"}));
}

void TestCompanions::switchedOffMovesThePictureAlone() {
    make({"IMG_1.CR2", "IMG_1.JPG", "IMG_1.xmp"});
    FileOperations ops{QString()}; // no journal: each case starts with nothing to undo
    ops.setMoveCompanions(false);
    QVERIFY(ops.transfer(false, at("IMG_1.CR2"), at("to/b.CR2")).ok());
    QCOMPARE(QDir(at("to")).entryList(QDir::Files), QStringList{"b.CR2"});
    QVERIFY(QFileInfo::exists(at("IMG_1.JPG")) && QFileInfo::exists(at("IMG_1.xmp")));
    // The switch covers deleting too: the JPEG goes, and the sidecar that would otherwise follow
    // it stays.
    QVERIFY(ops.remove(at("IMG_1.JPG")).ok());
    QVERIFY(QFileInfo::exists(at("IMG_1.xmp")));
}

void TestCompanions::categoryMoveTakesTheGroupAndTheListFollows() {
    m_home = new SortingHome;
    QVERIFY(m_home->show());
    for (const char* name : {"IMG_1.CR2", "IMG_1.JPG", "IMG_1.xmp"})
        QVERIFY(writePicture(m_home->path(name), 12, 8, Qt::green, "jpg"));
    QVERIFY(writePicture(m_home->path("p.png"), 12, 8));
    // With sorting on, the list runs IMG_1.CR2, IMG_1.JPG, p.png, so the window starts on the RAW
    // and its twin is the very next entry, the one it must not step onto after the move.
    Form1->SortList1->setChecked(true);
    Form1->OpenDialog1->prepareAnswer(
        {m_home->path("IMG_1.CR2"), m_home->path("IMG_1.JPG"), m_home->path("p.png")});
    Form1->SBOpenSlideClick();
    TFrmSlide* w = Form1->activeSlide();
    QVERIFY(w);
    w->setFocus();
    QCOMPARE(w->SlideIndex, 0);
    const QString error = m_home->home() + "/pic/error/";
    moveWithCategoryKeyQ(w);
    if (QTest::currentTestFailed())
        return;
    for (const char* name : {"IMG_1.CR2", "IMG_1.JPG", "IMG_1.xmp"}) {
        QVERIFY2(QFileInfo::exists(error + name), name);
        QVERIFY2(!QFileInfo::exists(m_home->path(name)), name);
    }
    // The twin went with its picture: its entry leaves the list as the
    // picture's does, and the window steps on past it.
    QCOMPARE(w->SlideList, (QStringList{error + "IMG_1.CR2", m_home->path("p.png")}));
    QCOMPARE(w->SlideList.value(w->SlideIndex), m_home->path("p.png"));

    // The dialog has just closed; the undo key is sent once the frame is the active window again.
    QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(Form1));
    QTest::keyClick(w, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    for (const char* name : {"IMG_1.CR2", "IMG_1.JPG", "IMG_1.xmp"})
        QVERIFY2(QFileInfo::exists(m_home->path(name)), name);
    // The undo mends the list as well as the disk: the picture's path is the old one again and the
    // twin is back in its former place between the two.
    QCOMPARE(w->SlideList, (QStringList{m_home->path("IMG_1.CR2"), m_home->path("IMG_1.JPG"),
                                        m_home->path("p.png")}));
}

void TestCompanions::deleteNamesAndTakesTheCompanions() {
    m_home = new SortingHome;
    QVERIFY(m_home->show());
    for (const char* name : {"a.NEF", "a.jpg", "a.NEF.xmp", "b.jpg"})
        QVERIFY(writePicture(m_home->path(name), 12, 8, Qt::green, "jpg"));
    // Sorting puts a.jpg before a.NEF although the RAW was opened first, so index 0, the picture
    // to be deleted, is the JPEG.
    Form1->SortList1->setChecked(true);
    Form1->OpenDialog1->prepareAnswer(
        {m_home->path("a.NEF"), m_home->path("a.jpg"), m_home->path("b.jpg")});
    Form1->SBOpenSlideClick();
    TFrmSlide* w = Form1->activeSlide();
    QVERIFY(w);
    QCOMPARE(w->SlideIndex, 0);
    // Must exist before the key is sent, since the question is asked and answered within the key
    // press. The count below also shows that the group is confirmed by one question and not file
    // by file.
    MessageBoxWatcher boxes(QMessageBox::Yes);
    QTest::keyClick(w, Qt::Key_Delete);
    QCOMPARE(boxes.seen().size(), 1);
    const QString text = boxes.seen()[0].text;
    // The JPEG sorts first; its RAW twin and the RAW's sidecar go with it.
    QVERIFY2(text.startsWith(QStringLiteral("Are you sure you want to delete the file : \r\n") +
                             m_home->path("a.jpg")),
             qPrintable(text));
    QVERIFY2(text.contains(m_home->path("a.NEF")) && text.contains(m_home->path("a.NEF.xmp")),
             qPrintable(text));
    QVERIFY(!text.contains(m_home->path("b.jpg")));
    for (const char* name : {"a.NEF", "a.jpg", "a.NEF.xmp"})
        QVERIFY2(!QFileInfo::exists(m_home->path(name)), name);
    QVERIFY(QFileInfo::exists(m_home->path("b.jpg")));
    // The twin's entry went with it.
    QCOMPARE(w->SlideList, QStringList{m_home->path("b.jpg")});
    // The index is the same number as before but now stands on b.jpg, the one entry left.
    QCOMPARE(w->SlideIndex, 0);
}

void TestCompanions::settingInTheCategoriesDialog() {
    m_home = new SortingHome;
    QVERIFY(m_home->show());
    for (const char* name : {"IMG_1.CR2", "IMG_1.JPG", "IMG_1.xmp"})
        QVERIFY(writePicture(m_home->path(name), 12, 8, Qt::green, "jpg"));
    // Set from inside the dialog. It proves both that the dialog came up and that the box is
    // ticked when nobody has changed the setting.
    bool seenOn = false;
    // Arranged before the menu action is triggered, because the modal dialog holds up that call
    // until it is closed. The OK button is pressed here for that reason.
    whenModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<TCategoriesDlg*>(modal);
        if (!dialog)
            return;
        seenOn = dialog->ChkMoveCompanions->isChecked();
        // On the box itself: the row is wider than its text.
        QTest::mouseClick(dialog->ChkMoveCompanions, Qt::LeftButton, {},
                          QPoint(6, dialog->ChkMoveCompanions->height() / 2));
        QVERIFY(!dialog->ChkMoveCompanions->isChecked());
        QTest::mouseClick(dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok),
                          Qt::LeftButton);
    });
    Form1->Categories1->trigger();
    QVERIFY(seenOn);
    Form1->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Form1));

    // The move that follows is the same as in the category test, in the same running frame, so it
    // shows that the changed setting takes effect without a restart: the picture goes alone and
    // both companions stay.
    Form1->OpenDialog1->prepareAnswer({m_home->path("IMG_1.CR2")});
    Form1->SBOpenSlideClick();
    TFrmSlide* w = Form1->activeSlide();
    QVERIFY(w);
    w->setFocus();
    moveWithCategoryKeyQ(w);
    if (QTest::currentTestFailed())
        return;
    const QString error = m_home->home() + "/pic/error/";
    QVERIFY(QFileInfo::exists(error + "IMG_1.CR2"));
    QVERIFY(!QFileInfo::exists(error + "IMG_1.JPG"));
    QVERIFY(QFileInfo::exists(m_home->path("IMG_1.JPG")));
    QVERIFY(QFileInfo::exists(m_home->path("IMG_1.xmp")));
}

KORVANE_TEST_MAIN(TestCompanions)
#include "test_companions.moc"
