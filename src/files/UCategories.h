#pragma once

#include <QDialog>
#include <array>

class QCheckBox;
class QLineEdit;
class QToolButton;

// The folders the Ctrl+letter keys move pictures into: one root, and a
// folder of its own for any letter.
class TCategoriesDlg : public QDialog {
    Q_OBJECT
public:
    using Folders = std::array<QString, 26>;

    explicit TCategoriesDlg(QWidget* parent = nullptr);

    QLineEdit* EdtCategoryRoot = nullptr;
    std::array<QLineEdit*, 26> EdtCategory{};
    std::array<QToolButton*, 27> BtnBrowse{}; // the root's last
    // Del moves files into the desktop's trash rather than deleting them.
    QCheckBox* ChkDeleteToTrash = nullptr;
    // Whether a picture's sidecars and RAW/JPEG twin move along with it.
    QCheckBox* ChkMoveCompanions = nullptr;
    // Ctrl+letter shows the rename dialog first; off, it files at once.
    QCheckBox* ChkAskBeforeFiling = nullptr;

    // root: empty for the default one; folders: empty where a letter keeps
    // its folder under the root.
    void setTable(const QString& root, const Folders& folders);
    QString root() const;
    Folders folders() const;

private:
    void rootEdited();
    void browse(QLineEdit* edit);
    QString m_shownRoot;
};
