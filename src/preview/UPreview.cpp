/*
 * Runs the borderless preview window: it fills a screen, places a borrowed picture in it and
 * offers a context menu for layout, flipping, file details and wallpaper export. setSource must
 * supply the picture before LayoutPreview can show anything; LayoutPreview hands it to ImgPreview,
 * and placeImage works out where it goes from m_layout, the Mirror1 check mark and the window
 * size. Menu choices and resizes run placeImage again. The export works in the background and
 * reports to wallpaperExported, which undoes the busy cursor and the disabled menu item set at its
 * start.
 */
#include "preview/UPreview.h"

#include "common/errorguard.h"
#include "common/workers.h"
#include "platform/desktopcolour.h"
#include "platform/photometa.h"
#include "preview/PreviewImage.h"
#include "preview/pictureinfo.h"
#include "preview/wallpaperexport.h"

#include <QAction>
#include <QActionGroup>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWindow>

TFormPreview* FormPreview = nullptr;

namespace {

// The menu owns the action, and the object name lets it be looked up by name. An ampersand in the
// caption marks the letter that chooses the item from the keyboard.
QAction* menuItem(QMenu* menu, const char* name, const QString& caption) {
    auto* a = new QAction(caption, menu);
    a->setObjectName(QLatin1String(name));
    menu->addAction(a);
    return a;
}

} // namespace

TFormPreview::TFormPreview(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("FormPreview"));
    setWindowTitle(QStringLiteral("Full screen Preview"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    // The frame's keyboard map also serves the preview, so a slide show can
    // be stepped in full screen.
    setProperty("passesKeysToFrame", true);
    // The window takes the keyboard focus while the scroll area and the picture refuse it, so key
    // presses arrive at keyPressEvent here.
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    ScrollBox1 = new QScrollArea(this);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    ScrollBox1->setFrameShape(QFrame::NoFrame);
    ScrollBox1->setFocusPolicy(Qt::NoFocus);
    // The picture sits at its own offsets, negative ones included; nothing
    // scrolls it back into view.
    ScrollBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ScrollBox1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ScrollBox1->viewport()->setAutoFillBackground(true);
    column->addWidget(ScrollBox1);

    // A plain child of the viewport rather than the scroll area's widget, so the scroll area does
    // not manage its position. It has to exist before buildMenu, which attaches the context menu
    // to it.
    ImgPreview = new PreviewImage(ScrollBox1->viewport());
    ImgPreview->setObjectName(QStringLiteral("ImgPreview"));
    ImgPreview->setFocusPolicy(Qt::NoFocus);
    connect(ImgPreview, &PreviewImage::clicked, this, &TFormPreview::Returntomain1Click);

    buildMenu();
    m_exporter = new wallpaper::Exporter(this);
    connect(m_exporter, &wallpaper::Exporter::finished, this, &TFormPreview::wallpaperExported);
    resize(320, 200);
}

TFormPreview::~TFormPreview() {
    // An idle exporter needs no special care and goes with the window as its child.
    if (!m_exporter->running())
        return;
    delete m_exporter;
    // The override cursor belongs to the application and would outlast this window, so the one
    // pushed when the export began is popped here.
    QGuiApplication::restoreOverrideCursor();
}

void TFormPreview::buildMenu() {
    PopMPreview = new QMenu(this);
    PopMPreview->setObjectName(QStringLiteral("PopMPreview"));
    Returntomain1 = menuItem(PopMPreview, "Returntomain1", QStringLiteral("&Return to main"));
    Fileinfo1 = menuItem(PopMPreview, "Fileinfo1", QStringLiteral("File &info"));
    N1 = PopMPreview->addSeparator();
    N1->setObjectName(QStringLiteral("N1"));
    Centred1 = menuItem(PopMPreview, "Centred1", QStringLiteral("&Centred"));
    Stretched1 = menuItem(PopMPreview, "Stretched1", QStringLiteral("&Stretched"));
    Tiled1 = menuItem(PopMPreview, "Tiled1", QStringLiteral("&Tiled"));
    Fit2Screen1 = menuItem(PopMPreview, "Fit2Screen1", QStringLiteral("&Fit 2 Screen"));
    Mirror1 = menuItem(PopMPreview, "Mirror1", QStringLiteral("&Mirror"));
    N2 = PopMPreview->addSeparator();
    N2->setObjectName(QStringLiteral("N2"));
    SetascurrentScreen1 =
        menuItem(PopMPreview, "SetascurrentScreen1", QStringLiteral("Set as current &Screen"));
    SetascurrentWallpaper1 = menuItem(PopMPreview, "SetascurrentWallpaper1",
                                      QStringLiteral("Set as current &Wallpaper"));
    Returntomainwithoutchange1 =
        menuItem(PopMPreview, "Returntomainwithoutchange1", QStringLiteral("Return &unchanged"));
    Returntomainwithoutchange1->setVisible(false);

    // A QActionGroup is exclusive by default, so checking one layout unchecks the others. Mirror1
    // stays outside it and combines with any of them.
    m_layoutGroup = new QActionGroup(this);
    const std::pair<QAction*, preview::Layout> layouts[] = {
        {Centred1, preview::Layout::Centred},
        {Stretched1, preview::Layout::Stretched},
        {Tiled1, preview::Layout::Tiled},
        {Fit2Screen1, preview::Layout::Fit}};
    for (const auto& [action, layout] : layouts) {
        action->setCheckable(true);
        // LayoutClick reads the layout back from this number, so one slot serves all four items.
        action->setData(int(layout));
        m_layoutGroup->addAction(action);
        connect(action, &QAction::triggered, this, &TFormPreview::LayoutClick);
    }
    // Matches the initial m_layout. setChecked does not emit triggered, so LayoutClick does not
    // run here.
    Centred1->setChecked(true);
    Mirror1->setCheckable(true);

    connect(Returntomain1, &QAction::triggered, this, &TFormPreview::Returntomain1Click);
    connect(Returntomainwithoutchange1, &QAction::triggered, this,
            &TFormPreview::Returntomainwithoutchange1Click);
    connect(Fileinfo1, &QAction::triggered, this, &TFormPreview::Fileinfo1Click);
    connect(Mirror1, &QAction::triggered, this, &TFormPreview::Mirror1Click);
    connect(SetascurrentScreen1, &QAction::triggered, this,
            &TFormPreview::SetascurrentScreen1Click);
    connect(SetascurrentWallpaper1, &QAction::triggered, this,
            &TFormPreview::SetascurrentWallpaper1Click);

    // The menu opens anywhere on the preview, not only on the picture.
    for (QWidget* w : {static_cast<QWidget*>(ImgPreview), ScrollBox1->viewport()}) {
        w->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(w, &QWidget::customContextMenuRequested, this,
                [this, w](const QPoint& at) { PopMPreview->popup(w->mapToGlobal(at)); });
    }
}

void TFormPreview::showOn(QScreen* screen) {
    if (!m_colourRead) {
        // Read when first needed: asking the desktop can take a moment.
        m_colourRead = true;
        QPalette pal = palette();
        pal.setColor(QPalette::Window, desktopBackgroundColour());
        setPalette(pal);
    }
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        // A Wayland window can neither place itself nor make itself active:
        // it asks the compositor for full screen on the frame's output now
        // rather than once it is activated, which may never come.
        if (screen) {
            // windowHandle() is null until the native window exists, so create() must come before
            // setScreen.
            create();
            windowHandle()->setScreen(screen);
        }
        setWindowState(windowState() | Qt::WindowFullScreen);
        show();
        // Called directly because the activation that would otherwise lead to LayoutPreview may
        // not arrive.
        LayoutPreview();
        activateWindow();
        setFocus();
        return;
    }
    if (screen) {
        const QRect area = screen->geometry();
        // Until its first activation the window opens small in the middle of the screen: on a 1920
        // x 1080 screen at the origin, the centre (959, 539) gives a top left corner of (799,
        // 439). FormActivate then enlarges it on whichever screen it is on, so this position also
        // selects the screen. Later openings start at full size.
        if (m_activated)
            setGeometry(area);
        else
            setGeometry(QRect(area.center() - QPoint(160, 100), QSize(320, 200)));
    }
    show();
    raise();
    activateWindow();
    setFocus();
}

void TFormPreview::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // ActivationChange is sent on losing activation as well, hence the isActiveWindow() test.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        guarded([this] { FormActivate(); }, this);
}

void TFormPreview::FormActivate() {
    m_activated = true;
    // Full screen rather than maximized: the whole screen, panels included.
    if (QScreen* s = screen())
        setGeometry(s->geometry());
    setWindowState(windowState() | Qt::WindowFullScreen);
    LayoutPreview();
}

void TFormPreview::LayoutPreview() {
    // Without a source, the picture and file name already shown stay as they are.
    if (!m_source)
        return;
    // A copy of the name, so the file details keep describing the picture on show even if the
    // source moves on before the next LayoutPreview.
    m_file = m_source->file;
    // Shared, not copied: a tick costs no copy of a large picture.
    ImgPreview->setPicture(m_source->bitmap);
    placeImage();
}

// In device pixels: the screen's pixels are covered and the picture centred
// by the same arithmetic at every device-pixel ratio.
void TFormPreview::placeImage() {
    // Logical size times the ratio: 1280 x 720 at 1.5 becomes 1920 x 1080. On that client a 4000 x
    // 3000 picture goes to (-1040, -960) at its own size when centred, to (0, -180) at 1920 x 1440
    // when stretched, and to (240, 0) at 1440 x 1080 when fitted.
    const QSize client = size() * devicePixelRatioF();
    const QSize picture = ImgPreview->picture().size();
    const bool tiled = m_layout == preview::Layout::Tiled;
    ImgPreview->setTiled(tiled);
    ImgPreview->setMirrored(Mirror1->isChecked());
    // Tiling needs the whole client as its placement, because preview::placement returns the
    // rectangle of a single tile for that layout.
    ImgPreview->setPlacement(tiled ? QRect(QPoint(0, 0), client)
                                   : preview::placement(m_layout, client, picture));
}

void TFormPreview::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A window system may make the window full screen only after activation.
    placeImage();
}

void TFormPreview::returnToFrame() {
    close();
    // m_frame is a QPointer, so it reads as null once the frame is destroyed; a hidden frame is
    // left alone.
    if (m_frame && m_frame->isVisible())
        m_frame->activateWindow();
}

void TFormPreview::Returntomain1Click() {
    returnToFrame();
}

void TFormPreview::Returntomainwithoutchange1Click() {
    returnToFrame();
}

// The photo's own details are read on a worker and join the box when they
// arrive; the box is there at once.
void TFormPreview::Fileinfo1Click() {
    guarded(
        [this] {
            const QString info = pictureInfoText(m_file, ImgPreview->picture());
            QMessageBox box(QMessageBox::Information, QStringLiteral("Information"),
                            info + QStringLiteral("\n\nReading the photo's details..."),
                            QMessageBox::Ok, this);
            box.setObjectName(QStringLiteral("FileInfoBox"));
            // The box lives on the stack and is gone once exec() returns. The guard turns null
            // then, so details that arrive late are dropped instead of being written to a dead
            // box.
            const QPointer<QMessageBox> shown(&box);
            // The worker gets copies of the file name and text and does not touch this window. Its
            // result is queued to the application object's thread, where widgets may be changed;
            // the event loop inside exec() delivers it while the box is open.
            startWorker(
                [file = m_file, info, shown] {
                    const PhotoFacts facts = readPhotoFacts(file);
                    QMetaObject::invokeMethod(
                        qApp,
                        [info, shown, facts] {
                            if (shown)
                                shown->setText(info + QStringLiteral("\n\n") +
                                               photoFactsText(facts));
                        },
                        Qt::QueuedConnection);
                },
                1);
            box.exec();
        },
        this);
}

void TFormPreview::LayoutClick() {
    // sender() is set only when a signal runs this slot. A direct call finds no action, keeps
    // m_layout and just places the picture again.
    if (auto* action = qobject_cast<QAction*>(sender()))
        m_layout = preview::Layout(action->data().toInt());
    placeImage();
}

void TFormPreview::Mirror1Click() {
    placeImage();
}

void TFormPreview::SetascurrentScreen1Click() {
    // Only remembers the layout for the next export. If Tiled is recorded here and Fit is chosen
    // afterwards, the export still asks for Tiled.
    m_wallpaperLayout = m_layout;
}

void TFormPreview::SetascurrentWallpaper1Click() {
    guarded(
        [this] {
            // What the preview shows, at the picture's own size.
            QImage picture = ImgPreview->picture();
            // The local QImage shares its pixels with the preview; flipping it detaches them
            // first, so the picture on show is unaffected.
            if (ImgPreview->isMirrored())
                picture = std::move(picture).mirrored(true, false);
            const QSize screenSize = (screen() ? screen()->size() : size()) * devicePixelRatioF();
            // A refused start leaves before the menu item and cursor change, since no finished
            // signal would be there to undo them.
            if (!m_exporter->start(picture, m_wallpaperLayout, screenSize))
                return;
            // The frame keeps working meanwhile; one export at a time.
            SetascurrentWallpaper1->setEnabled(false);
            QGuiApplication::setOverrideCursor(Qt::BusyCursor);
        },
        this);
}

void TFormPreview::wallpaperExported(const QString& error) {
    // Pops the one cursor pushed when the export started; the two calls must stay paired. It comes
    // before the error box, so the box does not appear under a busy cursor.
    QGuiApplication::restoreOverrideCursor();
    SetascurrentWallpaper1->setEnabled(true);
    if (!error.isEmpty())
        showErrorBox(error, this);
}

void TFormPreview::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        // Called directly, so Escape works although the menu item for this slot is hidden.
        Returntomainwithoutchange1Click();
        return;
    }
    QWidget::keyPressEvent(event);
}
