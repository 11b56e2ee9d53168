#include "shell/app.h"

#include "files/URename.h"
#include "preview/UPreview.h"
#include "shell/UImgView.h"
#include "shell/icons.h"
#include "slides/picturecache.h"

#include <QApplication>

void createMainWindows(const QStringList& commandLine) {
    // Every window's corner, the picture windows' included.
    QApplication::setWindowIcon(programIcon());
    Form1 = new TForm1;
    Form1->setCommandLine(commandLine);
    RenameDlg = new TRenameDlg;
    FormPreview = new TFormPreview;
}

void destroyMainWindows() {
    delete FormPreview;
    FormPreview = nullptr;
    delete RenameDlg;
    RenameDlg = nullptr;
    delete Form1;
    Form1 = nullptr;
    // Decodes that no window waits for any more stop here, not at exit.
    PictureCache::shared().clear();
}
