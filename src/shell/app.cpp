#include "shell/app.h"

#include "files/URename.h"
#include "platform/windowclass.h"
#include "preview/UPreview.h"
#include "shell/UImgView.h"
#include "shell/icons.h"
#include "slides/picturecache.h"

#include <QApplication>

void nameProgram() {
    QApplication::setApplicationName(QStringLiteral("Korvane"));
    // No display name: Qt would append it to every window title on X11.
    QApplication::setOrganizationName(QStringLiteral("Quorvell"));
    // Without it a Wayland compositor knows the windows as "korvane", a name
    // no menu entry has, and shows neither our icon nor our name for them.
    QApplication::setDesktopFileName(QStringLiteral("com.quorvell.Korvane"));
    // On X11 the same ID as the windows' class; the application name above
    // stays, since it names the settings and data folders.
    classWindowsAs(QApplication::desktopFileName());
}

void createMainWindows(const QStringList& commandLine) {
    Form1 = new TForm1;
    Form1->setCommandLine(commandLine);
    Form1->reportJournal();
    RenameDlg = new TRenameDlg;
    Form1->attachRenameDialog(RenameDlg);
    FormPreview = new TFormPreview;
    Form1->attachPreviewWindow(FormPreview);
    // Every window's corner, the picture windows' included.
    QApplication::setWindowIcon(programIcon());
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
