#include "shell/UImgView.h"
#include "shell/app.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Korvane"));
    QApplication::setApplicationDisplayName(QStringLiteral("Korvane"));
    QApplication::setOrganizationName(QStringLiteral("Quorvell"));

    QStringList args = QApplication::arguments();
    args.removeFirst();
    createMainWindows(args);
    Form1->showMaximized();
    const int rc = QApplication::exec();
    destroyMainWindows();
    return rc;
}
