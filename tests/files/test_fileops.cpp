/*
 * Runs the file operations on real temporary folders and mounts and checks the reported status
 * together with what is left on disk: the content at both ends and, where a leftover could show,
 * the names in the target folder. Data tables supply the operation and whether the target lies on
 * another file system, and one dispatcher turns a row into a move or a copy. Tests that depend on
 * a second file system, a special mount or a loop device skip themselves when it cannot be had.
 * Hooks into the running operation let a test change the disk halfway; they are set through free
 * functions, so they outlast a test unless it resets them.
 */
#include "platform/fileops.h"
#include "support/testsupport.h"
#include "support/testvolumes.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>
#include <memory>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Resets the publish hook however a test ends.
struct HookGuard {
    explicit HookGuard(std::function<void(const QString&)> hook) {
        setBeforePublishHook(std::move(hook));
    }
    // An empty function clears the hook. The hooks set in this way capture test locals by
    // reference, so one left behind would be called after those locals are gone.
    ~HookGuard() { setBeforePublishHook({}); }
};

// A failed lookup gives dev_t(-1), so two failed lookups compare as the same device.
dev_t deviceOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_dev : dev_t(-1);
}

struct timespec mtimeOf(const QString& path) {
    // Zeroed first, so a path that cannot be read gives time 0 and not stack garbage.
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mtim;
}

// Sets a modification time far from now, with nanoseconds, so keeping it is visible.
void backdate(const QString& path) {
    // The first entry is the access time, the second the modification time, so the file ends up at
    // 1100000000.987654321. A copy that kept only microseconds would give .987654000 and fail the
    // comparison.
    const struct timespec times[2] = {{1000000000, 123456789}, {1100000000, 987654321}};
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0);
}

// Entries other than the expected ones: leftovers of a failed operation.
QStringList entriesOf(const QString& folder) {
    // Hidden and System are needed so that a temporary with a leading dot, or an entry that is no
    // regular file, shows up as well. The name order makes the list comparable as a whole.
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

enum class Op { Move, Copy };

FileOpResult run(Op op, const QString& source, const QString& target) {
    return op == Op::Move ? moveFile(source, target) : copyFile(source, target);
}

// 14 bytes times 5000 makes 70000 bytes, so a copy through a 64 KiB buffer (65536 bytes) takes
// more than one round.
const QByteArray payload = QByteArray("picture bytes ").repeated(5000);

} // namespace

// Lets Op serve as a test table column. It has to stand outside the namespace and before the first
// use in addColumn or QFETCH.
Q_DECLARE_METATYPE(Op)

class TestFileOps : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void movesAndCopies_data();
    void movesAndCopies();
    // Qt Test finds a table by the test's name plus _data, so reusing the rows of another test
    // takes a forwarding slot.
    void neverReplacesTarget_data() { movesAndCopies_data(); }
    void neverReplacesTarget();
    void fullTargetLeavesSourceAndNoTemporary_data();
    void fullTargetLeavesSourceAndNoTemporary();
    void readOnlyTargetFolder_data();
    void readOnlyTargetFolder();
    void vanishedSourceOrMissingFolder_data() { movesAndCopies_data(); }
    void vanishedSourceOrMissingFolder();
    void deletesAndMakesFolders();
    void attributes();
    void modeRefusedAcrossFileSystems_data();
    void modeRefusedAcrossFileSystems();
    void caseOnlyRenameOnCaseBlindVolume();
    void caseOnlyRenameOnCaseMindingVolume();
    void hardLinkWayKeepsTheLastName_data();
    void hardLinkWayKeepsTheLastName();

private:
    // A fresh target folder; nullptr when no other file system is at hand.
    static std::unique_ptr<QTemporaryDir> targetFolder(bool otherFs);
};

void TestFileOps::initTestCase() {
    qRegisterMetaType<Op>();
}

std::unique_ptr<QTemporaryDir> TestFileOps::targetFolder(bool otherFs) {
    // Sources are made in the default temporary place too, so this folder's device stands for
    // theirs.
    auto same = std::make_unique<QTemporaryDir>();
    if (!otherFs)
        return same;
    auto shm = std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/korvane-test-XXXXXX"));
    // The template is not valid where /dev/shm is missing or not writable. With equal devices a
    // plain rename would do, and the rows for another file system would test nothing new.
    if (!shm->isValid() || deviceOf(shm->path()) == deviceOf(same->path()))
        return nullptr;
    return shm;
}

void TestFileOps::movesAndCopies_data() {
    QTest::addColumn<Op>("op");
    QTest::addColumn<bool>("otherFs");
    QTest::newRow("move, same file system") << Op::Move << false;
    QTest::newRow("move, other file system") << Op::Move << true;
    QTest::newRow("copy, same file system") << Op::Copy << false;
    QTest::newRow("copy, other file system") << Op::Copy << true;
}

void TestFileOps::movesAndCopies() {
    QFETCH(Op, op);
    QFETCH(bool, otherFs);
    QTemporaryDir src;
    const std::unique_ptr<QTemporaryDir> folder = TestFileOps::targetFolder(otherFs);
    if (!folder)
        QSKIP("/dev/shm is not a file system of its own here");
    const QString targetFolder = folder->path();
    const QString source = src.filePath(QStringLiteral("a.jpg"));
    const QString target = targetFolder + QStringLiteral("/b.jpg");
    QVERIFY(writeFile(source, payload));
    // Under the common umask 022 a new file gets 0666 minus 022, which is 0644, so 0640 at the
    // target shows that the mode was carried over.
    QCOMPARE(::chmod(QFile::encodeName(source).constData(), 0640), 0);
    // Has to come after the write, which would set the modification time to now again.
    backdate(source);
    // Read back instead of comparing with the constants, so the test expects what the source's
    // file system really stored.
    const struct timespec before = mtimeOf(source);

    const FileOpResult r = run(op, source, target);
    QVERIFY2(r.ok(), qPrintable(r.message));
    QCOMPARE(readFile(target), payload);
    // One check for both operations: a move must leave no source, a copy must leave it.
    QCOMPARE(QFileInfo::exists(source), op == Op::Copy);
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(target).constData(), &st), 0);
    // The mask drops the file type bits and keeps the permissions with setuid, setgid and sticky.
    QCOMPARE(st.st_mode & 07777, mode_t(0640));
    const struct timespec after = mtimeOf(target);
    QCOMPARE(qint64(after.tv_sec), qint64(before.tv_sec));
    QCOMPARE(qint64(after.tv_nsec), qint64(before.tv_nsec));
    // The target must be the only entry, so a temporary left beside it fails the test.
    QCOMPARE(entriesOf(targetFolder), QStringList{QStringLiteral("b.jpg")});
}

// Also when the target appears between any check and the final step.
void TestFileOps::neverReplacesTarget() {
    QFETCH(Op, op);
    QFETCH(bool, otherFs);
    QTemporaryDir src;
    const std::unique_ptr<QTemporaryDir> folder = TestFileOps::targetFolder(otherFs);
    if (!folder)
        QSKIP("/dev/shm is not a file system of its own here");
    const QString targetFolder = folder->path();
    const QString source = src.filePath(QStringLiteral("a.jpg"));
    const QString target = targetFolder + QStringLiteral("/b.jpg");
    QVERIFY(writeFile(source, payload));

    // First case: the name is taken before the operation starts.
    QVERIFY(writeFile(target, "already there"));
    FileOpResult r = run(op, source, target);
    QCOMPARE(r.status, FileOpResult::TargetExists);
    QCOMPARE(readFile(target), QByteArray("already there"));
    QCOMPARE(readFile(source), payload);
    // Frees the name, so the second run starts with nothing in its way and only the hook can
    // create the conflict.
    QVERIFY(QFile::remove(target));

    // Declared outside the block, so the count can be checked once the hook is reset.
    int calls = 0;
    {
        HookGuard hook([&](const QString& t) {
            ++calls;
            QCOMPARE(t, target);
            // One operation can call the hook more than once, as a move to another file system
            // does, so the file is written only the first time.
            if (!QFileInfo::exists(t))
                writeFile(t, "raced in");
        });
        r = run(op, source, target);
    }
    // Shows that the conflict came from inside the operation. Only a lower bound, since the number
    // of calls differs between rows.
    QVERIFY(calls > 0);
    QCOMPARE(r.status, FileOpResult::TargetExists);
    QVERIFY(r.message.contains(target));
    QCOMPARE(readFile(target), QByteArray("raced in"));
    QCOMPARE(readFile(source), payload);
    QCOMPARE(entriesOf(targetFolder), QStringList{QStringLiteral("b.jpg")});
}

void TestFileOps::fullTargetLeavesSourceAndNoTemporary_data() {
    QTest::addColumn<Op>("op");
    QTest::newRow("move") << Op::Move;
    QTest::newRow("copy") << Op::Copy;
}

void TestFileOps::fullTargetLeavesSourceAndNoTemporary() {
    QFETCH(Op, op);
    TmpfsMount small("size=64k");
    if (!small.mounted())
        QSKIP(qPrintable(QStringLiteral("cannot mount a small tmpfs here: ") + small.error()));
    QTemporaryDir src;
    const QString source = src.filePath(QStringLiteral("big.jpg"));
    // 256 KiB against a volume of 64 KiB: the data cannot fit, and since the mount is a file
    // system of its own, the move has to write it too.
    const QByteArray big = QByteArray(256 * 1024, 'x');
    QVERIFY(writeFile(source, big));
    const FileOpResult r = run(op, source, small.path() + QStringLiteral("/big.jpg"));
    QCOMPARE(r.status, FileOpResult::Failed);
    // The system's own reason has to reach the message, not just a general failure.
    QVERIFY2(r.message.contains(QStringLiteral("No space left")), qPrintable(r.message));
    QCOMPARE(readFile(source), big);
    // Neither a partly written target nor a temporary may remain on the full volume.
    QCOMPARE(entriesOf(small.path()), QStringList());
}

void TestFileOps::readOnlyTargetFolder_data() {
    fullTargetLeavesSourceAndNoTemporary_data();
}

void TestFileOps::readOnlyTargetFolder() {
    QFETCH(Op, op);
    // Permission bits do not stop root, so a read-only mount it has to be.
    TmpfsMount readOnly("size=64k", MS_RDONLY);
    if (!readOnly.mounted())
        QSKIP(
            qPrintable(QStringLiteral("cannot mount a read-only tmpfs here: ") + readOnly.error()));
    QTemporaryDir src;
    const QString source = src.filePath(QStringLiteral("a.jpg"));
    QVERIFY(writeFile(source, payload));
    const FileOpResult r = run(op, source, readOnly.path() + QStringLiteral("/a.jpg"));
    QCOMPARE(r.status, FileOpResult::Failed);
    QVERIFY2(r.message.contains(QStringLiteral("Read-only")), qPrintable(r.message));
    QCOMPARE(readFile(source), payload);
}

void TestFileOps::vanishedSourceOrMissingFolder() {
    QFETCH(Op, op);
    QFETCH(bool, otherFs);
    QTemporaryDir src;
    const std::unique_ptr<QTemporaryDir> folder = TestFileOps::targetFolder(otherFs);
    if (!folder)
        QSKIP("/dev/shm is not a file system of its own here");
    const QString targetFolder = folder->path();
    const QString gone = src.filePath(QStringLiteral("gone.jpg"));
    // This source was never created, so the operation must fail before it leaves anything in the
    // target folder.
    FileOpResult r = run(op, gone, targetFolder + QStringLiteral("/b.jpg"));
    QCOMPARE(r.status, FileOpResult::Failed);
    QVERIFY2(r.message.contains(QStringLiteral("does not exist")), qPrintable(r.message));
    QCOMPARE(entriesOf(targetFolder), QStringList());

    const QString source = src.filePath(QStringLiteral("a.jpg"));
    QVERIFY(writeFile(source, payload));
    const QString missing = targetFolder + QStringLiteral("/nofolder");
    r = run(op, source, missing + QStringLiteral("/b.jpg"));
    QCOMPARE(r.status, FileOpResult::Failed);
    // Both failures say "does not exist", so the folder's path is checked to make sure the message
    // blames the folder and not the source.
    QVERIFY2(r.message.contains(QStringLiteral("The folder \"%1\" does not exist").arg(missing)),
             qPrintable(r.message));
    QCOMPARE(readFile(source), payload);

    // The source vanishes after the copy has begun: the move still stands.
    if (op == Op::Move && otherFs) {
        // The first call comes before the refused same-system attempt.
        int calls = 0;
        // The removal waits for the second call, when the data has been copied; at the first call
        // the source would be gone before the copy could read it.
        HookGuard hook([&](const QString&) {
            if (++calls == 2)
                QFile::remove(source);
        });
        r = moveFile(source, targetFolder + QStringLiteral("/b.jpg"));
        // Content at the new name and no file at the old one is just what a move should reach, so
        // a source that is already gone is no failure.
        QVERIFY2(r.ok(), qPrintable(r.message));
        // Confirms the order of calls that the hook relies on.
        QCOMPARE(calls, 2);
        QVERIFY(!QFileInfo::exists(source));
        QCOMPARE(readFile(targetFolder + QStringLiteral("/b.jpg")), payload);
    }
}

void TestFileOps::deletesAndMakesFolders() {
    QTemporaryDir tmp;
    const QString file = tmp.filePath(QStringLiteral("a.jpg"));
    QVERIFY(writeFile(file, "x"));
    QVERIFY(deleteFile(file).ok());
    QVERIFY(!QFileInfo::exists(file));
    FileOpResult r = deleteFile(file);
    QCOMPARE(r.status, FileOpResult::Failed);
    QVERIFY2(r.message.contains(file) && r.message.contains(QStringLiteral("No such file")),
             qPrintable(r.message));
    // The folder is empty again by now, so rmdir would succeed on it: the refusal comes from its
    // being a folder, not from its content.
    QCOMPARE(deleteFile(tmp.path()).status, FileOpResult::Failed);
    QVERIFY(QFileInfo(tmp.path()).isDir());

    const QString folder = tmp.filePath(QStringLiteral("new"));
    QVERIFY(makeFolder(folder).ok());
    QVERIFY(QFileInfo(folder).isDir());
    // An existing folder is reported as a failure, not taken as already done.
    r = makeFolder(folder);
    QCOMPARE(r.status, FileOpResult::Failed);
    QVERIFY2(r.message.contains(QStringLiteral("exists")), qPrintable(r.message));
    // The parent "no" is missing, and makeFolder does not create parents on the way.
    QCOMPARE(makeFolder(tmp.filePath(QStringLiteral("no/deeper"))).status, FileOpResult::Failed);
}

void TestFileOps::attributes() {
    QTemporaryDir tmp;
    const QString plain = tmp.filePath(QStringLiteral("a.jpg"));
    const QString hidden = tmp.filePath(QStringLiteral(".b.jpg"));
    QVERIFY(writeFile(plain, "x"));
    QVERIFY(writeFile(hidden, "x"));
    std::optional<FileAttributes> a = fileAttributes(plain);
    QVERIFY(a);
    QVERIFY(!a->readOnly && !a->hidden && !a->system);
    // The leading dot alone makes the file hidden.
    a = fileAttributes(hidden);
    QVERIFY(a && a->hidden && !a->readOnly && !a->system);
    // A missing file gives an empty optional, not a set of false flags.
    QVERIFY(!fileAttributes(tmp.filePath(QStringLiteral("missing.jpg"))));

    TmpfsMount mount("size=64k");
    if (!mount.mounted())
        QSKIP(qPrintable(QStringLiteral("cannot mount a tmpfs here: ") + mount.error()));
    // The file has to be written while the mount is still writable; the remount then locks it
    // without touching its permission bits.
    const QString locked = mount.path() + QStringLiteral("/c.jpg");
    QVERIFY(writeFile(locked, "x"));
    QVERIFY(::mount("tmpfs", QFile::encodeName(mount.path()).constData(), "tmpfs",
                    MS_REMOUNT | MS_RDONLY, "size=64k") == 0);
    a = fileAttributes(locked);
    // So readOnly must reflect the mount as well, not only the file's mode.
    QVERIFY(a && a->readOnly && !a->hidden);
    QCOMPARE(deleteFile(locked).status, FileOpResult::Failed);
}

void TestFileOps::modeRefusedAcrossFileSystems_data() {
    QTest::addColumn<Op>("op");
    QTest::newRow("move") << Op::Move;
    QTest::newRow("copy") << Op::Copy;
}

void TestFileOps::modeRefusedAcrossFileSystems() {
    QFETCH(Op, op);
    // Declared before the mount, so the backing folder outlives it.
    QTemporaryDir under;
    // With these options a mode change fails while an owner change is silently ignored, so only
    // the mode can cause trouble.
    FuseMount target(QStringLiteral("bindfs"), {QStringLiteral("--chmod-deny"),
                                                QStringLiteral("--chown-ignore"), under.path()});
    if (!target.mounted())
        QSKIP(qPrintable(target.error()));
    QTemporaryDir tmp;
    const QString source = tmp.filePath(QStringLiteral("a.jpg"));
    QVERIFY(writeFile(source, payload));
    // The mount really refuses a mode change, as a FAT stick does.
    const QString probe = target.path() + QStringLiteral("/probe");
    QVERIFY(writeFile(probe, "x"));
    QVERIFY(!QFile::setPermissions(probe, QFile::ReadOwner));
    // Removed so that the final listing holds only the moved or copied file.
    QFile::remove(probe);

    const QString moved = target.path() + QStringLiteral("/a.jpg");
    const FileOpResult r = run(op, source, moved);
    // A refused mode must not fail the operation: the content has arrived, and the volume cannot
    // hold the mode anyway.
    QVERIFY2(r.ok(), qPrintable(r.message));
    QCOMPARE(readFile(moved), payload);
    QCOMPARE(QFileInfo::exists(source), op == Op::Copy);
    QCOMPARE(entriesOf(target.path()), QStringList{QStringLiteral("a.jpg")});
}

void TestFileOps::caseOnlyRenameOnCaseBlindVolume() {
    ExfatVolume stick;
    if (!stick.mounted())
        QSKIP("needs root, a loop device, mkfs.exfat and mount.exfat-fuse");
    const QString upper = stick.path() + QStringLiteral("/IMG.JPG");
    const QString lower = stick.path() + QStringLiteral("/img.jpg");
    QVERIFY(writeFile(upper, payload));
    // On this volume img.jpg already resolves to IMG.JPG, so a bare existence check would call the
    // target taken. The move has to see that both names mean the same file.
    FileOpResult r = moveFile(upper, lower);
    QVERIFY2(r.ok(), qPrintable(r.message));
    // Checked through the listing, because a lookup of either spelling would succeed here and
    // would not show which one is stored.
    QCOMPARE(entriesOf(stick.path()), QStringList{QStringLiteral("img.jpg")});
    QCOMPARE(readFile(lower), payload);

    // Ordinary moves work without hard links, and a taken name in another
    // case is still taken.
    const QString other = stick.path() + QStringLiteral("/other.jpg");
    r = moveFile(lower, other);
    QVERIFY2(r.ok(), qPrintable(r.message));
    QVERIFY(writeFile(stick.path() + QStringLiteral("/taken.jpg"), "keep"));
    // TAKEN.JPG resolves to taken.jpg, which is another file than the source, so the exception for
    // a change of case must not apply.
    QCOMPARE(moveFile(other, stick.path() + QStringLiteral("/TAKEN.JPG")).status,
             FileOpResult::TargetExists);
    QCOMPARE(readFile(stick.path() + QStringLiteral("/taken.jpg")), QByteArray("keep"));
    QCOMPARE(readFile(other), payload);
}

void TestFileOps::caseOnlyRenameOnCaseMindingVolume() {
    QTemporaryDir tmp;
    const QString upper = tmp.filePath(QStringLiteral("IMG.JPG"));
    const QString lower = tmp.filePath(QStringLiteral("img.jpg"));
    QVERIFY(writeFile(upper, payload));
    QVERIFY(writeFile(lower, "other"));
    // Here the two spellings are two files, so names that differ only in case must not be treated
    // as one file.
    QCOMPARE(moveFile(upper, lower).status, FileOpResult::TargetExists);
    QCOMPARE(readFile(lower), QByteArray("other"));
    QVERIFY(QFile::remove(lower));
    // The same move succeeds once the other file is gone, so it was the file that blocked it and
    // not the spelling.
    QVERIFY(moveFile(upper, lower).ok());
    QCOMPARE(entriesOf(tmp.path()), QStringList{QStringLiteral("img.jpg")});
}

// Where renames cannot refuse to replace (NFS), a hard link does it. The new
// name is taken back on a failure only while the old one still holds the file.
void TestFileOps::hardLinkWayKeepsTheLastName_data() {
    QTest::addColumn<bool>("oldNameGone"); // someone removes the old name meanwhile
    QTest::newRow("plain") << false;
    QTest::newRow("old name gone between link and unlink") << true;
}

void TestFileOps::hardLinkWayKeepsTheLastName() {
    QFETCH(bool, oldNameGone);
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("a.jpg"));
    const QString target = dir.filePath(QStringLiteral("b.jpg"));
    QVERIFY(writeFile(source, payload));
    QVERIFY(writeFile(dir.filePath(QStringLiteral("taken.jpg")), "other"));
    // Makes moveFile take the hard link way on an ordinary file system, with no NFS mount needed.
    refuseNoReplaceRenamesForTests(true);
    // Runs when the file has both names, before the old one is removed.
    setAfterLinkHook([&](const QString&) {
        if (oldNameGone)
            QFile::remove(source);
    });
    // Comes first because it needs the source and must leave it: a link cannot be made on a taken
    // name, so the source is still there for the next move.
    const FileOpResult taken = moveFile(source, dir.filePath(QStringLiteral("taken.jpg")));
    const FileOpResult moved = moveFile(source, target);
    // Switch and hook are reset before the checks, since a failing check returns at once and would
    // leave both on for later moves.
    refuseNoReplaceRenamesForTests(false);
    setAfterLinkHook({});
    QCOMPARE(taken.status, FileOpResult::TargetExists);
    QCOMPARE(readFile(dir.filePath(QStringLiteral("taken.jpg"))), QByteArray("other"));
    // When the old name is already gone, the new one is the file's last; taking it back would lose
    // the content, so the move must stand and report success.
    QVERIFY2(moved.ok(), qPrintable(moved.message));
    QCOMPARE(readFile(target), payload);
    QVERIFY(!QFileInfo::exists(source));
}

// The class is declared in a source file, not a header, so its moc output has to be included after
// it, as done below.
KORVANE_TEST_MAIN(TestFileOps)
#include "test_fileops.moc"
