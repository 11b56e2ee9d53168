#pragma once

#include "files/companions.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

// What a file looked like right after we put it somewhere, so that undoing
// can tell whether it is still the file we made.
struct FileStamp {
    qint64 size = -1;
    QDateTime modified;
    QDateTime metadataChanged;
    static std::optional<FileStamp> of(const QString& path);
};

// One rename, move, copy or delete into the trash made through the program,
// or a rewrite of a file's content (from: the file; to: its old content
// kept aside, empty when the rewrite made the file).
struct FileStep {
    enum Kind { Rename, Move, Copy, Trash, Rewrite };
    Kind kind = Rename;
    QString from;
    QString to;
    FileStamp left;                // the file at `to` right after the step
    FileStamp original;            // a copy's original at `from`, right after the step
    qint64 journalId = 0;          // its record in the journal; 0 when not written
    QList<GroupMember> companions; // files that went along with it
};

// The steps that can be taken back, newest last. Undoing never overwrites and
// never guesses: a step whose file changed, vanished or whose old name was
// taken stays, with the reason.
class UndoStack {
public:
    static constexpr int Depth = 1000;

    // Records a step that has just been made; from and to are full paths.
    // Copy or not: a move within one folder counts as a rename.
    void record(bool copy, const QString& from, const QString& to, qint64 journalId = 0,
                const QList<GroupMember>& companions = {});
    // Records a step as it is, for one from an earlier session.
    void push(const FileStep& step);
    bool isEmpty() const { return m_steps.isEmpty(); }
    qsizetype size() const { return m_steps.size(); }
    const FileStep& top() const { return m_steps.last(); }
    // The menu text naming what the next undo would take back.
    QString undoText() const;

    struct Outcome {
        bool done = false;
        QString message; // why not, when refused
        FileStep step;
    };
    // Takes back the newest step; it leaves the stack only when that worked.
    Outcome undo();
    // Forgets the newest step without touching any file, so that the older
    // ones can be taken back after a refusal.
    void dropTop();
    // Forgets the step of a journal record, wherever it is in the list.
    void forgetJournalStep(qint64 journalId);

private:
    Outcome undoRewrite(const FileStep& step);
    QList<FileStep> m_steps;
};
