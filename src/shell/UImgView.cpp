/*
 * Builds the main window and looks after its life: the constructor sets up controls, menus and
 * subsystems in that order and then loads the settings, which are written back when the window
 * closes. Picture windows are created here as MDI children, with their signals wired to the frame.
 * No separate list of them is kept: each lookup walks the MDI area's own list, so closed windows
 * need no bookkeeping. The files of the command line open through a queued call after the first
 * show.
 */
#include "shell/UImgView.h"

#include "common/errorguard.h"
#include "common/pathparts.h"
#include "common/randomsource.h"
#include "files/PictureFileCommands.h"
#include "overview/OverviewWindow.h"
#include "overview/Overviews.h"
#include "platform/settingsstore.h"
#include "preview/FullScreenPreview.h"
#include "scaling/ScalingCommands.h"
#include "shell/Keyboard.h"
#include "shell/OpenDialog.h"
#include "slides/SlideShow.h"
#include "slides/UMDISlide.h"
#include "slides/statusline.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QToolButton>

TForm1* Form1 = nullptr;

TForm1::TForm1(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Korvane 1.0Beta"));
    buildLayout();
    buildMenus();
    buildSubsystems();
    // No pointer is kept: the frame is its parent and deletes it, and it installs itself as an
    // event filter on the application.
    new KeyPreview(
        this, [this](int key, Qt::KeyboardModifiers shift) { FormKeyDown(key, shift); },
        [this](QChar key) { FormKeyPress(key); });
    resize(540, 322);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    // Comes last because it writes to the subsystems and to the menu's check marks.
    FormCreate();
}

// QWidget's destructor still closes and deletes the children, and they still
// emit: an editable combo box commits its text on losing focus, the MDI area
// activates the next window. None of that may reach this frame any more.
TForm1::~TForm1() {
    const auto children = findChildren<QObject*>();
    for (QObject* child : children)
        disconnect(child, nullptr, this, nullptr);
    // The loop cuts only connections that end at this frame. The status line is the receiver of
    // this one, yet its lambda calls activeSlide(), so here the signal is cut from every receiver.
    if (MdiArea)
        disconnect(MdiArea, &QMdiArea::subWindowActivated, nullptr, nullptr);
}

void TForm1::FormCreate() {
    PreviewBitmap() = QImage();
    guarded(
        [this] {
            SettingsStore settings;
            const QString programDir = QCoreApplication::applicationDirPath();
            // The program's folder is passed along as the value to start from when the settings
            // hold none.
            OpenDialog1->setInitialDir(
                settings.readOrSeed(QStringLiteral("Read Directory"), programDir));
            RenameDir() = settings.readOrSeed(QStringLiteral("Rename Directory"), programDir);
            m_files->readSettings(settings);
            m_slides->readSettings(settings);
            RatingsInFiles1->setChecked(m_files->RatingsInFiles);
        },
        this);
}

void TForm1::FormClose() {
    SettingsStore settings;
    // The name is empty until a file was chosen in the dialog; writing then would replace the
    // stored folder with nothing.
    if (!OpenDialog1->fileName().isEmpty())
        settings.write(QStringLiteral("Read Directory"), extractFileDir(OpenDialog1->fileName()));
    if (!RenameDir().isEmpty())
        settings.write(QStringLiteral("Rename Directory"), RenameDir());
    m_files->writeSettings(settings);
}

void TForm1::FormShow() {
    openCommandLine();
}

void TForm1::FormActivate() {
    RandomSource::instance().reseedFromTimeOfDay();
}

void TForm1::EnableViewTools() {
    // Without a picture window, as after a cancelled first open, the tools stay as they are.
    // Nothing here disables them again.
    if (slideWindows().isEmpty())
        return;
    for (QWidget* w : {static_cast<QWidget*>(SBtnZoomIn), static_cast<QWidget*>(SBtnZoomOut),
                       static_cast<QWidget*>(SBtnFit2Screen),
                       static_cast<QWidget*>(SBtnScreen2Bitmap), static_cast<QWidget*>(CBSize)})
        w->setEnabled(true);
}

void TForm1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Show events come more than once in a window's life; the flag keeps the command line's files
    // from opening again.
    if (!m_shown) {
        m_shown = true;
        // After the window is on screen, so the pictures lay out in it.
        QMetaObject::invokeMethod(this, &TForm1::FormShow, Qt::QueuedConnection);
    }
}

void TForm1::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // The event comes on losing activation as well, and only gaining it counts.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
}

void TForm1::closeEvent(QCloseEvent* event) {
    guarded([this] { FormClose(); }, this);
    QMainWindow::closeEvent(event);
    // The dialog and the preview go with the frame.
    Q_EMIT frameClosed();
}

QList<TFrmSlide*> TForm1::slideWindows() const {
    QList<TFrmSlide*> result;
    // Children that hold something other than a slide are skipped. Creation order keeps the result
    // the same whichever window is in front.
    for (QMdiSubWindow* sub : MdiArea->subWindowList(QMdiArea::CreationOrder))
        if (auto* slide = qobject_cast<TFrmSlide*>(sub->widget()))
            result << slide;
    return result;
}

TFrmSlide* TForm1::activeSlide() const {
    QMdiSubWindow* sub = MdiArea->activeSubWindow();
    if (!sub) {
        // Without focus in the frame (tests, another top-level window in front)
        // the last active child still counts as the active one.
        sub = MdiArea->currentSubWindow();
    }
    if (!sub)
        return nullptr;
    // An overview stands for its picture window.
    if (TFrmSlide* overviewed = overviewedSlide(sub))
        return overviewed;
    return qobject_cast<TFrmSlide*>(sub->widget());
}

QMdiSubWindow* TForm1::subWindowOf(const TFrmSlide* slide) const {
    for (QMdiSubWindow* sub : MdiArea->subWindowList())
        if (sub->widget() == slide)
            return sub;
    return nullptr;
}

TFrmSlide* TForm1::createSlideWindow() {
    auto* slide = new TFrmSlide(m_slides.get());
    // Connected before the caller gets the slide, so the first picture shown already runs the
    // steps in afterShow.
    connect(slide, &TFrmSlide::pictureShown, this, &TForm1::afterShow);
    connect(slide, &TFrmSlide::keyDown, this, &TForm1::FormKeyDown);
    connect(slide, &TFrmSlide::keyPressed, this, &TForm1::FormKeyPress);
    QMdiSubWindow* sub = MdiArea->addSubWindow(slide);
    // Closing deletes the sub-window and the slide inside it, so a pointer kept past that needs a
    // guard, as in rebuildWindowList().
    sub->setAttribute(Qt::WA_DeleteOnClose);
    slide->attachSubWindow(sub);
    // The size it takes when the user restores it: a 435 x 300 client area.
    sub->ensurePolished();
    const int frameWidth =
        sub->style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, sub);
    const int titleHeight = sub->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, sub);
    // There is a border on the left, right and bottom, while the title bar takes the top. With a
    // border of 4 and a title of 20 this gives 443 x 324. It must be set before showMaximized(),
    // which keeps it as the normal size.
    sub->resize(435 + 2 * frameWidth, 300 + titleHeight + frameWidth);
    sub->showMaximized();
    MdiArea->setActiveSubWindow(sub);
    return slide;
}

void TForm1::activateSlide(TFrmSlide* slide) {
    if (QMdiSubWindow* sub = subWindowOf(slide))
        MdiArea->setActiveSubWindow(sub);
}

void TForm1::rebuildWindowList() {
    for (QAction* a : m_windowListActions) {
        Window1->removeAction(a);
        // Deleted later and not at once, since the rebuild may run while one of these actions is
        // still sending its signal.
        a->deleteLater();
    }
    m_windowListActions.clear();
    const QList<QMdiSubWindow*> subs = MdiArea->subWindowList(QMdiArea::CreationOrder);
    if (subs.isEmpty())
        return;
    m_windowListActions << Window1->addSeparator();
    // The current window, unlike the active one, is still known when the frame has lost the focus,
    // so the check mark stays.
    QMdiSubWindow* active = MdiArea->currentSubWindow();
    int n = 1;
    for (QMdiSubWindow* sub : subs) {
        QString title = sub->windowTitle();
        // A single ampersand would mark a shortcut letter: "Cats & Dogs" becomes "Cats && Dogs"
        // and shows as typed.
        title.replace(u'&', QStringLiteral("&&"));
        // Only the first nine get their digit as a shortcut; a tenth would repeat the 1. The title
        // is filled in last, so a "%1" within it stays as it is.
        QAction* a = Window1->addAction(n < 10 ? QStringLiteral("&%1 %2").arg(n).arg(title)
                                               : QStringLiteral("%1 %2").arg(n).arg(title));
        ++n;
        a->setCheckable(true);
        a->setChecked(sub == active);
        // The guarded pointer turns null when its window is deleted, so an entry that outlives the
        // window does nothing.
        connect(a, &QAction::triggered, this, [this, target = QPointer<QMdiSubWindow>(sub)] {
            if (target)
                MdiArea->setActiveSubWindow(target);
        });
        m_windowListActions << a;
    }
}
