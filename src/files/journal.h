#pragma once

#include <QDateTime>
#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QSqlDatabase;
class QSqlError;

// One file operation as the journal keeps it.
struct JournalRecord {
    qint64 id = 0;
    QDateTime time;
    QString kind; // rename, move, copy, delete, trash, undo
    QString from;
    QString to; // empty for a delete
    qint64 size = -1;
    QDateTime modified;
    QString hash;   // of the content, 16 hex digits; empty when unread
    QString state;  // intent, done, failed, undone, dropped
    qint64 ref = 0; // for an undo: the step it took back; for a companion: its picture's
    QString note;
    QString owner; // the journal instance that wrote the intent; empty from older versions
    bool targetTaken = false; // something was at `to` when the intent was written
};

// What an intent records of the file it is about to touch.
struct JournalFacts {
    qint64 size = -1;
    QDateTime modified;
    QString hash;
    // Read before any write transaction: hashing a large file must never
    // hold the journal's lock.
    static JournalFacts of(const QString& path);
};

// Every rename, move, copy, delete and undo, kept in an SQLite file so that
// undo and the history outlive the program and a cut-off move can be
// finished at the next start. An intent is on disk before the file is
// touched and a done record before the command returns.
//
// The journal never stands in the way of sorting: when it cannot be written
// it says so once (see takeNotices) and records nothing more.
class Journal {
public:
    // path: the database file; made with its folder when missing; empty for
    // no journal at all. A file
    // that is no usable journal is moved aside under a dated name.
    explicit Journal(const QString& path);
    ~Journal();
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;

    // journal.sqlite in the per-user data folder.
    static QString defaultPath();
    // Loads the database driver, which the first journal otherwise loads on
    // the thread that opens it. Safe from any thread.
    static void loadDriver();
    // XXH3-64 of a file's bytes as 16 hex digits; empty when unreadable.
    static QString hashOf(const QString& path);
    static constexpr int SchemaVersion = 4;

    bool isWritable() const { return m_writable; }
    QString path() const { return m_path; }
    // What the user should hear about the journal, once; cleared on reading.
    QStringList takeNotices();

    // Records an operation about to happen; 0 when it could not be written.
    // The size, time and hash are read from `from` unless given.
    qint64 intent(const QString& kind, const QString& from, const QString& to, qint64 ref = 0,
                  const std::optional<JournalFacts>& facts = std::nullopt);
    // The outcome of an intent. For a done step the file at `to` (or, for a
    // copy, both) is described by size and modified.
    void finish(qint64 id, const QString& state, const QString& note = {});
    void setTarget(qint64 id, const QString& to);
    void setState(qint64 id, const QString& state);

    // The records written meanwhile reach the disk together, with one sync
    // instead of one each: a picture's and its companions' intents before
    // any of them moves, their outcomes after. Nests by doing nothing.
    void beginBatch();
    void endBatch();

    // Done steps that undo could take back, oldest first, at most limit.
    QList<JournalRecord> undoable(int limit) const;
    // The companions' records of a picture's step, oldest first.
    QList<JournalRecord> members(qint64 lead) const;
    // Intents without an outcome, oldest first.
    QList<JournalRecord> unfinished() const;
    // Who this journal writes its intents as: boot, process, the process's
    // start and this instance, so that no other instance mistakes a live
    // operation for one a crash cut off.
    QString owner() const { return m_owner; }
    // Whether the writer of an intent can no longer finish it: its process
    // has ended (or is another one under a reused number), or it was an
    // instance of this process that is gone. Rows of older versions carry
    // no owner and count as gone.
    static bool ownerIsGone(const QString& owner);
    // Makes the intent ours, when it still is unfinished and still belongs
    // to previousOwner: of two instances settling at once only one goes on.
    bool claim(qint64 id, const QString& previousOwner);
    std::optional<JournalRecord> record(qint64 id) const;
    // Whether a step after id, still standing, took the file at path on.
    bool movedOnAfter(qint64 id, const QString& path) const;
    // Newest first, older than beforeId (0: from the newest); filter matches
    // kind, paths or state.
    QList<JournalRecord> page(const QString& filter, qint64 beforeId, int count) const;
    int count(const QString& filter) const;

    // Tests only: called with "intent" right after an intent is on disk and
    // with "outcome" right before an outcome is written.
    static void setTestHook(std::function<void(const char* point)> hook);

private:
    bool m_inBatch = false;
    // Opens the journal when it is not open, after a start that found it
    // busy, locked or full; whether it can be written now.
    bool reopen();
    bool open();
    bool migrate();
    bool migrateInTransaction(QSqlDatabase& db);
    // Keeps why opening failed and whether it was for damage.
    void failedWith(const QSqlError& error);
    void moveAside(const QString& why);
    void lost(const QString& why);
    bool exec(const QString& sql, const QVariantList& values = {});

    QString m_path;
    QString m_connection;
    bool m_writable = false;
    bool m_told = false;
    bool m_newer = false;
    // A journal that could not be opened for a passing reason (busy,
    // locked, full) is tried again, not given up.
    bool m_retry = false;
    QElapsedTimer m_lastTry;
    bool m_damaged = false;
    QString m_failure;
    QString m_owner;
    QStringList m_notices;
};
