#include "files/URename.h"

TRenameDlg* RenameDlg = nullptr;

TRenameDlg::TRenameDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("RenameDlg"));
    setWindowTitle(QStringLiteral("Rename File"));
}
