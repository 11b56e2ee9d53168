#pragma once

#include <QDialog>

// The rename and copy dialog.
class TRenameDlg : public QDialog {
    Q_OBJECT
public:
    explicit TRenameDlg(QWidget* parent = nullptr);
};

extern TRenameDlg* RenameDlg;
