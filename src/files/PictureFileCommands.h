#pragma once

#include "files/fileoperations.h"
#include "files/renamesession.h"

#include <QObject>
#include <QString>
#include <array>

class QAction;
class QWidget;
class SettingsStore;
class SlideWindows;
class TRenameDlg;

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
    // Sidecars and a RAW/JPEG twin go along with their picture.
    bool MoveCompanions = true;

    void rename();
    void copy();
    // Moves into the category folder of a letter, 0 for A.
    void moveToCategory(int letter);
    void deleteCurrent();
    void undo();
    void editCategories();

    void readSettings(SettingsStore& settings);
    void writeSettings(SettingsStore& settings);

private:
    void renameCurrentFile(int mode, bool makeTargetDir);
    void updateUndoItem();
    void offerToDropRefusedStep(const QString& why);
    void followMovedCompanions();

    SlideWindows& m_windows;
    QWidget* m_parent;
    QAction* m_undoItem;
    TRenameDlg* m_dialog = nullptr;
    FileOperations m_operations;
    RenameSession m_session;
};
