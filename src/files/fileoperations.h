#pragma once

#include "files/undostack.h"
#include "platform/fileops.h"

// The one way the program changes picture files on disk: every rename,
// move, copy, delete and undo passes here, so the undo list sees them all.
class FileOperations {
public:
    // A rename or move (copy false) or a copy; a done step can be undone.
    FileOpResult transfer(bool copy, const QString& from, const QString& to);
    FileOpResult remove(const QString& path);
    // Whether a picture's companion files go along with it (on by default).
    void setMoveCompanions(bool on) { m_moveCompanions = on; }
    // The companions the picture at path would take along, their targets
    // when it goes to `to`.
    QList<GroupMember> companionsOf(const QString& path, const QString& to = {}) const;
    // The companions the last transfer or remove took along.
    const QList<GroupMember>& lastCompanions() const { return m_lastCompanions; }
    UndoStack::Outcome undo() { return m_undo.undo(); }
    // Forgets the newest undo step without touching any file.
    void dropUndoStep() { m_undo.dropTop(); }
    bool canUndo() const { return !m_undo.isEmpty(); }
    QString undoText() const { return m_undo.undoText(); }

private:
    UndoStack m_undo;
    bool m_moveCompanions = true;
    QList<GroupMember> m_lastCompanions;
};
