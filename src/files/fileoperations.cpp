#include "files/fileoperations.h"

#include "common/pathparts.h"
#include "files/companions.h"
#include "files/recovery.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSet>
#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#endif

namespace {

const QString done = QStringLiteral("done");
const QString failed = QStringLiteral("failed");

std::optional<FileStep::Kind> stepKindOf(const QString& kind) {
    if (kind == QLatin1String("rename"))
        return FileStep::Rename;
    if (kind == QLatin1String("move"))
        return FileStep::Move;
    if (kind == QLatin1String("copy"))
        return FileStep::Copy;
    if (kind == QLatin1String("trash"))
        return FileStep::Trash;
    return std::nullopt;
}

// A relative path would be taken against whatever folder the program is in
// when the step is undone: paths must arrive absolute, and are kept clean.
std::optional<QString> fullPath(const QString& path) {
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return std::nullopt;
    return QDir::cleanPath(path);
}

FileOpResult notAFullPath(const QString& path) {
    return {FileOpResult::Failed,
            QStringLiteral("\"%1\" is not a full path: nothing was changed.").arg(path)};
}

// The old contents kept by processes that have ended: no undo of theirs can
// reach them any more.
void forgetEndedProcessesKept(const QString& keptRoot) {
    const QDir root(keptRoot);
    for (const QString& name : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool ok = false;
        const qint64 pid = name.section(u'-', 0, 0).toLongLong(&ok);
        if (!ok || pid <= 0 || pid == QCoreApplication::applicationPid())
            continue;
#ifdef Q_OS_UNIX
        if (::kill(pid_t(pid), 0) == 0 || errno != ESRCH)
            continue;
#endif
        QDir(root.filePath(name)).removeRecursively();
    }
}

// Size and time of last write; not the inode's change time, which keeping
// a second name for undo moves.
bool sameStamp(const std::optional<FileStamp>& a, const std::optional<FileStamp>& b) {
    if (!a || !b)
        return a.has_value() == b.has_value();
    return a->size == b->size && a->modified == b->modified;
}

} // namespace

FileOperations::FileOperations(const QString& journalPath)
    : m_journal(std::make_unique<Journal>(journalPath)) {
    settleGone();
    for (const JournalRecord& r : m_journal->undoable(UndoStack::Depth)) {
        const std::optional<FileStep::Kind> kind = stepKindOf(r.kind);
        if (!kind)
            continue;
        // Moves and copies keep the time and size, so the record describes
        // the file left behind as well as the one taken.
        const FileStamp stamp{r.size, r.modified, {}};
        m_undo.push(FileStep{*kind, r.from, r.to, stamp,
                             *kind == FileStep::Copy ? stamp : FileStamp{}, r.id,
                             journalledMembers(r.id)});
    }
}

QString FileOperations::keptFolder() {
    if (m_keptFolder.isEmpty()) {
        const QString journal =
            m_journal->path().isEmpty() ? Journal::defaultPath() : m_journal->path();
        const QString root = extractFilePath(journal) + QStringLiteral("kept");
        forgetEndedProcessesKept(root);
        // One folder an instance: its undo list is the only reader.
        static int instances = 0;
        m_keptFolder = root + QStringLiteral("/%1-%2")
                                  .arg(QCoreApplication::applicationPid())
                                  .arg(++instances);
        QDir().mkpath(m_keptFolder);
    }
    return m_keptFolder;
}

FileOpResult FileOperations::rewrite(const QString& given, const QByteArray& bytes,
                                     const QString& kind) {
    const std::optional<QString> full = fullPath(given);
    if (!full)
        return notAFullPath(given);
    const QString& path = *full;
    const bool existed = fileIdentity(path).has_value();
    const std::optional<FileStamp> stampBefore = FileStamp::of(path);
    const auto identityBefore = fileIdentity(path);
    // Read before the journal's lock, as for a transfer.
    const JournalFacts before = JournalFacts::of(path);
    // The intent names the temporary, so that a write cut off anywhere is
    // settled by removing it: until it takes the file's place, the file is
    // as it was.
    const QString temp = temporaryNameBeside(path);
    const qint64 id = m_journal->intent(kind, path, temp, 0, before);
    FileOpResult result = writeNewFile(temp, bytes, path);
    static int counter = 0;
    const QString kept =
        existed ? keptFolder() + QStringLiteral("/%1-%2").arg(id).arg(++counter) : QString();
    if (result.ok() && existed) {
        result = keepFile(path, kept);
        if (!result.ok())
            deleteFile(temp);
    }
    // Another program may have written the file meanwhile (an editor saving
    // its sidecar): its work is not overwritten. A file that was not there
    // is made without replacing one that appeared.
    if (result.ok() && existed &&
        (fileIdentity(path) != identityBefore || !sameStamp(FileStamp::of(path), stampBefore))) {
        result = {FileOpResult::Failed,
                  QStringLiteral("\"%1\" was changed by another program meanwhile: nothing "
                                 "was written.")
                      .arg(path)};
        deleteFile(temp);
        deleteFile(kept);
    }
    if (result.ok()) {
        result = existed ? replaceFile(temp, path) : moveFile(temp, path);
        if (!result.ok()) {
            deleteFile(temp);
            if (existed)
                deleteFile(kept);
        }
    }
    m_journal->beginBatch();
    m_journal->finish(id, result.ok() ? done : failed, result.message);
    // Done, the temporary is gone: the record names the file alone.
    m_journal->setTarget(id, {});
    m_journal->endBatch();
    if (result.ok())
        m_undo.push(FileStep{FileStep::Rewrite, path, kept,
                             FileStamp::of(path).value_or(FileStamp{}), {}, id, {}});
    return result;
}

void FileOperations::settleGone() {
    if (m_journal->isWritable())
        m_recovered += recoverUnfinished(*m_journal);
}

QList<GroupMember> FileOperations::companionsOf(const QString& path, const QString& to) const {
    return m_moveCompanions ? findCompanions(path, to) : QList<GroupMember>();
}

QList<qint64> FileOperations::journalMembers(const QString& kind, qint64 lead,
                                             const QList<GroupMember>& members,
                                             const QList<JournalFacts>& facts) {
    QList<qint64> ids;
    if (lead == 0)
        return ids;
    for (qsizetype i = 0; i < members.size(); ++i)
        ids.append(m_journal->intent(kind, members[i].from, members[i].to, lead,
                                     i < facts.size() ? std::optional(facts[i]) : std::nullopt));
    return ids;
}

void FileOperations::finishMembers(const QList<qint64>& ids, const QString& state,
                                   const QString& note) {
    for (qint64 id : ids)
        m_journal->finish(id, state, note);
}

QList<GroupMember> FileOperations::journalledMembers(qint64 lead) const {
    QList<GroupMember> members;
    for (const JournalRecord& m : m_journal->members(lead))
        if (m.state == done)
            members.append({m.from, m.to});
    return members;
}

FileOperations::~FileOperations() {
    // No undo can reach the old contents any more.
    if (!m_keptFolder.isEmpty())
        QDir(m_keptFolder).removeRecursively();
}

FileOpResult FileOperations::transfer(bool copy, const QString& given, const QString& givenTo) {
    const std::optional<QString> fullFrom = fullPath(given);
    const std::optional<QString> fullTo = fullPath(givenTo);
    if (!fullFrom || !fullTo)
        return notAFullPath(fullFrom ? givenTo : given);
    const QString& from = *fullFrom;
    const QString& to = *fullTo;
    const QString kind = copy                                         ? QStringLiteral("copy")
                         : extractFileDir(from) == extractFileDir(to) ? QStringLiteral("rename")
                                                                      : QStringLiteral("move");
    // The picture first: a taken name for it is the usual refusal.
    const QList<GroupMember> companions =
        from != to ? companionsOf(from, to) : QList<GroupMember>();
    m_lastCompanions.clear();
    // Two twins that differ only in case would both take one name: the
    // second would find the first there, and no undo could tell them apart.
    QSet<QString> targets{to};
    for (const GroupMember& m : companions) {
        if (targets.contains(m.to))
            return {FileOpResult::Failed,
                    QStringLiteral("\"%1\" and another file of its group would both be named "
                                   "\"%2\"; nothing was moved.")
                        .arg(m.from, m.to)};
        targets.insert(m.to);
    }
    // Read before the batch takes the journal's lock: hashing a RAW on a
    // card takes seconds, and another frame would wait for all of them.
    const JournalFacts pictureFacts = JournalFacts::of(from);
    QList<JournalFacts> memberFacts;
    for (const GroupMember& m : companions)
        memberFacts.append(JournalFacts::of(m.from));
    m_journal->beginBatch();
    const qint64 id = m_journal->intent(kind, from, to, 0, pictureFacts);
    const QList<qint64> memberIds = journalMembers(kind, id, companions, memberFacts);
    m_journal->endBatch();
    const FileOpResult result =
        companions.isEmpty() ? (copy ? copyFile(from, to) : moveFile(from, to))
                             : transferGroup(copy, QList<GroupMember>{{from, to}} + companions);
    m_journal->beginBatch();
    m_journal->finish(id, result.ok() ? done : failed, result.message);
    finishMembers(memberIds, result.ok() ? done : failed, result.message);
    m_journal->endBatch();
    if (result.ok() && from != to) {
        m_undo.record(copy, from, to, id, companions);
        m_lastCompanions = companions;
    }
    return result;
}

FileOpResult FileOperations::remove(const QString& given) {
    const std::optional<QString> full = fullPath(given);
    if (!full)
        return notAFullPath(given);
    const QString& path = *full;
    // Steps that made this file or copied it stay listed: undoing them is
    // refused with the reason, as for a file deleted by another program.
    const QList<GroupMember> companions = companionsOf(path);
    m_lastCompanions.clear();
    const QString kind = moveToTrash ? QStringLiteral("trash") : QStringLiteral("delete");
    const qint64 id = m_journal->intent(kind, path, {});
    QString inTrash;
    const auto take = [this](const QString& file, QString* trashed) -> FileOpResult {
        if (!moveToTrash)
            return deleteFile(file);
        if (QFile::moveToTrash(file, trashed))
            return {};
        return {FileOpResult::Failed,
                QStringLiteral("Could not move \"%1\" to the trash.").arg(file)};
    };
    const FileOpResult result = take(path, &inTrash);
    if (!result.ok()) {
        m_journal->finish(id, failed, result.message);
        return result;
    }
    if (moveToTrash)
        m_journal->setTarget(id, inTrash);
    m_journal->finish(id, done);
    // The companions go once the picture has.
    QList<GroupMember> taken;
    for (const GroupMember& c : companions) {
        const qint64 member = id ? m_journal->intent(kind, c.from, {}, id) : 0;
        QString companionInTrash;
        const FileOpResult gone = take(c.from, &companionInTrash);
        if (member && gone.ok() && moveToTrash)
            m_journal->setTarget(member, companionInTrash);
        if (member)
            m_journal->finish(member, gone.ok() ? done : failed, gone.message);
        if (gone.ok()) {
            m_lastCompanions.append(c);
            taken.append({c.from, companionInTrash});
        }
    }
    if (moveToTrash)
        m_undo.push(FileStep{FileStep::Trash,
                             path,
                             inTrash,
                             FileStamp::of(inTrash).value_or(FileStamp{}),
                             {},
                             id,
                             taken});
    return {};
}

UndoStack::Outcome FileOperations::undo() {
    settleGone();
    return undoThrough(m_undo);
}

// Undoes the newest step of stack, with its intent and outcome recorded.
UndoStack::Outcome FileOperations::undoThrough(UndoStack& stack) {
    if (stack.isEmpty())
        return stack.undo();
    const FileStep step = stack.top();
    const bool copy = step.kind == FileStep::Copy;
    // Each companion's way back is an intent of its own, so that an undo cut
    // off halfway is settled file by file like the step it takes back.
    QList<JournalRecord> members;
    for (const JournalRecord& m : m_journal->members(step.journalId))
        if (m.state == done && !m.to.isEmpty())
            members << m;
    // A rewrite's old content takes the file's place again; a file the
    // rewrite made is deleted, as a copy is.
    const bool made = step.kind == FileStep::Rewrite && step.to.isEmpty();
    const QString subject = made ? step.from : step.to;
    const JournalFacts leadFacts = JournalFacts::of(subject);
    QList<JournalFacts> memberFacts;
    for (const JournalRecord& m : members)
        memberFacts << JournalFacts::of(m.to);
    m_journal->beginBatch();
    // Undoing a copy deletes it; anything else moves the file back.
    const qint64 id = m_journal->intent(QStringLiteral("undo"), subject,
                                        copy || made ? QString() : step.from, step.journalId,
                                        leadFacts);
    QList<qint64> memberIds;
    for (qsizetype i = 0; i < members.size(); ++i)
        memberIds << m_journal->intent(QStringLiteral("undo"), members[i].to,
                                       copy ? QString() : members[i].from, members[i].id,
                                       memberFacts[i]);
    m_journal->endBatch();
    UndoStack::Outcome outcome = stack.undo();
    m_journal->beginBatch();
    m_journal->finish(id, outcome.done ? done : failed, outcome.message);
    finishMembers(memberIds, outcome.done ? done : failed, outcome.message);
    if (outcome.done) {
        m_journal->setState(step.journalId, QStringLiteral("undone"));
        for (const JournalRecord& m : members)
            m_journal->setState(m.id, QStringLiteral("undone"));
    }
    m_journal->endBatch();
    return outcome;
}

UndoStack::Outcome FileOperations::undoStep(qint64 journalId) {
    settleGone();
    const std::optional<JournalRecord> r = m_journal->record(journalId);
    const std::optional<FileStep::Kind> kind = r ? stepKindOf(r->kind) : std::nullopt;
    const auto refuse = [&](const QString& why) { return UndoStack::Outcome{false, why, {}}; };
    // A companion goes back with its picture, as it went.
    if (r && kind && r->ref > 0) {
        const std::optional<JournalRecord> lead = m_journal->record(r->ref);
        if (!lead || lead->ref > 0)
            return refuse(QStringLiteral("This step cannot be undone."));
        return undoStep(r->ref);
    }
    if (!r || !kind || r->to.isEmpty())
        return refuse(QStringLiteral("This step cannot be undone."));
    if (r->state != done)
        return refuse(QStringLiteral("The %1 of \"%2\" cannot be undone: it is %3.")
                          .arg(r->kind, r->from, r->state));
    if (m_journal->movedOnAfter(r->id, r->to))
        return refuse(QStringLiteral("Cannot undo the %1 of \"%2\":\na later step took \"%3\" "
                                     "on; undo that one first.")
                          .arg(r->kind, r->from, r->to));
    const FileStamp stamp{r->size, r->modified, {}};
    UndoStack one;
    one.push(FileStep{*kind, r->from, r->to, stamp, *kind == FileStep::Copy ? stamp : FileStamp{},
                      r->id, journalledMembers(r->id)});
    const UndoStack::Outcome outcome = undoThrough(one);
    if (outcome.done)
        m_undo.forgetJournalStep(r->id);
    return outcome;
}

void FileOperations::dropUndoStep() {
    if (m_undo.isEmpty())
        return;
    m_journal->setState(m_undo.top().journalId, QStringLiteral("dropped"));
    m_undo.dropTop();
}
