/*
 * Checks the journal of file operations through FileOperations, in a temporary folder made anew
 * for each test. A session is played by creating and destroying a FileOperations on the same
 * journal path, so whatever a later one can undo must have come from the file. Other tests first
 * put a damaged, older, newer, locked or unwritable journal in place, then check what the user is
 * told, what becomes of the journal and that moves still work. Plain SQL goes through named
 * connections of its own, each removed once its handles are gone.
 */
#include "files/fileoperations.h"
#include "files/journal.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <memory>
#include <sys/mount.h>

// The journal of file operations: what it records, undo from an earlier
// session, and journals that cannot be used.
class TestJournal : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void recordsEveryOperation();
    void intentIsWrittenBeforeTheDisk();
    void undoAfterRestart();
    void undoAfterRestartRefused_data();
    void undoAfterRestartRefused();
    void droppedStepStaysDropped();
    void olderSchemaMigratedForward();
    void damagedJournalMovedAside_data();
    void damagedJournalMovedAside();
    void newerJournalLeftAlone();
    void readOnlyFolderToldOnce();
    void fullDiskToldOnce();
    void relativePathsNeverActedOn_data();
    void relativePathsNeverActedOn();
    void busyJournalKept_data();
    void busyJournalKept();

private:
    // Names are given relative to the temporary folder, such as a/one.jpg, and become full paths
    // here.
    QString file(const QString& name) const { return m_dir->filePath(name); }
    // init does not make the data folder. Tests that prepare a journal make it first; in the
    // others opening the journal has to create it.
    QString journalPath() const { return m_dir->filePath(QStringLiteral("data/journal.sqlite")); }
    void write(const QString& name, const QByteArray& bytes);

    std::unique_ptr<QTemporaryDir> m_dir;
};

namespace {

// A file that cannot be read gives empty bytes, just like an empty file, so comparisons need
// contents that are not empty.
QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs sql on a database file outside the journal's own connection.
bool runSql(const QString& path, const QStringList& statements) {
    bool ok = true;
    {
        // The handles are confined to this block, because Qt wants them gone before the connection
        // is removed. Opening creates the database file when there is none, but not its folder.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "raw");
        db.setDatabaseName(path);
        ok = db.open();
        QSqlQuery q(db);
        // After a failed open or statement ok is false, and the remaining statements are not run.
        for (const QString& sql : statements)
            ok = ok && q.exec(sql);
        db.close();
    }
    QSqlDatabase::removeDatabase("raw");
    return ok;
}

} // namespace

void TestJournal::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    // Pictures start out in a; b is the other folder they are moved or copied to.
    QVERIFY(QDir().mkpath(file("a")) && QDir().mkpath(file("b")));
}

void TestJournal::cleanup() {
    // Deletes the folder with the journal in it. By now the test's FileOperations is gone, being
    // local to the test.
    m_dir.reset();
}

void TestJournal::write(const QString& name, const QByteArray& bytes) {
    // Opening for writing empties an existing file, so write also serves to replace contents
    // between sessions.
    QFile f(file(name));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

void TestJournal::recordsEveryOperation() {
    write("a/one.jpg", "first picture");
    write("a/two.jpg", "second picture, longer");
    FileOperations ops(journalPath());
    // Creating a journal where there was none is not worth a notice.
    QVERIFY(ops.takeJournalNotices().isEmpty());
    QVERIFY(ops.transfer(false, file("a/one.jpg"), file("b/one.jpg")).ok());
    QVERIFY(ops.transfer(true, file("a/two.jpg"), file("a/copy.jpg")).ok());
    // The same call gives a "rename" here and a "move" above: it depends on whether the folder
    // stays the same.
    QVERIFY(ops.transfer(false, file("a/two.jpg"), file("a/renamed.jpg")).ok());
    // b/one.jpg is already there from the first move. The attempt fails but is still journaled,
    // with the reason in its note.
    QCOMPARE(ops.transfer(false, file("a/renamed.jpg"), file("b/one.jpg")).status,
             FileOpResult::TargetExists);
    QVERIFY(ops.remove(file("a/copy.jpg")).ok());
    // Undo passes over the delete and the failed move and takes back the rename, so two.jpg has
    // its first name again.
    QVERIFY(ops.undo().done);

    const QList<JournalRecord> r = ops.journal().page({}, 0, 100);
    // Four transfers, one delete and one undo make six records.
    QCOMPARE(r.size(), 6);
    // Newest first.
    const QStringList kinds{"undo", "delete", "move", "rename", "copy", "move"};
    // Undoing changes the older record too: the rename at index 3 turns from done to undone.
    const QStringList states{"done", "done", "failed", "undone", "done", "done"};
    for (int i = 0; i < r.size(); ++i) {
        QCOMPARE(r[i].kind, kinds[i]);
        QCOMPARE(r[i].state, states[i]);
        QVERIFY(r[i].time.isValid());
    }
    QCOMPARE(r[5].from, file("a/one.jpg"));
    QCOMPARE(r[5].to, file("b/one.jpg"));
    // "first picture" is 13 bytes long.
    QCOMPARE(r[5].size, qint64(13));
    QCOMPARE(r[5].hash, Journal::hashOf(file("b/one.jpg")));
    QCOMPARE(r[5].hash.size(), 16);
    QVERIFY(r[5].hash != r[4].hash);
    // This works because the undo has put two.jpg back under its first name, and renaming leaves
    // the modification time alone.
    QCOMPARE(r[4].modified, QFileInfo(file("a/two.jpg")).lastModified());
    QVERIFY(r[2].note.contains(QStringLiteral("already exists")));
    // The undo record refers to the step it took back.
    QCOMPARE(r[0].ref, r[3].id);
    // The filter finds paths, kinds and states.
    QCOMPARE(ops.journal().count(QStringLiteral("copy.jpg")), 2);
    QCOMPARE(ops.journal().count(QStringLiteral("failed")), 1);
    // A % is looked for as a character; as a wildcard it would have matched all six records.
    QCOMPARE(ops.journal().page(QStringLiteral("%"), 0, 10).size(), 0);
}

void TestJournal::intentIsWrittenBeforeTheDisk() {
    write("a/one.jpg", "picture");
    FileOperations ops(journalPath());
    QStringList seen;
    // The hook runs in the middle of the transfer. The move must already stand in the journal as
    // unfinished then, so that a program stopped at this point leaves a trace of what it was
    // doing.
    setBeforePublishHook([&](const QString&) {
        for (const JournalRecord& r : ops.journal().unfinished())
            seen << r.kind + u' ' + r.to;
    });
    const bool moved = ops.transfer(false, file("a/one.jpg"), file("b/one.jpg")).ok();
    // The hook holds references to ops and seen, so it is cleared before a failing check can leave
    // the function.
    setBeforePublishHook({});
    QVERIFY(moved);
    QCOMPARE(seen, QStringList{QStringLiteral("move ") + file("b/one.jpg")});
    // Once the transfer has succeeded its record is finished, so nothing is left over for a later
    // session.
    QVERIFY(ops.journal().unfinished().isEmpty());
}

void TestJournal::undoAfterRestart() {
    write("a/one.jpg", "one");
    write("a/two.jpg", "two");
    {
        // The first session ends with this block, and the undo steps held by its object go with
        // it.
        FileOperations ops(journalPath());
        QVERIFY(ops.transfer(false, file("a/one.jpg"), file("b/one.jpg")).ok());
        QVERIFY(ops.transfer(true, file("a/two.jpg"), file("b/two.jpg")).ok());
    }
    {
        FileOperations ops(journalPath());
        QVERIFY(ops.canUndo());
        // The newest step comes first, whichever session made it.
        QCOMPARE(ops.undoText(), QStringLiteral("&Undo copy of two.jpg"));
        QVERIFY(ops.undo().done);
        QVERIFY(!QFileInfo::exists(file("b/two.jpg")));
        QCOMPARE(ops.undoText(), QStringLiteral("&Undo move of one.jpg"));
    }
    FileOperations ops(journalPath());
    // The copy undone in the second session must not be offered again in the third.
    QCOMPARE(ops.undoText(), QStringLiteral("&Undo move of one.jpg"));
    QVERIFY(ops.undo().done);
    QCOMPARE(bytesOf(file("a/one.jpg")), QByteArray("one"));
    QVERIFY(!QFileInfo::exists(file("b/one.jpg")));
    QVERIFY(!ops.canUndo());
    // A further session opens the journal while ops still has it open and finds both steps used
    // up.
    QVERIFY(!FileOperations(journalPath()).canUndo());
}

void TestJournal::undoAfterRestartRefused_data() {
    QTest::addColumn<bool>("copy");
    QTest::addColumn<QString>("meddle"); // what happens between the sessions
    QTest::addColumn<QString>("reason");
    // Undoing the move would have to put the file where another one now stands.
    QTest::newRow("name retaken") << false << "retake"
                                  << "has been taken meanwhile";
    QTest::newRow("file changed") << false << "change"
                                  << "has changed since";
    QTest::newRow("file gone") << false << "remove"
                               << "no longer exists";
    // Undoing a copy deletes the copy, which is refused once the original is gone, as the picture
    // would be lost altogether.
    QTest::newRow("copy's original gone") << true << "remove original"
                                          << "is the only one left";
    // The copy itself is untouched here; it is the original that no longer matches.
    QTest::newRow("copy's original changed") << true << "change original"
                                             << "has changed since";
}

void TestJournal::undoAfterRestartRefused() {
    QFETCH(bool, copy);
    QFETCH(QString, meddle);
    QFETCH(QString, reason);
    write("a/one.jpg", "one");
    {
        FileOperations ops(journalPath());
        QVERIFY(ops.transfer(copy, file("a/one.jpg"), file("b/one.jpg")).ok());
    }
    // Each new text is longer than the 3 bytes of "one", so a change shows in the size even where
    // time stamps are too coarse to tell.
    if (meddle == QLatin1String("retake"))
        write("a/one.jpg", "another");
    else if (meddle == QLatin1String("change"))
        write("b/one.jpg", "changed, longer");
    else if (meddle == QLatin1String("remove"))
        QVERIFY(QFile::remove(file("b/one.jpg")));
    else if (meddle == QLatin1String("remove original"))
        QVERIFY(QFile::remove(file("a/one.jpg")));
    else
        write("a/one.jpg", "changed, longer");
    // Taken after the meddling, so the later comparison shows what the refused undo did by itself.
    const QStringList before =
        QDir(file("a")).entryList(QDir::Files) + QDir(file("b")).entryList(QDir::Files);

    FileOperations ops(journalPath());
    const UndoStack::Outcome outcome = ops.undo();
    QVERIFY(!outcome.done);
    QVERIFY2(outcome.message.contains(reason), qPrintable(outcome.message));
    QCOMPARE(QDir(file("a")).entryList(QDir::Files) + QDir(file("b")).entryList(QDir::Files),
             before);
    // The refused step stays offered, in this session and the next.
    QVERIFY(ops.canUndo());
    QVERIFY(FileOperations(journalPath()).canUndo());
    // The refused attempt is the newest record, marked failed, while the step it was meant for
    // stays open to another try.
    QCOMPARE(ops.journal().page({}, 0, 1).first().state, QStringLiteral("failed"));
}

void TestJournal::droppedStepStaysDropped() {
    write("a/one.jpg", "one");
    write("a/two.jpg", "two");
    {
        FileOperations ops(journalPath());
        QVERIFY(ops.transfer(false, file("a/one.jpg"), file("b/one.jpg")).ok());
        QVERIFY(ops.transfer(false, file("a/two.jpg"), file("b/two.jpg")).ok());
        // Takes the newest step out of the undo order without touching the disk: two.jpg stays in
        // b.
        ops.dropUndoStep();
    }
    FileOperations ops(journalPath());
    // The dropped step must be marked in the journal as well, or this new session would offer it
    // again.
    QCOMPARE(ops.undoText(), QStringLiteral("&Undo move of one.jpg"));
    QVERIFY(QFileInfo::exists(file("b/two.jpg")));
}

void TestJournal::olderSchemaMigratedForward() {
    // SQLite creates a missing database file but not a missing folder.
    QVERIFY(QDir().mkpath(file("data")));
    // The ops table of schema 1 has no note column, so it has to be brought forward before a step
    // can be recorded in full.
    QVERIFY(
        runSql(journalPath(),
               {"CREATE TABLE version(number INTEGER NOT NULL)", "INSERT INTO version VALUES (1)",
                "CREATE TABLE ops(id INTEGER PRIMARY KEY, time INTEGER NOT NULL, kind TEXT "
                "NOT NULL, src TEXT NOT NULL, dst TEXT NOT NULL, size INTEGER, mtime "
                "INTEGER, hash TEXT, state TEXT NOT NULL, ref INTEGER)",
                "INSERT INTO ops VALUES (1, 1000, 'move', '/x/old.jpg', '/y/old.jpg', 3, "
                "1000, 'abc', 'done', NULL)"}));
    FileOperations ops(journalPath());
    QVERIFY(ops.takeJournalNotices().isEmpty());
    // The row from before the migration is kept and can still be offered for undo.
    QCOMPARE(ops.undoText(), QStringLiteral("&Undo move of old.jpg"));
    write("a/one.jpg", "one");
    QVERIFY(ops.transfer(false, file("a/one.jpg"), file("b/one.jpg")).ok());
    // The old row and the new one stand in the same table, so the journal was carried over and not
    // begun again.
    QCOMPARE(ops.journal().count({}), 2);
    // The result is carried out of the block, so that it is checked after the connection has been
    // removed.
    bool upToDate = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "check");
        db.setDatabaseName(journalPath());
        QVERIFY(db.open());
        QSqlQuery v(db);
        QVERIFY(v.exec("SELECT number FROM version") && v.next());
        upToDate = v.value(0).toInt() == Journal::SchemaVersion;
    }
    QSqlDatabase::removeDatabase("check");
    QVERIFY(upToDate);
}

void TestJournal::damagedJournalMovedAside_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("sql"); // run on a fresh database instead, when given
    QTest::newRow("text") << QByteArray("not a database at all\n") << QStringList();
    QTest::newRow("zeros") << QByteArray(8192, '\0') << QStringList();
    // The length is given because the text holds null bytes, and the array would otherwise end at
    // the first one. SQLite's header is 100 bytes long, so 21 bytes break off inside it.
    QTest::newRow("cut-off header")
        << QByteArray("SQLite format 3\0\x10\0\x01\x01", 21) << QStringList();
    // From here on the rows are sound SQLite files whose tables do not fit, so the damage shows in
    // the schema and not in the file format.
    QTest::newRow("ops without columns")
        << QByteArray() << QStringList{"CREATE TABLE ops(x)", "INSERT INTO ops VALUES (1)"};
    // Two rows in version leave it open which number holds.
    QTest::newRow("two versions") << QByteArray()
                                  << QStringList{"CREATE TABLE version(number)",
                                                 "INSERT INTO version VALUES (1)",
                                                 "INSERT INTO version VALUES (2)"};
    // A view answers to the name ops and even has an id, but steps cannot be inserted into it.
    QTest::newRow("ops a view") << QByteArray()
                                << QStringList{"CREATE TABLE version(number)",
                                               "INSERT INTO version VALUES (2)",
                                               "CREATE VIEW ops AS SELECT 1 AS id"};
}

void TestJournal::damagedJournalMovedAside() {
    QFETCH(QByteArray, content);
    QFETCH(QStringList, sql);
    QVERIFY(QDir().mkpath(file("data")));
    if (sql.isEmpty()) {
        QFile f(journalPath());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    } else {
        QVERIFY(runSql(journalPath(), sql));
    }
    // Taken before the journal is opened, for comparison with the file that was moved aside.
    const QByteArray before = bytesOf(journalPath());

    FileOperations ops(journalPath());
    const QStringList notices = ops.takeJournalNotices();
    QCOMPARE(notices.size(), 1);
    QVERIFY2(notices[0].contains(QStringLiteral("could not be read")), qPrintable(notices[0]));
    const QStringList aside =
        QDir(file("data")).entryList({QStringLiteral("journal.sqlite.damaged-*")}, QDir::Files);
    // One file is moved aside, and its name carries the day it happened.
    QCOMPARE(aside.size(), 1);
    QVERIFY(aside[0].contains(QDate::currentDate().toString(QStringLiteral("yyyyMMdd"))));
    // The notice names the file, so the user can find it.
    QVERIFY(notices[0].contains(aside[0]));
    // A database is switched to its write-ahead log on opening; anything else
    // is kept byte for byte.
    if (sql.isEmpty())
        QCOMPARE(bytesOf(file("data/") + aside[0]), before);
    // A new journal took its place and keeps what follows.
    QVERIFY(ops.journal().isWritable());
    write("a/one.jpg", "one");
    QVERIFY(ops.transfer(false, file("a/one.jpg"), file("b/one.jpg")).ok());
    // A second session finds the step, so the new journal is really on disk.
    QCOMPARE(FileOperations(journalPath()).undoText(), QStringLiteral("&Undo move of one.jpg"));
}

void TestJournal::newerJournalLeftAlone() {
    QVERIFY(QDir().mkpath(file("data")));
    // The number 99 lies above any schema this program knows, so the journal must be neither
    // migrated nor written.
    QVERIFY(
        runSql(journalPath(), {"CREATE TABLE version(number)", "INSERT INTO version VALUES (99)"}));
    const QByteArray before = bytesOf(journalPath());
    write("a/one.jpg", "one");
    FileOperations ops(journalPath());
    QVERIFY(ops.takeJournalNotices().join(u' ').contains(QStringLiteral("newer version")));
    QVERIFY(ops.transfer(false, file("a/one.jpg"), file("b/one.jpg")).ok());
    // Undo still works within the session, without the journal file.
    QVERIFY(ops.undo().done);
    // Not a byte may change, and the listing below shows that no log file and no moved-aside copy
    // appeared beside it.
    QCOMPARE(bytesOf(journalPath()), before);
    QCOMPARE(QDir(file("data")).entryList(QDir::Files), QStringList{"journal.sqlite"});
}

void TestJournal::readOnlyFolderToldOnce() {
    const QByteArray data = QFile::encodeName(file("data"));
    QVERIFY(QDir().mkpath(file("data")));
    // The owner may enter and list the folder but create nothing in it.
    QVERIFY(QFile::setPermissions(file("data"), QFile::ReadOwner | QFile::ExeOwner));
    // The destructor unmounts on every way out, a failed check included. An empty dir means
    // nothing was mounted. It stands before ops, so the journal is closed first.
    struct Unmount {
        QByteArray dir;
        ~Unmount() {
            if (!dir.isEmpty())
                ::umount2(dir.constData(), MNT_DETACH);
        }
    } unmount;
    // The superuser writes through permission bits: only a read-only mount stops it.
    if (QFileInfo(file("data")).isWritable()) {
        // Mounting needs privileges the test may lack even as superuser, in a container for
        // example; then it is skipped.
        if (::mount("tmpfs", data.constData(), "tmpfs", MS_RDONLY, "size=1m") != 0)
            QSKIP(qPrintable(QStringLiteral("cannot make a read-only folder here: ") +
                             std::strerror(errno)));
        // Set after the mount has succeeded, so the destructor never unmounts something else.
        unmount.dir = data;
    }
    // a and b lie outside the read-only folder, so the moves themselves can succeed.
    write("a/one.jpg", "one");
    write("a/two.jpg", "two");
    FileOperations ops(journalPath());
    const QStringList notices = ops.takeJournalNotices();
    QCOMPARE(notices.size(), 1);
    QVERIFY2(notices[0].contains(QStringLiteral("only this session")), qPrintable(notices[0]));
    QVERIFY(ops.transfer(false, file("a/one.jpg"), file("b/one.jpg")).ok());
    QVERIFY(ops.transfer(false, file("a/two.jpg"), file("b/two.jpg")).ok());
    // The user was told on opening; the two moves since must not bring the notice up again.
    QVERIFY(ops.takeJournalNotices().isEmpty());
    QCOMPARE(ops.undoText(), QStringLiteral("&Undo move of two.jpg"));
    QVERIFY(ops.undo().done);
    QVERIFY(QFileInfo::exists(file("a/two.jpg")));
    // The steps were kept for this session alone and left no journal file behind.
    QVERIFY(!QFileInfo::exists(journalPath()));
    QFile::setPermissions(file("data"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void TestJournal::fullDiskToldOnce() {
    const QByteArray data = QFile::encodeName(file("data"));
    QVERIFY(QDir().mkpath(file("data")));
    // A tmpfs of 256 KB is quickly filled, and what runs full is this mount and not the disk of
    // the machine.
    if (::mount("tmpfs", data.constData(), "tmpfs", 0, "size=256k") != 0)
        QSKIP(
            qPrintable(QStringLiteral("cannot mount a small tmpfs here: ") + std::strerror(errno)));
    // By this point the mount has succeeded, so no check for an empty dir is needed. Standing
    // before ops, it is destroyed after the journal has closed.
    struct Unmount {
        QByteArray dir;
        ~Unmount() { ::umount2(dir.constData(), MNT_DETACH); }
    } unmount{data};
    for (int i = 0; i < 6; ++i)
        write(QStringLiteral("a/p%1.jpg").arg(i), QByteArray(100 + i, 'x'));
    FileOperations ops(journalPath());
    // The first step is written while there is still room, so the trouble begins in mid-session.
    QVERIFY(ops.transfer(false, file("a/p0.jpg"), file("b/p0.jpg")).ok());
    QVERIFY(ops.takeJournalNotices().isEmpty());
    // Whatever room is left goes to another file.
    {
        QFile filler(file("data/filler"));
        QVERIFY(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'f');
        // Writes are buffered, so flush is needed to meet the full disk. The loop ends when either
        // one fails.
        while (filler.write(block) == block.size() && filler.flush())
            ;
    }
    // Which of the five moves first fails to be journaled depends on the room left, so the notices
    // are collected over all of them and must come to one.
    QStringList notices;
    for (int i = 1; i < 6; ++i) {
        QVERIFY(ops.transfer(false, file(QStringLiteral("a/p%1.jpg").arg(i)),
                             file(QStringLiteral("b/p%1.jpg").arg(i)))
                    .ok());
        notices << ops.takeJournalNotices();
    }
    QCOMPARE(notices.size(), 1);
    QVERIFY2(notices[0].contains(QStringLiteral("only this session")), qPrintable(notices[0]));
    // The newest step can be undone although the full disk kept it out of the journal.
    QCOMPARE(ops.undoText(), QStringLiteral("&Undo move of p5.jpg"));
    QVERIFY(ops.undo().done);
    QVERIFY(QFileInfo::exists(file("a/p5.jpg")));
}

// A path without its folder means whatever folder the program is in; undo
// in a later run, started elsewhere, would act on other files.
void TestJournal::relativePathsNeverActedOn_data() {
    QTest::addColumn<QString>("kind"); // empty: a transfer given relative paths today
    QTest::addColumn<QString>("reason");
    QTest::newRow("transfer") << QString() << "not a full path";
    QTest::newRow("older journal's move") << "move"
                                          << "does not tell its folder";
    QTest::newRow("older journal's copy") << "copy"
                                          << "does not tell its folder";
}

void TestJournal::relativePathsNeverActedOn() {
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    const QString cwd = QDir::currentPath();
    // The current folder belongs to the whole process. The destructor restores it on every way
    // out, and before cleanup deletes the folder the test has moved into.
    struct Back {
        QString cwd;
        ~Back() { QDir::setCurrent(cwd); }
    } back{cwd};
    // The two names hold the same bytes, as a copy and its original do.
    write("a/one.jpg", "one");
    write("a/two.jpg", "one");
    // From inside a both relative names lead to real files, so an undo would find something to act
    // on and nothing but a refusal keeps them as they are.
    QVERIFY(QDir::setCurrent(file("a")));
    if (kind.isEmpty()) {
        FileOperations ops(journalPath());
        // The target is a full path; the relative source alone is enough for a refusal.
        const FileOpResult r = ops.transfer(false, QStringLiteral("one.jpg"), file("b/one.jpg"));
        QVERIFY(!r.ok());
        QVERIFY2(r.message.contains(reason), qPrintable(r.message));
        // The transfer is turned down before anything is written, unlike one whose target exists,
        // which leaves a failed record.
        QCOMPARE(ops.journal().count({}), 0);
        QVERIFY(!ops.canUndo());
    } else {
        { FileOperations make(journalPath()); }
        // The row gets the real size and time of two.jpg, so that those match and the refusal can
        // only come from the missing folder.
        const QFileInfo made(file("a/two.jpg"));
        QVERIFY(runSql(journalPath(),
                       {QStringLiteral("INSERT INTO ops(time, kind, src, dst, size, mtime, state) "
                                       "VALUES (1, '%1', 'one.jpg', 'two.jpg', %2, %3, 'done')")
                            .arg(kind)
                            .arg(made.size())
                            .arg(made.lastModified().toMSecsSinceEpoch())}));
        FileOperations ops(journalPath());
        // The step is still offered; it is refused when undo is asked for.
        QVERIFY(ops.canUndo());
        const UndoStack::Outcome outcome = ops.undo();
        QVERIFY(!outcome.done);
        QVERIFY2(outcome.message.contains(reason), qPrintable(outcome.message));
    }
    // Both files are still in a under their names, and nothing has reached b.
    QCOMPARE(QDir(file("a")).entryList(QDir::Files), (QStringList{"one.jpg", "two.jpg"}));
    QVERIFY(QDir(file("b")).isEmpty());
}

// Another frame writing the journal makes it busy, not damaged: its steps
// stay, and it is written again once free.
void TestJournal::busyJournalKept_data() {
    QTest::addColumn<bool>("older");
    QTest::newRow("up to date") << false;
    QTest::newRow("to be migrated") << true;
}

void TestJournal::busyJournalKept() {
    QFETCH(bool, older);
    QVERIFY(QDir().mkpath(file("data")));
    write("a/one.jpg", "one");
    write("a/two.jpg", "two");
    // A schema 3 journal is laid down by hand, so that opening it calls for a migration and with
    // it a write. Otherwise an ordinary session makes the journal.
    if (older)
        QVERIFY(runSql(journalPath(),
                       {"CREATE TABLE version(number INTEGER NOT NULL)",
                        "INSERT INTO version VALUES (3)",
                        "CREATE TABLE ops(id INTEGER PRIMARY KEY, time INTEGER NOT NULL, kind TEXT "
                        "NOT NULL, src TEXT NOT NULL, dst TEXT NOT NULL, size INTEGER, mtime "
                        "INTEGER, hash TEXT, state TEXT NOT NULL, ref INTEGER, note TEXT)",
                        "INSERT INTO ops VALUES (1, 1000, 'move', '/x/old.jpg', '/y/old.jpg', 3, "
                        "1000, 'abc', 'done', NULL, NULL)"}));
    else
        QVERIFY(FileOperations(journalPath()).transfer(false, file("a/one.jpg"),
                                                       file("b/one.jpg")).ok());
    // The step the journal holds before it is locked; it has to be there again at the end.
    const QString earlier = older ? QStringLiteral("&Undo move of old.jpg")
                                  : QStringLiteral("&Undo move of one.jpg");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "holder");
        db.setDatabaseName(journalPath());
        QVERIFY(db.open());
        QSqlQuery hold(db);
        // BEGIN IMMEDIATE takes the write lock at once instead of at the first write, so the
        // journal opened next finds the database held by another.
        QVERIFY(hold.exec(QStringLiteral("BEGIN IMMEDIATE")));
        FileOperations ops(journalPath());
        const QStringList notices = ops.takeJournalNotices();
        // A locked journal must not be taken for a damaged one and moved aside.
        QCOMPARE(QDir(file("data")).entryList({QStringLiteral("*damaged*")}, QDir::Files),
                 QStringList{});
        // A migration has to write, so here the lock is worth one notice, though not the one about
        // a journal that could not be read.
        if (older) {
            QCOMPARE(notices.size(), 1);
            QVERIFY2(!notices[0].contains(QStringLiteral("could not be read")),
                     qPrintable(notices[0]));
        } else {
            // Reading is possible despite the lock, so an up-to-date journal opens without a
            // notice and offers its step.
            QCOMPARE(notices, QStringList{});
            QCOMPARE(ops.undoText(), earlier);
        }
        // The lock must go before the transfer below, which is to be journaled by the same
        // FileOperations that met it.
        QVERIFY(hold.exec(QStringLiteral("ROLLBACK")));
        db.close();
        // Free again: the next step is written to the same journal.
        QVERIFY(ops.transfer(false, file("a/two.jpg"), file("b/two.jpg")).ok());
    }
    QSqlDatabase::removeDatabase("holder");
    FileOperations after(journalPath());
    QCOMPARE(after.undoText(), QStringLiteral("&Undo move of two.jpg"));
    // Dropping the newest step uncovers the earlier one, which shows that both are in one journal
    // and that the lock cost neither.
    after.dropUndoStep();
    QCOMPARE(after.undoText(), earlier);
}

KORVANE_TEST_MAIN(TestJournal)
#include "test_journal.moc"
