#include "files/recovery.h"

#include "common/pathparts.h"
#include "files/journal.h"
#include "platform/fileops.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <unistd.h>
#endif

namespace {

bool isCleanAbsolute(const QString& path) {
    return !path.isEmpty() && QDir::isAbsolutePath(path) && QDir::cleanPath(path) == path;
}

// Whether two names are two files, not two ways to one.
bool distinctFiles(const QString& a, const QString& b) {
    const std::optional<FileIdentity> x = fileIdentity(a);
    const std::optional<FileIdentity> y = fileIdentity(b);
    return x && y && *x != *y;
}

// Whether the file holds the bytes the intent recorded.
bool holdsRecorded(const QString& path, const JournalRecord& r) {
    return !r.hash.isEmpty() && QFileInfo(path).size() == r.size && Journal::hashOf(path) == r.hash;
}

// Whether the bytes of part are the start of (or all of) whole.
bool isPrefixOf(const QString& part, const QString& whole) {
    QFile a(part);
    QFile b(whole);
    if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly) || a.size() > b.size())
        return false;
    constexpr qint64 chunk = 1 << 20;
    while (!a.atEnd()) {
        const QByteArray x = a.read(chunk);
        if (x.isEmpty() || x != b.read(x.size()))
            return false;
    }
    return true;
}

// The process a temporary's name tells, 0 for names of older versions.
qint64 processOf(const QString& name) {
    static const QRegularExpression withProcess(
        QStringLiteral("^\\.korvane-(?:case-)?(\\d+)-[A-Za-z0-9]+$"));
    const QRegularExpressionMatch m = withProcess.match(name);
    return m.hasMatch() ? m.captured(1).toLongLong() : 0;
}

// A temporary of a process still running may belong to an operation under
// way, however the intent we settle came to be.
bool madeByLiveProcess(const QString& name) {
    const qint64 pid = processOf(name);
    if (pid <= 0)
        return false;
#ifdef Q_OS_UNIX
    return pid == qint64(::getpid()) || ::kill(pid_t(pid), 0) == 0 || errno != ESRCH;
#else
    return true;
#endif
}

QStringList temporariesBeside(const QString& target) {
    QStringList found;
    const QString folder = extractFileDir(target);
    if (folder.isEmpty())
        return found;
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (isTransferTemporary(name) && !madeByLiveProcess(name))
            found << dir.filePath(name);
    return found;
}

// Removes the half-made copies next to target whose bytes a survivor (the
// original, or a finished copy) holds in full.
void removeTemporaries(const QString& target, const QStringList& survivors) {
    QStringList holders;
    for (const QString& s : survivors)
        if (isListedExactly(s))
            holders << s;
    for (const QString& temp : temporariesBeside(target))
        for (const QString& holder : holders)
            if (distinctFiles(temp, holder) && isPrefixOf(temp, holder)) {
                deleteFile(temp);
                break;
            }
}

struct Settled {
    QString state;
    QString line;
};

Settled settleMove(const JournalRecord& r, const QString& verb) {
    const bool source = isListedExactly(r.from);
    const bool target = isListedExactly(r.to);
    Settled s;
    if (target && !source) {
        s = {QStringLiteral("done"),
             QStringLiteral("The %1 of \"%2\" to \"%3\" had completed.").arg(verb, r.from, r.to)};
    } else if (target && source) {
        // The copy was published but the original not yet removed. The
        // original goes only when a second file holds the bytes it had.
        // A file that was there before the intent is none the move made,
        // however alike: two copies the user keeps.
        if (!r.targetTaken && distinctFiles(r.from, r.to) && holdsRecorded(r.to, r) &&
            holdsRecorded(r.from, r) && deleteFile(r.from).ok())
            s = {QStringLiteral("done"),
                 QStringLiteral("The %1 of \"%2\" to \"%3\" was finished: the original, the "
                                "same as its copy, was removed.")
                     .arg(verb, r.from, r.to)};
        else
            s = {QStringLiteral("failed"),
                 QStringLiteral("The %1 of \"%2\" to \"%3\" was cut off; both names stay, as "
                                "it cannot be told that one holds a copy of the other.")
                     .arg(verb, r.from, r.to)};
    } else if (source) {
        s = {QStringLiteral("failed"),
             QStringLiteral("The %1 of \"%2\" to \"%3\" had not happened; the file stays where "
                            "it was.")
                 .arg(verb, r.from, r.to)};
    } else {
        // Only a complete copy, or the file parked by a rename that changes
        // the case of its name, can stand in for the original.
        s = {QStringLiteral("failed"),
             QStringLiteral("Neither \"%1\" nor \"%2\" exists any more.").arg(r.from, r.to)};
        for (const QString& temp : temporariesBeside(r.to)) {
            if (holdsRecorded(temp, r) && moveFile(temp, r.to).ok()) {
                s = {QStringLiteral("done"),
                     QStringLiteral("The %1 of \"%2\" to \"%3\" was finished from its complete "
                                    "copy.")
                         .arg(verb, r.from, r.to)};
                break;
            }
        }
    }
    removeTemporaries(r.to, {r.from, r.to});
    // A group taken back across volumes copies into the old folder.
    if (extractFileDir(r.from) != extractFileDir(r.to))
        removeTemporaries(r.from, {r.from, r.to});
    return s;
}

Settled settleCopy(const JournalRecord& r) {
    Settled s{QStringLiteral("failed"),
              QStringLiteral("The copy of \"%1\" to \"%2\" had not happened.").arg(r.from, r.to)};
    // A copy counted done may be undone, which deletes it: it must be a file
    // of its own with the original's bytes.
    if (!r.targetTaken && isListedExactly(r.to) && isListedExactly(r.from) &&
        distinctFiles(r.from, r.to) &&
        holdsRecorded(r.to, r) && holdsRecorded(r.from, r))
        s = {QStringLiteral("done"),
             QStringLiteral("The copy of \"%1\" to \"%2\" had completed.").arg(r.from, r.to)};
    removeTemporaries(r.to, {r.from});
    return s;
}

Settled settleRemoval(const JournalRecord& r, const QString& what) {
    if (isListedExactly(r.from))
        return {QStringLiteral("failed"),
                QStringLiteral("The %1 of \"%2\" had not happened; it stays.").arg(what, r.from)};
    return {QStringLiteral("done"),
            QStringLiteral("The %1 of \"%2\" had completed.").arg(what, r.from)};
}

// A rewrite (a rating written into a sidecar or a picture) names the
// temporary it was writing: while that is there, it never took the file's
// place, and the file is whole with its old content. The temporary holds
// only bytes the program made, never a file of the user's.
Settled settleRewrite(const JournalRecord& r) {
    if (isListedExactly(r.to)) {
        deleteFile(r.to);
        return {QStringLiteral("failed"),
                QStringLiteral("The rating of \"%1\" was cut off before it was written; the file "
                               "is as it was.")
                    .arg(r.from)};
    }
    const bool unchanged = r.size < 0 ? !fileIdentity(r.from).has_value() : holdsRecorded(r.from, r);
    if (unchanged)
        return {QStringLiteral("failed"),
                QStringLiteral("The rating of \"%1\" had not been written; the file is as it was.")
                    .arg(r.from)};
    return {QStringLiteral("done"),
            QStringLiteral("The rating of \"%1\" had been written.").arg(r.from)};
}

bool isKind(const JournalRecord& r, const char* kind) {
    return r.kind == QLatin1String(kind);
}

// Why a record cannot be acted on, or empty. A record is data, not a
// command: whatever wrote it, it may only describe an operation this
// program makes.
QString distrust(const JournalRecord& r) {
    const bool transfer = isKind(r, "move") || isKind(r, "rename") || isKind(r, "copy");
    const bool removal = isKind(r, "delete") || isKind(r, "trash");
    const bool undo = isKind(r, "undo");
    const bool rewrite = isKind(r, "rating");
    if (!transfer && !removal && !undo && !rewrite)
        return QStringLiteral("an unknown operation \"%1\"").arg(r.kind);
    // Its target can only be a temporary of ours beside the file.
    if (rewrite && (!isCleanAbsolute(r.to) || extractFileDir(r.to) != extractFileDir(r.from) ||
                    !isTransferTemporary(extractFileName(r.to))))
        return QStringLiteral("\"%1\" is no temporary of a rating").arg(r.to);
    if (!isCleanAbsolute(r.from))
        return QStringLiteral("\"%1\" is no full path").arg(r.from);
    const bool hasTarget = transfer || (undo && !r.to.isEmpty());
    if (hasTarget && !isCleanAbsolute(r.to))
        return QStringLiteral("\"%1\" is no full path").arg(r.to);
    if (hasTarget && r.from == r.to)
        return QStringLiteral("it names \"%1\" as both source and target").arg(r.from);
    return {};
}

Settled settle(Journal& journal, const JournalRecord& r) {
    if (const QString why = distrust(r); !why.isEmpty())
        return {QStringLiteral("failed"),
                QStringLiteral("A cut-off operation on \"%1\" was left alone: %2.").arg(r.from, why)};
    if (isKind(r, "move") || isKind(r, "rename"))
        return settleMove(r, r.kind);
    if (isKind(r, "copy"))
        return settleCopy(r);
    if (isKind(r, "rating"))
        return settleRewrite(r);
    if (isKind(r, "delete"))
        return settleRemoval(r, QStringLiteral("deletion"));
    if (isKind(r, "trash"))
        // Where the trash put it is not known: it stays there, not undoable.
        return settleRemoval(r, QStringLiteral("move into the trash"));
    // Undoing a copy deletes it; any other undo moves the file back.
    const Settled s = r.to.isEmpty() ? settleRemoval(r, QStringLiteral("undo of the copy"))
                                     : settleMove(r, QStringLiteral("undo"));
    if (s.state == QLatin1String("done") && r.ref > 0)
        journal.setState(r.ref, QStringLiteral("undone"));
    return s;
}

} // namespace

bool isTransferTemporary(const QString& name) {
    // mkostemp's six letters after our prefix, the writer's process before
    // them since; a parked file carries its process and a counter.
    static const QRegularExpression temporary(
        QStringLiteral("^\\.korvane-(?:(?:\\d+-)?[A-Za-z0-9]{6}|case-\\d+-\\d+)$"));
    return temporary.match(name).hasMatch();
}

QStringList recoverUnfinished(Journal& journal) {
    QStringList lines;
    for (const JournalRecord& r : journal.unfinished()) {
        // An operation whose writer still runs is under way, not cut off;
        // of two frames settling at once, the one that claims it does.
        if (!Journal::ownerIsGone(r.owner) || !journal.claim(r.id, r.owner))
            continue;
        const Settled s = settle(journal, r);
        journal.finish(r.id, s.state, QStringLiteral("settled"));
        lines << s.line;
    }
    return lines;
}
