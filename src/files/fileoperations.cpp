#include "files/fileoperations.h"

#include "common/pathparts.h"
#include "files/recovery.h"

#include <QFile>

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

} // namespace

FileOperations::FileOperations(const QString& journalPath)
    : m_journal(std::make_unique<Journal>(journalPath)) {
    m_recovered = recoverUnfinished(*m_journal);
    for (const JournalRecord& r : m_journal->undoable(UndoStack::Depth)) {
        const std::optional<FileStep::Kind> kind = stepKindOf(r.kind);
        if (!kind)
            continue;
        // Moves and copies keep the time and size, so the record describes
        // the file left behind as well as the one taken.
        const FileStamp stamp{r.size, r.modified, {}};
        m_undo.push(FileStep{*kind, r.from, r.to, stamp,
                             *kind == FileStep::Copy ? stamp : FileStamp{}, r.id});
    }
}

FileOperations::~FileOperations() = default;

FileOpResult FileOperations::transfer(bool copy, const QString& from, const QString& to) {
    const QString kind = copy                                         ? QStringLiteral("copy")
                         : extractFileDir(from) == extractFileDir(to) ? QStringLiteral("rename")
                                                                      : QStringLiteral("move");
    const qint64 id = m_journal->intent(kind, from, to);
    const FileOpResult result = copy ? copyFile(from, to) : moveFile(from, to);
    m_journal->finish(id, result.ok() ? done : failed, result.message);
    if (result.ok() && from != to)
        m_undo.record(copy, from, to, id);
    return result;
}

FileOpResult FileOperations::remove(const QString& path) {
    // Steps that made this file or copied it stay listed: undoing them is
    // refused with the reason, as for a file deleted by another program.
    if (!moveToTrash) {
        const qint64 id = m_journal->intent(QStringLiteral("delete"), path, {});
        const FileOpResult result = deleteFile(path);
        m_journal->finish(id, result.ok() ? done : failed, result.message);
        return result;
    }
    const qint64 id = m_journal->intent(QStringLiteral("trash"), path, {});
    QString inTrash;
    if (!QFile::moveToTrash(path, &inTrash)) {
        const FileOpResult result{FileOpResult::Failed,
                                  QStringLiteral("Could not move \"%1\" to the trash.").arg(path)};
        m_journal->finish(id, failed, result.message);
        return result;
    }
    m_journal->setTarget(id, inTrash);
    m_journal->finish(id, done);
    m_undo.push(FileStep{
        FileStep::Trash, path, inTrash, FileStamp::of(inTrash).value_or(FileStamp{}), {}, id});
    return {};
}

UndoStack::Outcome FileOperations::undo() {
    return undoThrough(m_undo);
}

// Undoes the newest step of stack, with its intent and outcome recorded.
UndoStack::Outcome FileOperations::undoThrough(UndoStack& stack) {
    if (stack.isEmpty())
        return stack.undo();
    const FileStep step = stack.top();
    // Undoing a copy deletes it; anything else moves the file back.
    const qint64 id =
        m_journal->intent(QStringLiteral("undo"), step.to,
                          step.kind == FileStep::Copy ? QString() : step.from, step.journalId);
    UndoStack::Outcome outcome = stack.undo();
    m_journal->finish(id, outcome.done ? done : failed, outcome.message);
    if (outcome.done)
        m_journal->setState(step.journalId, QStringLiteral("undone"));
    return outcome;
}

UndoStack::Outcome FileOperations::undoStep(qint64 journalId) {
    const std::optional<JournalRecord> r = m_journal->record(journalId);
    const std::optional<FileStep::Kind> kind = r ? stepKindOf(r->kind) : std::nullopt;
    const auto refuse = [&](const QString& why) { return UndoStack::Outcome{false, why, {}}; };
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
                      r->id});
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
