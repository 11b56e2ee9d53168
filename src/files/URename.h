#pragma once

#include "files/freename.h"
#include "files/renamesession.h"

#include <QDialog>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class DirectoryListBox;

// The rename and copy dialog: asks for the new full path of the frame's
// current file, then renames (moves) or copies the file. When a rename
// target is taken it proposes a free numbered name and stays open.
class TRenameDlg : public QDialog {
    Q_OBJECT
public:
    explicit TRenameDlg(QWidget* parent = nullptr);

    QPushButton* btnNew = nullptr;
    QPushButton* BOkTop = nullptr;
    QPushButton* BCancelTop = nullptr;
    QLabel* Label1 = nullptr;
    QFrame* Bevel1 = nullptr;
    QLineEdit* EdtNewName = nullptr;
    DirectoryListBox* DLBRename = nullptr;
    QComboBox* DCBRename = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

    // Full path of the file to rename or copy.
    QString OldName;
    // The last OK failed: the close it causes is refused.
    bool KeepOpen = false;
    // 1 rename, 2 copy; set by the caller.
    int Mode = 1;
    // Empty: cancelled; OldName: nothing changed; else the new path.
    QString ResultName;
    // Where the folder list opens; kept between uses.
    QString TargetDir;
    // TargetDir may not exist yet; it is made when a move into it is
    // confirmed. Set by the caller for each showing.
    bool CreateTargetDir = false;

    FreeNameSuggestion SuggestFreeName(const QString& path) const;

    // The file, folder and file operations the dialog works with; without
    // one it has nothing to rename.
    void setSession(RenameSession* session) { m_session = session; }

public Q_SLOTS:
    void FormActivate();
    void OKBtnClick();
    void CancelBtnClick();
    // Whether the close may go ahead.
    bool FormClose();
    void EdtNewNameKeyDown(int key, Qt::KeyboardModifiers shift);
    void DLBRenameClick();
    void btnNewClick();
    void DCBRenameChange();

    void done(int result) override;
    void reject() override;

public:
    void setVisible(bool visible) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildLayout();
    void fillDrives();
    void syncDriveBox();
    // The name box's file name joined to the folder list's folder.
    void joinListFolder();
    // The typed name as a full path: a relative one lies in the list's folder.
    QString typedPath() const;
    // Makes the pending target folder when the name lies in it.
    bool makePendingFolder(const QString& path);
    // The folder to make on OK; empty when none.
    QString m_pendingFolder;
    RenameSession* m_session = nullptr;
};

extern TRenameDlg* RenameDlg;
