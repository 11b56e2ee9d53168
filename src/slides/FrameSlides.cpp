// Opening files into picture windows, and the frame's navigation controls
// acting on the active picture window.
#include "common/errorguard.h"
#include "common/pathparts.h"
#include "shell/OpenDialog.h"
#include "shell/UImgView.h"
#include "shell/openrequest.h"
#include "slides/UMDISlide.h"
#include "slides/folderlist.h"
#include "slides/listfile.h"

#include <QAction>
#include <QDropEvent>
#include <QFileInfo>
#include <QMessageBox>
#include <QMimeData>

// Appends to what the window already lists and shows nothing itself, so callers can add several
// paths before one fillAndShow.
void AddToSlideList(const QString& path, TFrmSlide* window) {
    switch (openPathKind(path)) {
    case OpenPathKind::Folder:
        window->SlideList << listPictureFolder(path);
        break;
    case OpenPathKind::Picture:
        window->SlideList << path;
        break;
    case OpenPathKind::ListFile: {
        const QStringList lines = readListFile(path);
        window->SlideList << lines;
        // last() must not be called on an empty list, so a list file without lines gives an empty
        // folder instead.
        window->frame()->OpenDialog1->setInitialDir(lines.isEmpty() ? QString()
                                                                    : extractFileDir(lines.last()));
        break;
    }
    }
    // The rule gets the length of the whole list, not of this addition: a picture and then a
    // folder of ten pass 1, then 11.
    window->frame()->applyNavigationRule(window->SlideList.size());
}

namespace {

// Sorting comes before the index is set, so index 0 means the first picture of the final order. An
// empty folder arrives here too, with nothing in the list.
void fillAndShow(TForm1* frame, TFrmSlide* window) {
    if (frame->SortList1->isChecked())
        sortPathList(window->SlideList);
    window->SlideIndex = 0;
    window->ShowCurrentPicture();
}

} // namespace

// Gives each chosen file a window of its own, unlike SBOpenSlideClick, which gathers them all in
// one. Cancelling the dialog opens nothing but still refreshes the view tools and clears the
// dialog's folder.
void TForm1::Open1Click() {
    guarded(
        [this] {
            if (OpenDialog1->execute(this)) {
                for (const QString& file : OpenDialog1->files()) {
                    TFrmSlide* window = createSlideWindow();
                    AddToSlideList(file, window);
                    fillAndShow(this, window);
                }
            }
            EnableViewTools();
            OpenDialog1->setInitialDir(QString());
        },
        this);
}

void TForm1::SBOpenSlideClick() {
    guarded(
        [this] {
            if (OpenDialog1->execute(this)) {
                TFrmSlide* window = createSlideWindow();
                const QStringList files = OpenDialog1->files();
                // Walks the selection backwards: files a, b, c are listed as c, b, a, unless
                // fillAndShow then sorts them.
                for (qsizetype i = files.size() - 1; i >= 0; --i)
                    AddToSlideList(files[i], window);
                fillAndShow(this, window);
                applyNavigationRule(window->SlideList.size());
            }
            EnableViewTools();
            OpenDialog1->setInitialDir(QString());
        },
        this);
}

void TForm1::openCommandLine() {
    openPaths(m_commandLine);
}

void TForm1::openPaths(const QStringList& paths) {
    guarded(
        [this, &paths] {
            for (const QString& path : paths) {
                TFrmSlide* window = createSlideWindow();
                AddToSlideList(path, window);
                fillAndShow(this, window);
                // Cleared after each path, because AddToSlideList points the dialog at the folder
                // of a list file's last line.
                OpenDialog1->setInitialDir(QString());
            }
            EnableViewTools();
        },
        this);
}

// Dropped files open as command-line arguments do. A drag that carries no
// local file is not taken, so the desktop shows it cannot land here.
namespace {

// We only read what is dropped. A move would have the file manager delete
// the files once we said yes, so a drop is always taken as a copy or a link.
bool takeWithoutMoving(QDropEvent* event) {
    // Copy is preferred to link. A source offering move and link gets link; one offering only move
    // gets false, and the event is left unaccepted.
    for (Qt::DropAction action : {Qt::CopyAction, Qt::LinkAction}) {
        if (event->possibleActions() & action) {
            event->setDropAction(action);
            // Not acceptProposedAction(), which would put the source's proposed action back,
            // possibly a move.
            event->accept();
            return true;
        }
    }
    return false;
}

} // namespace

// One local file among the URLs is enough to accept; dropEvent sorts out the rest.
void TForm1::dragEnterEvent(QDragEnterEvent* event) {
    if (!localDropPaths(event->mimeData()->urls()).isEmpty())
        takeWithoutMoving(event);
}

void TForm1::dropEvent(QDropEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    const QStringList paths = localDropPaths(urls);
    if (paths.isEmpty() || !takeWithoutMoving(event))
        return;
    // Paths and refusals are captured by value, since the queued call runs after this handler and
    // its event are gone. With the frame as context object, Qt drops the call if the frame is
    // destroyed first.
    const QStringList refused = nonLocalDropUrls(urls);
    // After the drop has finished, so the source program is not kept
    // waiting while the pictures decode.
    QMetaObject::invokeMethod(
        this,
        [this, paths, refused] {
            // The local files open before the box, whose exec() blocks until it is closed. Two
            // pictures dropped with one web address give two windows, then a warning naming the
            // address.
            openPaths(paths);
            if (refused.isEmpty())
                return;
            QMessageBox box(QMessageBox::Warning, QStringLiteral("Warning"),
                            QStringLiteral("Only files on this computer can be opened. "
                                           "Not opened:\n") +
                                refused.join(u'\n'),
                            QMessageBox::Ok, this);
            box.setObjectName(QStringLiteral("DropRefusedBox"));
            box.exec();
            activateWindow();
        },
        Qt::QueuedConnection);
}

// This handler and the five after it pass the click or change to the active picture window, inside
// guarded with the frame as its last argument. With no active window they do nothing.
void TForm1::SBRewClick() {
    if (TFrmSlide* w = activeSlide())
        guarded([w] { w->SBRewClick(); }, this);
}

void TForm1::SBBackClick() {
    if (TFrmSlide* w = activeSlide())
        guarded([w] { w->SBBackClick(); }, this);
}

void TForm1::SBPlayClick() {
    if (TFrmSlide* w = activeSlide())
        guarded([w] { w->SBPlayClick(); }, this);
}

void TForm1::SBNextClick() {
    if (TFrmSlide* w = activeSlide())
        guarded([w] { w->SBNextClick(); }, this);
}

void TForm1::SBFrwrdClick() {
    if (TFrmSlide* w = activeSlide())
        guarded([w] { w->SBFrwrdClick(); }, this);
}

// The window's own method takes no argument, so the new setting is not handed over here.
void TForm1::CBtimeChange() {
    if (TFrmSlide* w = activeSlide())
        guarded([w] { w->CBtimeChange(); }, this);
}
