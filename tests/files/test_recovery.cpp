#include "files/fileoperations.h"
#include "files/journal.h"
#include "files/recovery.h"
#include "shell/UImgView.h"
#include "shell/app.h"
#include "support/testsupport.h"
#include "support/testvolumes.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <csignal>
#include <memory>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Moves across file systems killed at every point of their way: the next
// start settles them so that each picture exists once with its bytes, no
// half-made copy is left and the journal agrees with the disk.
class TestRecovery : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void killedAtEveryPoint_data();
    void killedAtEveryPoint();
    void killedFromOutside_data();
    void killedFromOutside();
    void settledBeforeTheFrameShows();
    void settledWhenAnotherFrameEndsMidway();
    void liveOperationOfAnotherFrameLeftAlone();
    void oneFileNeverTakenForTwo_data();
    void oneFileNeverTakenForTwo();
    void settledByWhoeverOutlivesItsWriter();

private:
    void makePictures(const QString& folder);
    // Every picture once with its bytes in one of the two folders, nothing
    // else there, nothing unfinished in the journal, and each picture where
    // the journal's newest step on it says.
    void verifySettled();
    QString journal() const { return m_work->filePath(QStringLiteral("journal.sqlite")); }

    std::unique_ptr<QTemporaryDir> m_shm;  // on tmpfs
    std::unique_ptr<QTemporaryDir> m_work; // on the disk the tests run on
    QString m_disk;
    QMap<QString, QByteArray> m_pictures;
};

namespace {

constexpr int pictureCount = 3;

dev_t deviceOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_dev : dev_t(0);
}

QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The number of a process that has ended.
qint64 goneProcess() {
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

// An intent as a frame leaves it when it dies before the outcome.
void leaveIntent(const QString& journal, const QString& kind, const QString& from,
                 const QString& to) {
    Journal j(journal);
    QVERIFY(j.intent(kind, from, to) > 0);
}

// Adds a row as an older version, or anything else, might have written it.
bool insertRow(const QString& journal, const QString& kind, const QString& from, const QString& to,
               const QString& hashedFile) {
    { Journal make(journal); }
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "raw");
        db.setDatabaseName(journal);
        QSqlQuery q(db);
        ok = db.open() &&
             q.prepare("INSERT INTO ops(time, kind, src, dst, size, mtime, hash, state) VALUES "
                       "(1, ?, ?, ?, ?, ?, ?, 'intent')");
        q.addBindValue(kind);
        q.addBindValue(from);
        q.addBindValue(to);
        q.addBindValue(QFileInfo(hashedFile).size());
        q.addBindValue(QFileInfo(hashedFile).lastModified().toMSecsSinceEpoch());
        q.addBindValue(Journal::hashOf(hashedFile));
        ok = ok && q.exec();
    }
    QSqlDatabase::removeDatabase("raw");
    return ok;
}

} // namespace

void TestRecovery::init() {
    m_work = std::make_unique<QTemporaryDir>();
    m_shm = std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/test-recovery-XXXXXX"));
    if (!m_shm->isValid() || deviceOf(m_shm->path()) == deviceOf(m_work->path()))
        QSKIP("no second file system (/dev/shm on tmpfs) to move across");
    m_disk = m_work->filePath(QStringLiteral("disk"));
    QVERIFY(QDir().mkpath(m_disk));
}

void TestRecovery::cleanup() {
    m_shm.reset();
    m_work.reset();
    m_pictures.clear();
}

void TestRecovery::makePictures(const QString& folder) {
    for (int i = 0; i < pictureCount; ++i) {
        const QString name = QStringLiteral("p%1.jpg").arg(i);
        // Large enough that copying takes a while; each one its own bytes.
        QByteArray bytes(512 * 1024 * (i + 1), Qt::Uninitialized);
        QRandomGenerator(quint32(i + 1))
            .fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
        QFile f(folder + u'/' + name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(bytes), bytes.size());
        m_pictures.insert(name, bytes);
    }
}

void TestRecovery::verifySettled() {
    FileOperations ops(journal());
    QVERIFY(ops.takeJournalNotices().isEmpty());
    QVERIFY(ops.journal().unfinished().isEmpty());
    QStringList found;
    for (const QString& folder : {m_shm->path(), m_disk}) {
        for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
            QVERIFY2(!isTransferTemporary(name), qPrintable(name + QStringLiteral(" left")));
            QVERIFY2(m_pictures.contains(name), qPrintable(name));
            QCOMPARE(bytesOf(folder + u'/' + name), m_pictures[name]);
            found << name;
        }
    }
    found.sort();
    QCOMPARE(found, m_pictures.keys());
    for (const QString& name : m_pictures.keys()) {
        for (const JournalRecord& r : ops.journal().page(u'/' + name, 0, 1)) {
            const QString there = r.state == QLatin1String("done") ? r.to : r.from;
            QVERIFY2(QFileInfo::exists(there), qPrintable(r.kind + u' ' + r.state + u' ' + there));
        }
    }
}

void TestRecovery::killedAtEveryPoint_data() {
    QTest::addColumn<bool>("toDisk");
    QTest::addColumn<int>("killAt");
    // Each move passes five points: intent written, about to rename, copy
    // complete, copy published, outcome about to be written.
    for (bool toDisk : {true, false})
        for (int at = 1; at <= 5 * pictureCount; ++at)
            QTest::addRow("%s, point %d", toDisk ? "tmpfs to disk" : "disk to tmpfs", at)
                << toDisk << at;
}

void TestRecovery::killedAtEveryPoint() {
    QFETCH(bool, toDisk);
    QFETCH(int, killAt);
    const QString from = toDisk ? m_shm->path() : m_disk;
    const QString to = toDisk ? m_disk : m_shm->path();
    makePictures(from);
    QStringList args{journal(), QStringLiteral("at"), QString::number(killAt)};
    for (const QString& name : m_pictures.keys())
        args << from + u'/' + name << to + u'/' + name;
    QProcess mover;
    mover.start(QStringLiteral(JOURNAL_MOVER), args);
    QVERIFY(mover.waitForFinished(60000));
    QCOMPARE(mover.exitStatus(), QProcess::CrashExit);

    verifySettled();
    // The journal takes every later move back in order.
    FileOperations ops(journal());
    while (ops.canUndo())
        QVERIFY(ops.undo().done);
    for (const QString& name : m_pictures.keys())
        QCOMPARE(bytesOf(from + u'/' + name), m_pictures[name]);
}

void TestRecovery::killedFromOutside_data() {
    QTest::addColumn<int>("afterMs");
    for (int ms : {0, 1, 2, 3, 5, 8, 13, 21, 34, 55})
        QTest::addRow("%d ms", ms) << ms;
}

void TestRecovery::killedFromOutside() {
    QFETCH(int, afterMs);
    makePictures(m_shm->path());
    QProcess mover;
    mover.start(QStringLiteral(JOURNAL_MOVER),
                QStringList{journal(), QStringLiteral("cycle"), m_shm->path(), m_disk} +
                    m_pictures.keys());
    QVERIFY(mover.waitForReadyRead(60000));
    // Wherever the kill lands is a point to recover from.
    QTest::qSleep(afterMs);
    ::kill(pid_t(mover.processId()), SIGKILL);
    QVERIFY(mover.waitForFinished(60000));
    QCOMPARE(mover.exitStatus(), QProcess::CrashExit);
    verifySettled();
}

void TestRecovery::settledBeforeTheFrameShows() {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QVERIFY(QDir().mkpath(data));
    makePictures(m_shm->path());
    const QString from = m_shm->path() + QStringLiteral("/p0.jpg");
    const QString to = m_disk + QStringLiteral("/p0.jpg");
    QProcess mover;
    // Killed with the copy published and the original still there.
    mover.start(QStringLiteral(JOURNAL_MOVER),
                {data + QStringLiteral("/journal.sqlite"), QStringLiteral("at"),
                 QStringLiteral("4"), from, to});
    QVERIFY(mover.waitForFinished(60000));
    QVERIFY(QFileInfo::exists(from) && QFileInfo::exists(to));

    MessageBoxWatcher boxes;
    createMainWindows();
    QCOMPARE(boxes.seen().size(), 1);
    QVERIFY2(boxes.seen()[0].text.contains(from) && boxes.seen()[0].text.contains(to),
             qPrintable(boxes.seen()[0].text));
    QVERIFY(!QFileInfo::exists(from));
    QCOMPARE(bytesOf(to), m_pictures[QStringLiteral("p0.jpg")]);
    QCOMPARE(Form1->Undo1->text(), QStringLiteral("&Undo move of p0.jpg"));
    destroyMainWindows();
}

// A frame that ends halfway while this one runs is settled at the next
// undo here, and the user is told, not only at the next start.
void TestRecovery::settledWhenAnotherFrameEndsMidway() {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QVERIFY(QDir().mkpath(data));
    makePictures(m_shm->path());
    const QString from = m_shm->path() + QStringLiteral("/p0.jpg");
    const QString to = m_disk + QStringLiteral("/p0.jpg");
    createMainWindows();
    {
        // The other frame's copy is published, its original not yet removed.
        Journal other(data + QStringLiteral("/journal.sqlite"));
        QVERIFY(other.intent(QStringLiteral("move"), from, to) > 0);
        QVERIFY(QFile::copy(from, to));
    }
    MessageBoxWatcher boxes;
    Form1->Undo1Click();
    QVERIFY(!boxes.seen().isEmpty());
    QVERIFY2(boxes.seen()[0].text.contains(from) && boxes.seen()[0].text.contains(to),
             qPrintable(boxes.seen()[0].text));
    QVERIFY(!QFileInfo::exists(from));
    QCOMPARE(bytesOf(to), m_pictures[QStringLiteral("p0.jpg")]);
    destroyMainWindows();
}

// A second frame on the same journal must not settle what the first one
// has under way: its half-made copy is still being written.
void TestRecovery::liveOperationOfAnotherFrameLeftAlone() {
    makePictures(m_shm->path());
    const QString from = m_shm->path() + QStringLiteral("/p0.jpg");
    const QString to = m_disk + QStringLiteral("/p0.jpg");
    const QString temporary = m_disk + QStringLiteral("/.korvane-AbC123");
    auto first = std::make_unique<FileOperations>(journal());
    QVERIFY(first->journal().intent(QStringLiteral("move"), from, to) > 0);
    QFile part(temporary);
    QVERIFY(part.open(QIODevice::WriteOnly));
    part.write(m_pictures[QStringLiteral("p0.jpg")].left(10));
    part.close();
    {
        FileOperations second(journal());
        QCOMPARE(second.takeRecovered(), QStringList{});
        QVERIFY(QFileInfo::exists(temporary));
        QCOMPARE(second.journal().unfinished().size(), 1);
    }
    // Once the first is gone, the next start settles it.
    first.reset();
    FileOperations next(journal());
    QCOMPARE(next.takeRecovered().size(), 1);
    QVERIFY(!QFileInfo::exists(temporary));
    QCOMPARE(bytesOf(from), m_pictures[QStringLiteral("p0.jpg")]);
}

// Both names of a cut-off move can reach one file: the same path, a hard
// link, a relative path, two spellings on a volume that ignores case. Then
// the "original" is the only copy, and it must stay.
void TestRecovery::oneFileNeverTakenForTwo_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QStringList>("expected"); // the folder's names afterwards
    QTest::newRow("same source and target") << "same" << QStringList{"doc.jpg"};
    QTest::newRow("hard link") << "link" << QStringList{"doc.jpg", "link.jpg"};
    QTest::newRow("relative paths") << "relative" << QStringList{"a.jpg", "b.jpg"};
    // Cut off before the refusal: the target was there first.
    QTest::newRow("onto a copy the user keeps") << "kept copy" << QStringList{"a.jpg", "b.jpg"};
    QTest::newRow("case-only rename done, outcome unwritten")
        << "case done" << QStringList{"img.jpg"};
    QTest::newRow("case-only rename parked") << "parked" << QStringList{"img.jpg"};
}

void TestRecovery::oneFileNeverTakenForTwo() {
    QFETCH(QString, how);
    QFETCH(QStringList, expected);
    const QByteArray bytes("the only copy of a picture");
    std::unique_ptr<ExfatVolume> stick;
    QString folder = m_disk;
    if (how == QLatin1String("case done")) {
        stick = std::make_unique<ExfatVolume>();
        if (!stick->mounted())
            QSKIP("needs root, a loop device, mkfs.exfat and mount.exfat-fuse");
        folder = stick->path();
    }
    const auto at = [&](const char* name) { return folder + u'/' + QLatin1String(name); };
    const QString cwd = QDir::currentPath();
    if (how == QLatin1String("same")) {
        QVERIFY(writeFile(at("doc.jpg"), bytes));
        leaveIntent(journal(), QStringLiteral("move"), at("doc.jpg"), at("doc.jpg"));
    } else if (how == QLatin1String("link")) {
        QVERIFY(writeFile(at("doc.jpg"), bytes));
        QCOMPARE(::link(QFile::encodeName(at("doc.jpg")).constData(),
                        QFile::encodeName(at("link.jpg")).constData()),
                 0);
        leaveIntent(journal(), QStringLiteral("move"), at("doc.jpg"), at("link.jpg"));
    } else if (how == QLatin1String("relative")) {
        // Two copies the user keeps on purpose, and a row that names them
        // relative to whatever folder the program starts in.
        QVERIFY(writeFile(at("a.jpg"), bytes) && writeFile(at("b.jpg"), bytes));
        QVERIFY(insertRow(journal(), QStringLiteral("move"), QStringLiteral("a.jpg"),
                          QStringLiteral("b.jpg"), at("a.jpg")));
        QVERIFY(QDir::setCurrent(folder));
    } else if (how == QLatin1String("kept copy")) {
        QVERIFY(writeFile(at("a.jpg"), bytes) && writeFile(at("b.jpg"), bytes));
        leaveIntent(journal(), QStringLiteral("move"), at("a.jpg"), at("b.jpg"));
    } else if (how == QLatin1String("case done")) {
        QVERIFY(writeFile(at("IMG.jpg"), bytes));
        {
            Journal j(journal());
            QVERIFY(j.intent(QStringLiteral("rename"), at("IMG.jpg"), at("img.jpg")) > 0);
            QVERIFY(moveFile(at("IMG.jpg"), at("img.jpg")).ok());
        }
    } else {
        // Cut off between the two renames of a case-only rename.
        QVERIFY(writeFile(at("IMG.jpg"), bytes));
        leaveIntent(journal(), QStringLiteral("rename"), at("IMG.jpg"), at("img.jpg"));
        const QString parked = folder + QStringLiteral("/.korvane-case-%1-1").arg(goneProcess());
        QVERIFY(QFile::rename(at("IMG.jpg"), parked));
    }

    FileOperations ops(journal());
    QDir::setCurrent(cwd);
    const QStringList lines = ops.takeRecovered();
    QCOMPARE(lines.size(), 1);
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
    for (const QString& name : expected)
        QCOMPARE(bytesOf(folder + u'/' + name), bytes);
    QVERIFY(ops.journal().unfinished().isEmpty());
}

// No frame-wide lock taken once: a frame settles what a gone writer left
// whenever it meets the journal, and never what a live one has under way.
void TestRecovery::settledByWhoeverOutlivesItsWriter() {
    makePictures(m_shm->path());
    const auto source = [&](int i) { return m_shm->path() + QStringLiteral("/p%1.jpg").arg(i); };
    const auto target = [&](int i) { return m_disk + QStringLiteral("/p%1.jpg").arg(i); };
    auto first = std::make_unique<FileOperations>(journal());
    auto second = std::make_unique<FileOperations>(journal());
    // The first is cut off with its copy published, the original still there.
    QVERIFY(first->journal().intent(QStringLiteral("move"), source(0), target(0)) > 0);
    QVERIFY(QFile::copy(source(0), target(0)));
    // The second has a copy under way.
    QVERIFY(second->journal().intent(QStringLiteral("move"), source(1), target(1)) > 0);
    const QString partial = m_disk + QStringLiteral("/.korvane-AbC123");
    QVERIFY(writeFile(partial, m_pictures[QStringLiteral("p1.jpg")].left(10)));

    first.reset();
    {
        FileOperations third(journal());
        const QStringList lines = third.takeRecovered();
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines[0].contains(source(0)), qPrintable(lines[0]));
    }
    QVERIFY(!QFileInfo::exists(source(0)));
    QCOMPARE(bytesOf(target(0)), m_pictures[QStringLiteral("p0.jpg")]);
    QVERIFY(QFileInfo::exists(partial));
    QCOMPARE(second->journal().unfinished().size(), 1);

    // A fourth frame outlives the second, which ends without an outcome.
    FileOperations fourth(journal());
    QCOMPARE(fourth.takeRecovered(), QStringList{});
    second.reset();
    fourth.undo();
    QCOMPARE(fourth.takeRecovered().size(), 1);
    QVERIFY(!QFileInfo::exists(partial));
    QCOMPARE(bytesOf(source(1)), m_pictures[QStringLiteral("p1.jpg")]);
    QVERIFY(fourth.journal().unfinished().isEmpty());
}

KORVANE_TEST_MAIN(TestRecovery)
#include "test_recovery.moc"
