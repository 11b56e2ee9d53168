#pragma once

#include "files/filecommands.h"
#include "files/fileoperations.h"
#include "files/renamesession.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <array>

class QAction;
class QWidget;
class SettingsStore;
class SlideWindows;
class TFrmSlide;
class TRenameDlg;
class THistoryDlg;

// The commands that rename, copy, move and delete the active window's
// current picture file, the category folders and the undo list.
class PictureFileCommands : public QObject {
    Q_OBJECT
public:
    // parent: the frame, which owns the boxes and takes the keyboard back;
    // undoItem: the menu item that names the next undo.
    PictureFileCommands(SlideWindows& windows, QWidget* parent, QAction* undoItem);

    RenameSession& session() { return m_session; }
    void attachRenameDialog(TRenameDlg* dialog);

    // Where the category folders lie; empty for the home folder's "pic".
    QString CategoryRoot;
    // A folder chosen for a letter, A first; empty for the letter's own.
    std::array<QString, 26> CategoryFolders;
    // Del moves files into the desktop's trash; off, it deletes for good.
    bool DeleteToTrash = false;
    // Sidecars and a RAW/JPEG twin go along with their picture.
    bool MoveCompanions = true;
    // Ctrl+letter asks for the name in the rename dialog; off, it files at once.
    bool AskBeforeFiling = true;
    // Ratings go into JPEG, PNG and TIFF files themselves; off, into an XMP
    // sidecar (a picture that has one always keeps its rating there).
    bool RatingsInFiles = false;

    void rename();
    void copy();
    // Moves into the category folder of a letter, 0 for A.
    void moveToCategory(int letter);
    void deleteCurrent();
    void undo();
    // Opens the history of file operations, or brings it to the front.
    void showHistory();
    THistoryDlg* historyDialog() const { return m_history; }
    // Takes back one step chosen in the history.
    void undoStep(qint64 journalId);
    void editCategories();
    // Tells what was settled at the start and what is wrong with the
    // journal, each in one box; nothing when all is well.
    void reportJournal();

    void readSettings(SettingsStore& settings);
    void writeSettings(SettingsStore& settings);

public Q_SLOTS:
    // Rates the active window's current picture: 1 .. 5 stars, 0 none,
    // -1 rejected (xmp:Rating); an undo step of its own.
    void setRating(int rating);

private:
    void renameCurrentFile(int mode, bool makeTargetDir);
    void fileWithoutAsking(int letter);
    void followResult(const QPointer<TFrmSlide>& window, const std::optional<TakenEntry>& taken,
                      const QString& result, bool moved);
    void tellTransfer(bool copy, const QString& from, const QString& to);
    QString undoKey() const;
    void updateUndoItem();
    void tellJournalNotices();
    void tellSettled(const QString& intro);
    void tellSettledMeanwhile();
    // The windows' lists and the cache follow the files an undo put back.
    void followUndo(const FileStep& step);
    void offerToDropRefusedStep(const QString& why);
    QStringList followMovedFile(const QString& from, const QString& to);
    // Which picture each rewritten file holds the rating of.
    QHash<QString, QString> m_ratedPictures;

    SlideWindows& m_windows;
    QWidget* m_parent;
    QAction* m_undoItem;
    TRenameDlg* m_dialog = nullptr;
    FileOperations m_operations;
    RenameSession m_session;
    THistoryDlg* m_history = nullptr;

Q_SIGNALS:
    // The history's Open: the picture in a window of its own.
    void openRequested(const QStringList& paths);
    // One line telling what a command did, for the status line.
    void told(const QString& line);
    // A rating was written for the picture at path, or an undo put an
    // earlier one back.
    void ratingChanged(const QString& path, int rating);
};
