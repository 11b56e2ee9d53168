#include "files/fileoperations.h"
#include "files/journal.h"
#include "files/recovery.h"
#include "shell/UImgView.h"
#include "shell/app.h"
#include "support/testsupport.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <csignal>
#include <memory>
#include <sys/stat.h>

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
    void liveOperationOfAnotherFrameLeftAlone();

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

KORVANE_TEST_MAIN(TestRecovery)
#include "test_recovery.moc"
