#pragma once

#include "files/journal.h"
#include "files/undostack.h"
#include "platform/fileops.h"

#include <QStringList>
#include <memory>

// The one way the program changes picture files on disk: every rename,
// move, copy, delete and undo passes here, so the undo list and the journal
// see them all.
class FileOperations {
public:
    // journalPath: the journal to keep; empty for none, undo then only
    // reaching back to this object's own steps. Operations a crash cut off
    // are settled and the undoable steps of earlier sessions loaded.
    // Every path given to the operations must be absolute (it is kept
    // cleaned of "." and ".."); a relative one is refused before the disk
    // is touched.
    explicit FileOperations(const QString& journalPath = Journal::defaultPath());
    ~FileOperations();

    // A rename or move (copy false) or a copy; a done step can be undone.
    FileOpResult transfer(bool copy, const QString& from, const QString& to);
    // Deletes for good, or moves into the desktop's trash when moveToTrash.
    FileOpResult remove(const QString& path);
    bool moveToTrash = false;
    // Whether a picture's companion files go along with it (on by default).
    void setMoveCompanions(bool on) { m_moveCompanions = on; }
    // The companions the picture at path would take along, their targets
    // when it goes to `to`.
    QList<GroupMember> companionsOf(const QString& path, const QString& to = {}) const;
    // The companions the last transfer or remove took along.
    const QList<GroupMember>& lastCompanions() const { return m_lastCompanions; }
    // Puts bytes in place of the content of the file at path (making it
    // when missing), so that a cut-off write leaves the old content or the
    // new, never part of either (see replaceFile); kind names it in the
    // journal ("rating"). Undoing puts the old bytes back exactly, or
    // removes the file the step made.
    FileOpResult rewrite(const QString& path, const QByteArray& bytes, const QString& kind);
    UndoStack::Outcome undo();
    // Takes back one step of the journal, not necessarily the newest: refused
    // when a later step took the file on, or as undo refuses.
    UndoStack::Outcome undoStep(qint64 journalId);
    // Forgets the newest undo step without touching any file.
    void dropUndoStep();
    bool canUndo() const { return !m_undo.isEmpty(); }
    QString undoText() const { return m_undo.undoText(); }

    // What was settled since last asked (at the start, or when another
    // frame's cut-off operation was met), one line each.
    QStringList takeRecovered() { return std::exchange(m_recovered, {}); }
    // What the user must hear about the journal itself (damaged, read-only).
    QStringList takeJournalNotices() { return m_journal->takeNotices(); }
    Journal& journal() { return *m_journal; }

private:
    UndoStack::Outcome undoThrough(UndoStack& stack);
    // Companions are journalled as records of their own that refer to
    // their picture's record.
    QList<qint64> journalMembers(const QString& kind, qint64 lead,
                                 const QList<GroupMember>& members,
                                 const QList<JournalFacts>& facts);
    // Settles the cut-off operations of frames that are gone, whenever we
    // meet the journal: one that dies while we run is settled by us.
    void settleGone();
    void finishMembers(const QList<qint64>& ids, const QString& state, const QString& note = {});
    QList<GroupMember> journalledMembers(qint64 lead) const;
    // Where the old contents of rewritten files are kept for undo: a folder
    // of this instance beside the journal, removed with it; one a crash
    // left is removed by the next instance that keeps anything.
    QString keptFolder();

    std::unique_ptr<Journal> m_journal;
    UndoStack m_undo;
    QStringList m_recovered;
    bool m_moveCompanions = true;
    QList<GroupMember> m_lastCompanions;
    QString m_keptFolder;
};
