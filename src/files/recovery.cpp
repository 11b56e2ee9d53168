#include "files/recovery.h"

#include "common/pathparts.h"
#include "files/journal.h"
#include "platform/fileops.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

bool isFile(const QString& path) {
    return !path.isEmpty() && QFileInfo(path).isFile();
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

QStringList temporariesBeside(const QString& target) {
    QStringList found;
    const QString folder = extractFileDir(target);
    if (folder.isEmpty())
        return found;
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden))
        if (isTransferTemporary(name))
            found << dir.filePath(name);
    return found;
}

// Removes the half-made copies next to target whose bytes the survivor
// holds in full.
void removeTemporaries(const QString& target, const QString& survivor) {
    if (!isFile(survivor))
        return;
    for (const QString& temp : temporariesBeside(target))
        if (isPrefixOf(temp, survivor))
            deleteFile(temp);
}

struct Settled {
    QString state;
    QString line;
};

Settled settleMove(const JournalRecord& r, const QString& verb) {
    const bool source = isFile(r.from);
    const bool target = isFile(r.to);
    Settled s;
    if (target && !source) {
        s = {QStringLiteral("done"),
             QStringLiteral("The %1 of \"%2\" to \"%3\" had completed.").arg(verb, r.from, r.to)};
    } else if (target && source) {
        // The copy was published but the original not yet removed.
        const QString hash = Journal::hashOf(r.to);
        if (!hash.isEmpty() && hash == Journal::hashOf(r.from) && deleteFile(r.from).ok())
            s = {QStringLiteral("done"),
                 QStringLiteral("The %1 of \"%2\" to \"%3\" was finished: the original, the "
                                "same as its copy, was removed.")
                     .arg(verb, r.from, r.to)};
        else
            s = {QStringLiteral("failed"),
                 QStringLiteral("The %1 of \"%2\" to \"%3\" was cut off; both files differ and "
                                "both stay.")
                     .arg(verb, r.from, r.to)};
    } else if (source) {
        s = {QStringLiteral("failed"),
             QStringLiteral("The %1 of \"%2\" to \"%3\" had not happened; the file stays where "
                            "it was.")
                 .arg(verb, r.from, r.to)};
    } else {
        // Only a finished copy can stand in for the original.
        s = {QStringLiteral("failed"),
             QStringLiteral("Neither \"%1\" nor \"%2\" exists any more.").arg(r.from, r.to)};
        for (const QString& temp : temporariesBeside(r.to)) {
            if (!r.hash.isEmpty() && QFileInfo(temp).size() == r.size &&
                Journal::hashOf(temp) == r.hash && moveFile(temp, r.to).ok()) {
                s = {QStringLiteral("done"),
                     QStringLiteral("The %1 of \"%2\" to \"%3\" was finished from its complete "
                                    "copy.")
                         .arg(verb, r.from, r.to)};
                break;
            }
        }
    }
    removeTemporaries(r.to, isFile(r.to) ? r.to : r.from);
    return s;
}

Settled settleCopy(const JournalRecord& r) {
    Settled s{QStringLiteral("failed"),
              QStringLiteral("The copy of \"%1\" to \"%2\" had not happened.").arg(r.from, r.to)};
    if (isFile(r.to) && isFile(r.from)) {
        const QString hash = Journal::hashOf(r.to);
        if (!hash.isEmpty() && hash == Journal::hashOf(r.from))
            s = {QStringLiteral("done"),
                 QStringLiteral("The copy of \"%1\" to \"%2\" had completed.").arg(r.from, r.to)};
    }
    removeTemporaries(r.to, r.from);
    return s;
}

Settled settleRemoval(const JournalRecord& r, const QString& what) {
    if (isFile(r.from))
        return {QStringLiteral("failed"),
                QStringLiteral("The %1 of \"%2\" had not happened; it stays.").arg(what, r.from)};
    return {QStringLiteral("done"),
            QStringLiteral("The %1 of \"%2\" had completed.").arg(what, r.from)};
}

} // namespace

bool isTransferTemporary(const QString& name) {
    // mkostemp's six letters after our prefix
    static const QString prefix = QStringLiteral(".korvane-");
    return name.size() == prefix.size() + 6 && name.startsWith(prefix);
}

QStringList recoverUnfinished(Journal& journal) {
    QStringList lines;
    for (const JournalRecord& r : journal.unfinished()) {
        Settled s;
        if (r.kind == QLatin1String("move") || r.kind == QLatin1String("rename")) {
            s = settleMove(r, r.kind);
        } else if (r.kind == QLatin1String("copy")) {
            s = settleCopy(r);
        } else if (r.kind == QLatin1String("delete")) {
            s = settleRemoval(r, QStringLiteral("deletion"));
        } else if (r.kind == QLatin1String("trash")) {
            // Where the trash put it is not known: it stays there, not undoable.
            s = settleRemoval(r, QStringLiteral("move into the trash"));
        } else if (r.kind == QLatin1String("undo")) {
            // Undoing a copy deletes it; any other undo moves the file back.
            s = r.to.isEmpty() ? settleRemoval(r, QStringLiteral("undo of the copy"))
                               : settleMove(r, QStringLiteral("undo"));
            if (s.state == QLatin1String("done") && r.ref > 0)
                journal.setState(r.ref, QStringLiteral("undone"));
        } else {
            s = {QStringLiteral("failed"),
                 QStringLiteral("An unknown operation \"%1\" on \"%2\" was left alone.")
                     .arg(r.kind, r.from)};
        }
        journal.finish(r.id, s.state, QStringLiteral("settled at start"));
        lines << s.line;
    }
    return lines;
}
