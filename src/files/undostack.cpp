/*
 * Takes recorded file steps back, newest first, once the files on disk prove to be what the step
 * left. Steps enter one list through record, which stamps the files itself, or through push, which
 * takes them as given. Undoing reads the last step, compares stamps and, for a copy, bytes, then
 * moves files back, deletes the copy or reverses a rewrite. The step leaves the list only after
 * that worked, so a refusal keeps it on top until the caller drops it. The journal is not written
 * here; a step merely carries its record's number.
 */
#include "files/undostack.h"

#include "common/pathparts.h"
#include "platform/fileops.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const char* verbOf(FileStep::Kind kind) {
    switch (kind) {
    case FileStep::Rename:
        return "rename";
    case FileStep::Move:
        return "move";
    case FileStep::Copy:
        return "copy";
    case FileStep::Trash:
        return "delete";
    case FileStep::Rewrite:
        return "rating";
    }
    return "";
}

// A file that cannot be opened counts as different, so undoing keeps a copy it could not compare.
bool sameContent(const QString& a, const QString& b) {
    QFile fa(a);
    QFile fb(b);
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly) || fa.size() != fb.size())
        return false;
    constexpr qint64 chunk = 1 << 20;
    while (!fa.atEnd()) {
        const QByteArray x = fa.read(chunk);
        // An empty read before the end is an error; without this test two failing reads would
        // compare equal and the loop would never end.
        if (x.isEmpty() || x != fb.read(chunk))
            return false;
    }
    return true;
}

// From /p/a.jpg to /p/b.jpg is a rename, to /q/a.jpg a move.
FileStep::Kind kindOf(bool copy, const QString& from, const QString& to) {
    if (copy)
        return FileStep::Copy;
    return extractFileDir(from) == extractFileDir(to) ? FileStep::Rename : FileStep::Move;
}

// A file taken back out of the trash leaves its description there, which
// would show the trash an entry without a file.
void forgetTrashInfo(const QString& inTrash) {
    const QFileInfo file(inTrash);
    // For /T/files/a.jpg this is /T, so the description removed is /T/info/a.jpg.trashinfo. Where
    // there is none, the removal fails without effect.
    const QString trash = QFileInfo(file.absolutePath()).absolutePath();
    QFile::remove(trash + QStringLiteral("/info/") + file.fileName() +
                  QStringLiteral(".trashinfo"));
}

} // namespace

std::optional<FileStamp> FileStamp::of(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        return std::nullopt;
    return FileStamp{info.size(), info.lastModified(), info.metadataChangeTime()};
}

// The stamps are read during this call, so it must follow the step before anything else touches
// the files. A file already gone gets size -1, which no real file matches, so undoing that step is
// refused later.
void UndoStack::record(bool copy, const QString& from, const QString& to, qint64 journalId,
                       const QList<GroupMember>& companions) {
    push(FileStep{kindOf(copy, from, to), from, to, FileStamp::of(to).value_or(FileStamp{}),
                  copy ? FileStamp::of(from).value_or(FileStamp{}) : FileStamp{}, journalId,
                  companions});
}

void UndoStack::push(const FileStep& step) {
    m_steps.append(step);
    // One push adds one step, so removing one is enough: the 1001st pushes out the oldest.
    if (m_steps.size() > Depth)
        m_steps.removeFirst();
}

void UndoStack::dropTop() {
    if (!m_steps.isEmpty())
        m_steps.removeLast();
}

void UndoStack::forgetJournalStep(qint64 journalId) {
    // Steps without a record all carry 0; matching on it would forget every one of them.
    if (journalId > 0)
        m_steps.removeIf([&](const FileStep& s) { return s.journalId == journalId; });
}

QString UndoStack::undoText() const {
    if (m_steps.isEmpty())
        return QStringLiteral("&Undo");
    QString name = extractFileName(top().from);
    // A single & in a menu text marks a shortcut key; "A&B.jpg" has to become "A&&B.jpg" to show
    // as it is.
    name.replace(u'&', QStringLiteral("&&"));
    return QStringLiteral("&Undo %1 of %2").arg(QLatin1String(verbOf(top().kind)), name);
}

// Here the stamp in left describes the file at from, not at to, so whoever pushes a rewrite must
// fill it that way.
UndoStack::Outcome UndoStack::undoRewrite(const FileStep& step) {
    const auto refuse = [&](const QString& why) {
        return Outcome{false, QStringLiteral("Cannot undo the rating of \"%1\":\n%2").arg(step.from, why),
                       step};
    };
    const std::optional<FileStamp> now = FileStamp::of(step.from);
    if (!now)
        return refuse(QStringLiteral("\"%1\" no longer exists.").arg(step.from));
    if (now->size != step.left.size || now->modified != step.left.modified)
        return refuse(QStringLiteral("\"%1\" has changed since.").arg(step.from));
    if (!step.to.isEmpty() && !FileStamp::of(step.to))
        return refuse(QStringLiteral("its old content is no longer kept."));
    // An empty to means the rewrite made the file, so taking it back deletes it.
    const FileOpResult back = step.to.isEmpty() ? deleteFile(step.from) : replaceFile(step.to, step.from);
    if (!back.ok())
        return refuse(back.message);
    m_steps.removeLast();
    return {true, QString(), step};
}

UndoStack::Outcome UndoStack::undo() {
    if (m_steps.isEmpty())
        return {false, QStringLiteral("There is nothing to undo."), {}};
    // A copy, as the step is still returned after removeLast has taken it off the list.
    const FileStep step = m_steps.last();
    const QString verb = QLatin1String(verbOf(step.kind));
    const auto refuse = [&](const QString& why) {
        return Outcome{
            false, QStringLiteral("Cannot undo the %1 of \"%2\":\n%3").arg(verb, step.from, why),
            step};
    };

    // Must come before the path check, which would refuse the empty to of a rewrite that made its
    // file.
    if (step.kind == FileStep::Rewrite)
        return undoRewrite(step);
    // Older versions recorded paths as they were given; which folder such a
    // path meant is not known any more, and guessing moves files elsewhere.
    for (const QString& path : {step.from, step.to})
        if (!QDir::isAbsolutePath(path) || QDir::cleanPath(path) != path)
            return refuse(QStringLiteral("it was recorded as \"%1\", which does not tell its "
                                         "folder.")
                              .arg(path));
    const std::optional<FileStamp> now = FileStamp::of(step.to);
    if (!now)
        return refuse(QStringLiteral("\"%1\" no longer exists.").arg(step.to));
    // The metadata time is left out, so a mere change of permissions does not block undoing.
    if (now->size != step.left.size || now->modified != step.left.modified)
        return refuse(QStringLiteral("\"%1\" has changed since.").arg(step.to));

    if (step.kind == FileStep::Copy) {
        // Removing a copy is only safe while its original still holds the
        // same picture: otherwise the copy may be the last one left.
        const std::optional<FileStamp> original = FileStamp::of(step.from);
        if (!original)
            return refuse(QStringLiteral("\"%1\" no longer exists: the copy \"%2\" is the only "
                                         "one left and stays.")
                              .arg(step.from, step.to));
        if (original->size != step.original.size || original->modified != step.original.modified)
            return refuse(QStringLiteral("\"%1\" has changed since it was copied: the copy \"%2\" "
                                         "stays.")
                              .arg(step.from, step.to));
        // Two names of one file (a hard link, another spelling on a volume
        // that ignores case) compare equal with themselves.
        const std::optional<FileIdentity> copyId = fileIdentity(step.to);
        const std::optional<FileIdentity> originalId = fileIdentity(step.from);
        // An identity that cannot be read refuses too: they must be shown to be two files before
        // one is deleted.
        if (!copyId || !originalId || *copyId == *originalId || !isListedExactly(step.to) ||
            !isListedExactly(step.from))
            return refuse(QStringLiteral("\"%1\" and \"%2\" are one file, not a copy of it.")
                              .arg(step.to, step.from));
        // Same sizes and times can hide other bytes: only the bytes can tell.
        if (!sameContent(step.to, step.from))
            return refuse(
                QStringLiteral("\"%1\" is no longer the same as \"%2\".").arg(step.to, step.from));
        const FileOpResult removed = deleteFile(step.to);
        if (!removed.ok())
            return refuse(removed.message);
        // The companions' copies went with it; whichever is left goes too.
        for (const GroupMember& c : step.companions)
            if (QFileInfo::exists(c.to) && fileIdentity(c.to) != fileIdentity(c.from) &&
                sameContent(c.to, c.from))
                deleteFile(c.to);
    } else {
        // Each pair runs backwards, from where the file is now to where it was, the main file
        // first.
        QList<GroupMember> group{{step.to, step.from}};
        for (const GroupMember& c : step.companions)
            group.append({c.to, c.from});
        const FileOpResult back =
            group.size() == 1 ? moveFile(step.to, step.from) : transferGroup(false, group);
        // In a group the taken name may be a companion's, so the transfer's own message is passed
        // on instead of naming step.from.
        if (back.status == FileOpResult::TargetExists && group.size() > 1)
            return refuse(back.message);
        if (back.status == FileOpResult::TargetExists)
            return refuse(
                QStringLiteral("the name \"%1\" has been taken meanwhile.").arg(step.from));
        if (!back.ok())
            return refuse(back.message);
        // Only after the move back succeeded, so a refused undo leaves the trash entry with its
        // description.
        if (step.kind == FileStep::Trash) {
            forgetTrashInfo(step.to);
            for (const GroupMember& c : step.companions)
                forgetTrashInfo(c.to);
        }
    }
    m_steps.removeLast();
    return {true, QString(), step};
}
