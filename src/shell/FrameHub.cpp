// The frame as a hub: it builds the subsystems, hands each its controls and
// the picture windows, and forwards the commands to them.
#include "shell/UImgView.h"

#include "common/errorguard.h"
#include "common/pathparts.h"
#include "files/PictureFileCommands.h"
#include "files/filecommands.h"
#include "overview/Overviews.h"
#include "preview/FullScreenPreview.h"
#include "scaling/ScalingCommands.h"
#include "scaling/scalemath.h"
#include "shell/OpenDialog.h"
#include "shell/openrequest.h"
#include "slides/SlideShow.h"
#include "slides/UMDISlide.h"
#include "slides/photoreads.h"
#include "slides/statusline.h"

#include <QAction>
#include <QDropEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QMimeData>

using scaling::FitOrigin;

// Needs the controls and menu actions, which it hands out, so the layout and the menus must be
// built first. The order inside matters too: a subsystem has to exist before it is used as the
// sender or context of a connection.
void TForm1::buildSubsystems() {
    m_slides = std::make_unique<SlideShow>(
        *this,
        SlideControls{PnlNavigatie, SBRew, SBBack, SBPlay, SBNext, SBFrwrd, CBtime, SortList1,
                      Random1, Loop1, SortByPath1, SortByName1, SortByCaptureTime1},
        this);
    // The folder that comes with a list file becomes the place where the open dialog starts next.
    connect(m_slides.get(), &SlideShow::listFileRead, this,
            [this](const QString& folder) { OpenDialog1->setInitialDir(folder); });
    m_scaling = std::make_unique<ScalingCommands>(*this, ScalingControls{CBSize, FitAll2Screen1});
    // The rule looks up m_preview and m_scaling at each call and not now. The preview is created
    // further down, hence the test for null.
    m_slides->shownSizeRule = [this](const TFrmSlide* slide, QSize picture) {
        // The full-screen preview shows every pixel: stepping with it on
        // decodes the pictures whole, ahead of time too.
        if (m_preview && m_preview->FullScreenOn)
            return picture;
        return m_scaling->shownSize(slide, picture);
    };
    m_files = std::make_unique<PictureFileCommands>(*this, this, Undo1);
    connect(m_files.get(), &PictureFileCommands::openRequested, this, &TForm1::openPaths);
    m_preview = std::make_unique<FullScreenPreview>(*this, FullScreen1, this);
    m_slides->filterItems = FilterItems;
    m_status = std::make_unique<StatusLine>(StatusBar1);
    connect(m_files.get(), &PictureFileCommands::told, m_status.get(), &StatusLine::tell);
    // The shared photo reads get the new rating before the status line announces it. With the
    // status line as context, the connection ends when that object goes, so the lambda can't reach
    // a deleted one.
    connect(m_files.get(), &PictureFileCommands::ratingChanged, m_status.get(),
            [this](const QString& path, int rating) {
                PhotoReads::shared().setRating(path, rating);
                m_status->tell(ratedNews(extractFileName(path), rating));
            });
    connect(m_slides.get(), &SlideShow::windowServed, m_status.get(), &StatusLine::follow);
    // The slide is looked up when the signal arrives; it is null when the window in front stands
    // for no picture.
    connect(MdiArea, &QMdiArea::subWindowActivated, m_status.get(),
            [this] { m_status->follow(activeSlide()); });
    // Assigns through the reference that CurrentFile() returns, so the file commands act on the
    // picture the preview has moved to.
    connect(m_preview.get(), &FullScreenPreview::fileTaken, this,
            [this](const QString& path) { CurrentFile() = path; });
    m_overviews = std::make_unique<Overviews>(*this, MdiArea);
}

// Hands out the session's own field, not a copy, so callers can assign to it. Like the accessors
// below, it uses its subsystem without a test and must not be called before buildSubsystems() has
// run.
QString& TForm1::CurrentFile() {
    return m_files->session().CurrentFile;
}

QString& TForm1::RenameDir() {
    return m_files->session().RenameDir;
}

QString& TForm1::CategoryRoot() {
    return m_files->CategoryRoot;
}

std::array<QString, 26>& TForm1::CategoryFolders() {
    return m_files->CategoryFolders;
}

QImage& TForm1::PreviewBitmap() {
    return m_preview->picture().bitmap;
}

QString& TForm1::PreviewFile() {
    return m_preview->picture().file;
}

bool& TForm1::FitAllMode() {
    return m_scaling->FitAllMode;
}

bool& TForm1::RandomOrder() {
    return m_slides->RandomOrder;
}

bool& TForm1::FullScreenOn() {
    return m_preview->FullScreenOn;
}

void TForm1::reportJournal() {
    m_files->reportJournal();
}

void TForm1::attachRenameDialog(TRenameDlg* dialog) {
    m_files->attachRenameDialog(dialog);
}

void TForm1::attachPreviewWindow(TFormPreview* preview) {
    m_preview->attachPreviewWindow(preview);
}

// The steps after every shown picture, in this order.
void TForm1::afterShow(TFrmSlide* slide) {
    m_preview->followUp(slide);
    // Fitting may change the scale, so it comes before the size box is brought up to date.
    m_scaling->fitAllFollowUp(slide);
    m_slides->updateNavigationButtons(slide);
    m_scaling->updateSizeBox();
    // A picture may also be shown in a window that isn't the active one; the status line then
    // stays with the active window.
    if (slide == activeSlide())
        m_status->follow(slide);
}

void TForm1::SortBy1Click() {
    guarded([this] { m_slides->sortByChosen(); }, this);
}

// Opening

void TForm1::Open1Click() {
    guarded(
        [this] {
            // On cancel nothing is opened, but the two steps after it still run.
            if (OpenDialog1->execute(this))
                m_slides->openPaths(OpenDialog1->files());
            EnableViewTools();
            // With the initial folder cleared, the dialog next starts in the folder of the file
            // chosen last. A folder set from the settings or a list file thus holds for one run
            // only.
            OpenDialog1->setInitialDir(QString());
        },
        this);
}

void TForm1::SBOpenSlideClick() {
    guarded(
        [this] {
            // Differs from Open1Click only here: the chosen files all go to one window.
            if (OpenDialog1->execute(this))
                m_slides->openInOneWindow(OpenDialog1->files());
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
            // Clearing the dialog's initial folder is left to the slide show, which gets it as a
            // callback and so decides whether and when it happens.
            m_slides->openPaths(paths, [this] { OpenDialog1->setInitialDir(QString()); });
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
    // Copy is tried before link. A source that offers move and link gets link; one that offers
    // only move gets false, and the event is left unaccepted.
    for (Qt::DropAction action : {Qt::CopyAction, Qt::LinkAction}) {
        if (event->possibleActions() & action) {
            event->setDropAction(action);
            event->accept();
            return true;
        }
    }
    return false;
}

} // namespace

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
    if (!localDropPaths(event->mimeData()->urls()).isEmpty())
        takeWithoutMoving(event);
}

void TForm1::dropEvent(QDropEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    const QStringList paths = localDropPaths(urls);
    // The paths are tested first, so a drop without local files is never accepted. A mixed drop is
    // accepted: its local files open, and the rest are listed in the warning.
    if (paths.isEmpty() || !takeWithoutMoving(event))
        return;
    // Worked out now and captured by value below, because the event and its mime data are gone by
    // the time the queued call runs.
    const QStringList refused = nonLocalDropUrls(urls);
    // After the drop has finished, so the source program is not kept
    // waiting while the pictures decode.
    QMetaObject::invokeMethod(
        this,
        [this, paths, refused] {
            // The pictures open before the warning, since exec() holds this function until the
            // user has closed the box.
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

// Slide show

void TForm1::SBRewClick() {
    m_slides->rewind();
}

void TForm1::SBBackClick() {
    m_slides->back();
}

void TForm1::SBPlayClick() {
    m_slides->play();
}

void TForm1::SBNextClick() {
    m_slides->next();
}

void TForm1::SBFrwrdClick() {
    m_slides->forward();
}

void TForm1::CBtimeChange() {
    m_slides->delayChanged();
}

void TForm1::Random1Click() {
    m_slides->randomClicked();
}

void TForm1::FilterClick() {
    // The filter is known by the position of its action in FilterItems, the same list the slide
    // show was given. The order of that list therefore carries meaning; a sender that isn't in it
    // gives -1.
    m_slides->setFilter(int(FilterItems.indexOf(qobject_cast<QAction*>(sender()))));
}

// Scaling

void TForm1::UpdateSizeBox() {
    m_scaling->updateSizeBox();
}

void TForm1::SBtnZoomInClick() {
    m_scaling->zoom(true);
}

void TForm1::SBtnZoomOutClick() {
    m_scaling->zoom(false);
}

void TForm1::CBSizeChange() {
    m_scaling->sizeBoxChanged();
}

void TForm1::SBtnFit2ScreenClick() {
    // The same command has a menu item and a button; a call that doesn't come from Fittoscreen1
    // counts as the button.
    m_scaling->fit(sender() == Fittoscreen1 ? FitOrigin::MenuItem : FitOrigin::Button);
}

void TForm1::FitAll2Screen1Click() {
    m_scaling->fitAll();
}

void TForm1::SBtnScreen2BitmapClick() {
    m_scaling->sizeWindowToPicture();
}

void TForm1::Synchronize1Click() {
    m_scaling->synchronize(Synchronize1->isChecked());
}

// Picture files

void TForm1::Rename1Click() {
    guarded([this] { m_files->rename(); }, this);
}

void TForm1::SBCopyClick() {
    guarded([this] { m_files->copy(); }, this);
}

// One slot serves the category actions, and the shortcut of the sender tells which letter is
// meant. Changing an action's shortcut therefore changes its category. Without an action as
// sender, or with a shortcut that gives no letter, nothing happens.
void TForm1::ShortcutClick() {
    const auto* item = qobject_cast<const QAction*>(sender());
    if (const std::optional<int> letter = item ? categoryLetterOf(item->shortcut()) : std::nullopt)
        guarded([this, letter] { m_files->moveToCategory(*letter); }, this);
}

void TForm1::Delete1Click() {
    guarded([this] { m_files->deleteCurrent(); }, this);
}

void TForm1::History1Click() {
    guarded([this] { m_files->showHistory(); }, this);
}

void TForm1::Undo1Click() {
    guarded([this] { m_files->undo(); }, this);
}

void TForm1::Categories1Click() {
    m_files->editCategories();
}

void TForm1::RateClick() {
    // The rating travels in the action's data. It is read before the guarded call, while sender()
    // is at hand, and data that holds no number gives 0.
    if (const auto* item = qobject_cast<const QAction*>(sender()))
        guarded([this, rating = item->data().toInt()] { m_files->setRating(rating); }, this);
}

void TForm1::RatingsInFiles1Click() {
    // The reverse of FormCreate, which sets the check mark from this field once the settings are
    // read.
    m_files->RatingsInFiles = RatingsInFiles1->isChecked();
}

// Full screen

void TForm1::FullScreen1Click() {
    m_preview->toggle();
}

// Overview

void TForm1::Overview1Click() {
    guarded([this] { m_overviews->open(); }, this);
}
