#include "files/journal.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <limits>
#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <unistd.h>
#endif
// Compiled in from the header: one library fewer for every start to load.
#define XXH_INLINE_ALL
#include <xxhash.h>

namespace {

std::function<void(const char*)>& testHook() {
    static std::function<void(const char*)> hook;
    return hook;
}

// Each entry takes the schema from the version before it to its own; a
// journal is only ever moved forward, its records kept.
const char* const migrations[][4] = {
    // 1: the operations
    {"CREATE TABLE ops(id INTEGER PRIMARY KEY, time INTEGER NOT NULL, kind TEXT NOT NULL, "
     "src TEXT NOT NULL, dst TEXT NOT NULL, size INTEGER, mtime INTEGER, hash TEXT, "
     "state TEXT NOT NULL, ref INTEGER)",
     nullptr, nullptr, nullptr},
    // 2: why a step failed; finding unfinished and undoable steps without a scan
    {"ALTER TABLE ops ADD COLUMN note TEXT", "CREATE INDEX ops_state ON ops(state, id)", nullptr,
     nullptr},
    // 3: a picture's companions found from its step
    {"CREATE INDEX ops_ref ON ops(ref)", nullptr, nullptr, nullptr},
    // 4: who wrote an intent, so that only a gone writer's is settled; whether
    // its target was taken then, so that no file already there is taken for
    // the copy it made
    {"ALTER TABLE ops ADD COLUMN owner TEXT", "ALTER TABLE ops ADD COLUMN dst_taken INTEGER",
     nullptr, nullptr},
};
static_assert(std::size(migrations) == Journal::SchemaVersion);

int connectionCounter = 0;

JournalRecord readRecord(const QSqlQuery& q) {
    JournalRecord r;
    r.id = q.value(0).toLongLong();
    // In UTC: local time is worked out only for the rows on show.
    r.time = QDateTime::fromMSecsSinceEpoch(q.value(1).toLongLong(), Qt::UTC);
    r.kind = q.value(2).toString();
    r.from = q.value(3).toString();
    r.to = q.value(4).toString();
    r.size = q.value(5).isNull() ? -1 : q.value(5).toLongLong();
    if (!q.value(6).isNull())
        r.modified = QDateTime::fromMSecsSinceEpoch(q.value(6).toLongLong(), Qt::UTC);
    r.hash = q.value(7).toString();
    r.state = q.value(8).toString();
    r.ref = q.value(9).toLongLong();
    r.note = q.value(10).toString();
    r.owner = q.value(11).toString();
    r.targetTaken = q.value(12).toInt() != 0;
    return r;
}

const QString columns =
    QStringLiteral("id, time, kind, src, dst, size, mtime, hash, state, ref, note, owner, "
                   "dst_taken");

// SQLite's result codes that mean the file holds no usable database; any
// other failure (busy, locked, read-only, full) passes.
constexpr int sqliteCorrupt = 11;
constexpr int sqliteNotADatabase = 26;

int primaryCode(const QSqlError& e) {
    return e.nativeErrorCode().toInt() & 0xff;
}

// The instances of this process that may still finish their intents.
QMutex liveMutex;
QSet<quint64> liveInstances;
quint64 instanceCounter = 0;

QString bootId() {
    QFile f(QStringLiteral("/proc/sys/kernel/random/boot_id"));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll().trimmed()) : QString();
}

// When a process started, in clock ticks since boot; empty when it does not
// exist (or this system cannot tell).
QString processStart(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray stat = f.readAll();
    // The command name may hold spaces and parentheses: fields count from
    // the last closing one. The start time is the 22nd field.
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return {};
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    return fields.size() > 19 ? QString::fromLatin1(fields[19]) : QString();
}

const QString& thisBoot() {
    static const QString id = bootId();
    return id;
}

qint64 thisProcess() {
    return qint64(QCoreApplication::applicationPid());
}

// An owner is "boot/process/start/instance".
struct Owner {
    QString boot;
    qint64 process = 0;
    QString start;
    quint64 instance = 0;
    static std::optional<Owner> parse(const QString& text) {
        const QStringList parts = text.split(u'/');
        if (parts.size() != 4)
            return std::nullopt;
        bool okProcess = false;
        bool okInstance = false;
        Owner o{parts[0], parts[1].toLongLong(&okProcess), parts[2], parts[3].toULongLong(&okInstance)};
        if (!okProcess || !okInstance || o.process <= 0)
            return std::nullopt;
        return o;
    }
};

QString likeOf(const QString& filter) {
    QString escaped = filter;
    escaped.replace(u'\\', QStringLiteral("\\\\"));
    escaped.replace(u'%', QStringLiteral("\\%"));
    escaped.replace(u'_', QStringLiteral("\\_"));
    return u'%' + escaped + u'%';
}

// An empty filter matches every record.
QString filterCondition(const QString& filter) {
    if (filter.isEmpty())
        return QStringLiteral("1");
    return QStringLiteral("(kind LIKE ? ESCAPE '\\' OR src LIKE ? ESCAPE '\\' OR dst LIKE ? "
                          "ESCAPE '\\' OR state LIKE ? ESCAPE '\\')");
}

void bindFilter(QSqlQuery& q, const QString& filter) {
    if (filter.isEmpty())
        return;
    const QString like = likeOf(filter);
    for (int i = 0; i < 4; ++i)
        q.addBindValue(like);
}

} // namespace

void Journal::setTestHook(std::function<void(const char*)> hook) {
    testHook() = std::move(hook);
}

QString Journal::defaultPath() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(QStringLiteral("journal.sqlite"));
}

QString Journal::hashOf(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    XXH3_state_t* state = XXH3_createState();
    if (!state)
        return {};
    XXH3_64bits_reset(state);
    QByteArray buffer(1 << 18, Qt::Uninitialized);
    bool ok = true;
    for (;;) {
        const qint64 n = f.read(buffer.data(), buffer.size());
        if (n < 0)
            ok = false;
        if (n <= 0)
            break;
        XXH3_64bits_update(state, buffer.constData(), size_t(n));
    }
    const XXH64_hash_t h = XXH3_64bits_digest(state);
    XXH3_freeState(state);
    return ok ? QStringLiteral("%1").arg(quint64(h), 16, 16, QLatin1Char('0')) : QString();
}

JournalFacts JournalFacts::of(const QString& path) {
    const QFileInfo info(path);
    if (!info.isFile())
        return {};
    return {info.size(), info.lastModified(), Journal::hashOf(path)};
}

bool Journal::ownerIsGone(const QString& owner) {
    const std::optional<Owner> o = Owner::parse(owner);
    if (!o)
        return true;
    if (o->boot != thisBoot())
        return true;
    if (o->process == thisProcess()) {
        QMutexLocker lock(&liveMutex);
        return !liveInstances.contains(o->instance);
    }
#ifdef Q_OS_UNIX
    if (::kill(pid_t(o->process), 0) != 0 && errno == ESRCH)
        return true;
#endif
    const QString start = processStart(o->process);
    // Where the start cannot be read, a process under that number is
    // assumed to be the writer: leaving an intent is safe, settling it not.
    return !start.isEmpty() && start != o->start;
}

Journal::Journal(const QString& path) : m_path(path) {
    m_connection = QStringLiteral("korvane-journal-%1").arg(++connectionCounter);
    {
        QMutexLocker lock(&liveMutex);
        const quint64 instance = ++instanceCounter;
        liveInstances.insert(instance);
        m_owner = QStringLiteral("%1/%2/%3/%4")
                      .arg(thisBoot())
                      .arg(thisProcess())
                      .arg(processStart(thisProcess()))
                      .arg(instance);
    }
    if (path.isEmpty())
        return;
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        lost(QStringLiteral("its folder cannot be made"));
        return;
    }
    const QFileInfo file(path);
    if (!QFileInfo(file.absolutePath()).isWritable() || (file.exists() && !file.isWritable())) {
        lost(QStringLiteral("its folder or file is read-only"));
        return;
    }
    if (open() || m_newer)
        return;
    // Only a file that is no database is damaged; one another frame holds
    // busy, or a full disk, passes, and its steps are still wanted.
    if (m_damaged && QFileInfo::exists(path)) {
        moveAside(QStringLiteral("it is damaged or not a journal"));
        if (open())
            return;
    }
    lost(m_damaged ? QStringLiteral("it cannot be written") : m_failure);
}

void Journal::loadDriver() {
    const QString name = QStringLiteral("korvane-driver-load");
    { QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name); }
    QSqlDatabase::removeDatabase(name);
}

Journal::~Journal() {
    if (const std::optional<Owner> o = Owner::parse(m_owner)) {
        QMutexLocker lock(&liveMutex);
        liveInstances.remove(o->instance);
    }
    if (QSqlDatabase::contains(m_connection)) {
        QSqlDatabase::database(m_connection, false).close();
        QSqlDatabase::removeDatabase(m_connection);
    }
}

QStringList Journal::takeNotices() {
    return std::exchange(m_notices, {});
}

bool Journal::exec(const QString& sql, const QVariantList& values) {
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    if (!q.prepare(sql))
        return false;
    for (const QVariant& v : values)
        q.addBindValue(v);
    return q.exec();
}

bool Journal::reopen() {
    if (m_writable)
        return true;
    if (!m_retry || m_path.isEmpty() || m_newer)
        return false;
    // Not at every step: each try may wait for the busy time-out.
    static constexpr qint64 retryMs = 10000;
    if (m_lastTry.isValid() && m_lastTry.elapsed() < retryMs)
        return false;
    m_lastTry.start();
    return open();
}

void Journal::failedWith(const QSqlError& error) {
    const int code = primaryCode(error);
    m_damaged = code == sqliteCorrupt || code == sqliteNotADatabase;
    m_failure = error.text().trimmed();
    if (m_failure.isEmpty())
        m_failure = QStringLiteral("it cannot be written");
}

bool Journal::open() {
    if (QSqlDatabase::contains(m_connection))
        QSqlDatabase::removeDatabase(m_connection);
    m_writable = false;
    m_damaged = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
        db.setDatabaseName(m_path);
        // Another instance writing at the same moment is waited for briefly.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=3000"));
        if (!db.open()) {
            failedWith(db.lastError());
            return false;
        }
        // No full check here: it reads the whole file at every start. A
        // file that is no database fails the reading of the schema; damage
        // found later stops the journal with a message.
    }
    if (!migrate())
        return false;
    {
        QSqlQuery q(QSqlDatabase::database(m_connection, false));
        // A done record must survive a power cut once the command returns.
        if (!q.exec(QStringLiteral("PRAGMA journal_mode=WAL")) || !q.next() ||
            !q.exec(QStringLiteral("PRAGMA synchronous=FULL"))) {
            failedWith(q.lastError());
            return false;
        }
    }
    m_writable = true;
    return true;
}

bool Journal::migrate() {
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    // A journal that is up to date is only read: opening never waits for
    // another frame's write.
    {
        QSqlQuery q(db);
        if (q.exec(QStringLiteral("SELECT number FROM version")) && q.next() &&
            q.value(0).toInt() == SchemaVersion && !q.next()) {
            q.finish();
            if (q.exec(QStringLiteral("SELECT %1 FROM ops LIMIT 1").arg(columns)))
                return true;
            failedWith(q.lastError());
            // A journal of ours has every column; a file without is none.
            m_damaged = m_damaged || primaryCode(q.lastError()) == 1;
            return false;
        } else if (q.lastError().isValid()) {
            failedWith(q.lastError());
            // Reading fails on a file that is no database; a missing
            // version table is a new journal, made below.
            if (m_damaged)
                return false;
        }
    }
    // All or nothing: a file that turns out not to be a journal is moved
    // aside as it was found.
    if (!db.transaction()) {
        failedWith(db.lastError());
        return false;
    }
    const bool ok = migrateInTransaction(db);
    if (ok && db.commit())
        return true;
    if (ok)
        failedWith(db.lastError());
    db.rollback();
    return false;
}

bool Journal::migrateInTransaction(QSqlDatabase& db) {
    QSqlQuery q(db);
    const auto fail = [&] {
        failedWith(q.lastError());
        return false;
    };
    // What SQLite reads fine but is no journal of ours is damaged too.
    const auto notAJournal = [&] {
        m_damaged = true;
        m_failure = QStringLiteral("it is not a journal");
        return false;
    };
    if (!q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS version(number INTEGER NOT NULL)")))
        return fail();
    if (!q.exec(QStringLiteral("SELECT number FROM version")))
        return fail();
    int version = 0;
    int rows = 0;
    while (q.next()) {
        version = q.value(0).toInt();
        ++rows;
    }
    if (rows > 1 || version < 0)
        return notAJournal();
    if (version > SchemaVersion) {
        // A newer program's journal is left as it is for that program.
        m_notices << QStringLiteral("The journal \"%1\" was written by a newer version of the "
                                    "program and is left alone; only this session's steps can "
                                    "be undone.")
                         .arg(m_path);
        m_told = true;
        m_newer = true;
        return false;
    }
    if (rows == 0 && !q.exec(QStringLiteral("INSERT INTO version(number) VALUES (0)")))
        return fail();
    for (int v = version; v < SchemaVersion; ++v) {
        for (const char* sql : migrations[v]) {
            if (!sql || q.exec(QLatin1String(sql)))
                continue;
            // A table or column that is not as ours were made is no journal.
            return primaryCode(q.lastError()) == 1 ? notAJournal() : fail();
        }
    }
    if (!q.exec(QStringLiteral("UPDATE version SET number = %1").arg(SchemaVersion)))
        return fail();
    // Every column we read must be there, whatever the file claims.
    if (!q.exec(QStringLiteral("SELECT %1 FROM ops LIMIT 1").arg(columns)))
        return primaryCode(q.lastError()) == 1 ? notAJournal() : fail();
    return true;
}

void Journal::moveAside(const QString& why) {
    if (QSqlDatabase::contains(m_connection))
        QSqlDatabase::removeDatabase(m_connection);
    const QString aside = m_path + QStringLiteral(".damaged-") +
                          QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString name = aside;
    for (int n = 2; QFileInfo::exists(name); ++n)
        name = aside + QStringLiteral("-%1").arg(n);
    if (!QFile::rename(m_path, name))
        return;
    for (const char* suffix : {"-wal", "-shm"})
        if (QFileInfo::exists(m_path + QLatin1String(suffix)))
            QFile::rename(m_path + QLatin1String(suffix), name + QLatin1String(suffix));
    m_notices << QStringLiteral("The journal of file operations \"%1\" could not be read (%2). It "
                                "was kept as \"%3\" and a new one started; older steps cannot "
                                "be undone.")
                     .arg(m_path, why, name);
}

void Journal::lost(const QString& why) {
    m_writable = false;
    m_retry = !m_newer;
    if (m_told)
        return;
    m_told = true;
    m_notices << QStringLiteral("The journal of file operations \"%1\" cannot be used (%2). "
                                "Sorting goes on without it: only this session's steps can be "
                                "undone and they are not kept.")
                     .arg(m_path, why);
}

qint64 Journal::intent(const QString& kind, const QString& from, const QString& to, qint64 ref,
                       const std::optional<JournalFacts>& given) {
    if (!m_inBatch && !reopen())
        return 0;
    if (!m_writable)
        return 0;
    const JournalFacts facts = given ? *given : JournalFacts::of(from);
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral(
        "INSERT INTO ops(time, kind, src, dst, size, mtime, hash, state, ref, owner, dst_taken) "
        "VALUES (?, ?, ?, COALESCE(?, ''), ?, ?, ?, 'intent', ?, ?, ?)"));
    q.addBindValue(QDateTime::currentMSecsSinceEpoch());
    q.addBindValue(kind);
    q.addBindValue(from);
    q.addBindValue(to);
    q.addBindValue(facts.size >= 0 ? QVariant(facts.size) : QVariant());
    q.addBindValue(facts.modified.isValid() ? QVariant(facts.modified.toMSecsSinceEpoch())
                                            : QVariant());
    q.addBindValue(facts.hash);
    q.addBindValue(ref ? QVariant(ref) : QVariant());
    q.addBindValue(m_owner);
    const QFileInfo target(to);
    q.addBindValue(!to.isEmpty() && (target.exists() || target.isSymLink()) ? 1 : 0);
    if (!q.exec()) {
        lost(q.lastError().text());
        return 0;
    }
    const qint64 id = q.lastInsertId().toLongLong();
    if (testHook())
        testHook()("intent");
    return id;
}

void Journal::finish(qint64 id, const QString& state, const QString& note) {
    if (!m_writable || id <= 0)
        return;
    if (testHook())
        testHook()("outcome");
    if (!exec(QStringLiteral("UPDATE ops SET state = ?, note = ? WHERE id = ?"),
              {state, note.isEmpty() ? QVariant() : QVariant(note), id}))
        lost(QSqlDatabase::database(m_connection, false).lastError().text());
}

void Journal::setTarget(qint64 id, const QString& to) {
    if (m_writable && id > 0 &&
        !exec(QStringLiteral("UPDATE ops SET dst = COALESCE(?, '') WHERE id = ?"), {to, id}))
        lost(QStringLiteral("a write failed"));
}

void Journal::setState(qint64 id, const QString& state) {
    finish(id, state);
}

void Journal::beginBatch() {
    if (m_inBatch || !reopen())
        return;
    m_inBatch = QSqlDatabase::database(m_connection, false).transaction();
}

void Journal::endBatch() {
    if (!m_inBatch)
        return;
    m_inBatch = false;
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (!db.commit()) {
        const QString why = db.lastError().text();
        db.rollback();
        lost(why);
    }
}

QList<JournalRecord> Journal::undoable(int limit) const {
    QList<JournalRecord> list;
    if (!m_writable)
        return list;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(
        QStringLiteral(
            "SELECT %1 FROM ops WHERE state = 'done' AND dst <> '' AND src <> dst AND kind IN "
            "('rename', 'move', 'copy', 'trash') AND ref IS NULL ORDER BY id DESC LIMIT ?")
            .arg(columns));
    q.addBindValue(limit);
    if (!q.exec())
        return list;
    while (q.next())
        list.prepend(readRecord(q));
    return list;
}

QList<JournalRecord> Journal::members(qint64 lead) const {
    QList<JournalRecord> list;
    if (!m_writable || lead <= 0)
        return list;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("SELECT %1 FROM ops WHERE ref = ? AND kind <> 'undo' ORDER BY id")
                  .arg(columns));
    q.addBindValue(lead);
    if (!q.exec())
        return list;
    while (q.next())
        list.append(readRecord(q));
    return list;
}

QList<JournalRecord> Journal::unfinished() const {
    QList<JournalRecord> list;
    if (!m_writable)
        return list;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    if (!q.exec(
            QStringLiteral("SELECT %1 FROM ops WHERE state = 'intent' ORDER BY id").arg(columns)))
        return list;
    while (q.next())
        list.append(readRecord(q));
    return list;
}

bool Journal::claim(qint64 id, const QString& previousOwner) {
    if (!m_writable)
        return false;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("UPDATE ops SET owner = ? WHERE id = ? AND state = 'intent' AND "
                             "COALESCE(owner, '') = COALESCE(?, '')"));
    q.addBindValue(m_owner);
    q.addBindValue(id);
    q.addBindValue(previousOwner);
    return q.exec() && q.numRowsAffected() == 1;
}

std::optional<JournalRecord> Journal::record(qint64 id) const {
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("SELECT %1 FROM ops WHERE id = ?").arg(columns));
    q.addBindValue(id);
    if (!m_writable || !q.exec() || !q.next())
        return std::nullopt;
    return readRecord(q);
}

bool Journal::movedOnAfter(qint64 id, const QString& path) const {
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("SELECT 1 FROM ops WHERE id > ? AND src = ? AND state IN ('done', "
                             "'dropped') AND kind IN ('rename', 'move', 'trash', 'delete') "
                             "LIMIT 1"));
    q.addBindValue(id);
    q.addBindValue(path);
    return m_writable && q.exec() && q.next();
}

QList<JournalRecord> Journal::page(const QString& filter, qint64 beforeId, int count) const {
    QList<JournalRecord> list;
    if (!m_writable)
        return list;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.setForwardOnly(true);
    // From a known id on rather than by offset: the last page of a long
    // history is as quick to read as the first.
    q.prepare(QStringLiteral("SELECT %1 FROM ops WHERE id < ? AND %2 ORDER BY id DESC LIMIT ?")
                  .arg(columns, filterCondition(filter)));
    q.addBindValue(beforeId > 0 ? beforeId : std::numeric_limits<qint64>::max());
    bindFilter(q, filter);
    q.addBindValue(count);
    if (!q.exec())
        return list;
    while (q.next())
        list.append(readRecord(q));
    return list;
}

int Journal::count(const QString& filter) const {
    if (!m_writable)
        return 0;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("SELECT count(*) FROM ops WHERE %1").arg(filterCondition(filter)));
    bindFilter(q, filter);
    if (!q.exec() || !q.next())
        return 0;
    return q.value(0).toInt();
}
