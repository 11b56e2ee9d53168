// The frame's controls and menus, placed as the toolbar layout asks.
#include "shell/UImgView.h"

#include "shell/EditCombo.h"
#include "shell/OpenDialog.h"
#include "shell/icons.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Places a 25 by 25 button at a fixed spot inside its parent. No layout manages the toolbar, so x
// is counted by hand: a button's 25 pixels plus a gap of 2 put the next one 27 further on, as in
// 3, 30, 57, 84. Widening or inserting a control means shifting those to its right.
QToolButton* speedButton(QWidget* parent, const char* name, int x, int y) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setGeometry(x, y, 25, 25);
    b->setAutoRaise(true);
    // Clicking a button leaves the keyboard focus where it was, so keys keep going to the window
    // the user was working in.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

// The menu owns the action; the caller stores the returned pointer without owning it. An empty key
// sequence, the default, leaves the item without a shortcut. The name is copied into a QString, so
// its buffer need not outlive the call.
QAction* menuItem(QMenu* menu, const char* name, const QString& caption,
                  const QKeySequence& shortcut = {}) {
    auto* a = new QAction(caption, menu);
    a->setObjectName(QLatin1String(name));
    if (!shortcut.isEmpty()) {
        a->setShortcut(shortcut);
        // Menu keys also work from the picture windows and the preview.
        a->setShortcutContext(Qt::ApplicationShortcut);
    }
    menu->addAction(a);
    return a;
}

// Added at the menu's current end, so the place of the call decides where the line appears.
QAction* separator(QMenu* menu, const char* name) {
    QAction* a = menu->addSeparator();
    a->setObjectName(QLatin1String(name));
    return a;
}

} // namespace

// Stacks the fixed-height toolbar panel above the MDI area in a column without margins. The
// controls inside the panel are placed by coordinates, and the signals are connected last, once
// the widgets they name exist.
void TForm1::buildLayout() {
    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* panel = new QFrame(central);
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Raised);
    Panel1 = panel;
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(31);
    column->addWidget(Panel1);

    SbtnOpen = speedButton(Panel1, "SbtnOpen", 3, 3);
    SbtnOpen->setIcon(themedIcon(QStringLiteral("document-open")));
    SbtnOpen->setToolTip(QStringLiteral("Open"));
    SBOpenSlide = speedButton(Panel1, "SBOpenSlide", 30, 3);
    SBOpenSlide->setIcon(themedIcon(QStringLiteral("media-playback-start")));
    SBOpenSlide->setToolTip(QStringLiteral("Open as slide show"));
    SBtnFit2Screen = speedButton(Panel1, "SBtnFit2Screen", 57, 3);
    SBtnFit2Screen->setIcon(themedIcon(QStringLiteral("zoom-fit-best")));
    SBtnFit2Screen->setToolTip(QStringLiteral("Fit to window"));
    SBtnScreen2Bitmap = speedButton(Panel1, "SBtnScreen2Bitmap", 84, 3);
    SBtnScreen2Bitmap->setIcon(themedIcon(QStringLiteral("zoom-original")));
    SBtnScreen2Bitmap->setToolTip(QStringLiteral("Size window to picture"));
    SBtnZoomIn = speedButton(Panel1, "SBtnZoomIn", 111, 3);
    SBtnZoomIn->setIcon(themedIcon(QStringLiteral("zoom-in")));
    SBtnZoomIn->setToolTip(QStringLiteral("Zoom in"));
    SBtnZoomOut = speedButton(Panel1, "SBtnZoomOut", 138, 3);
    SBtnZoomOut->setIcon(themedIcon(QStringLiteral("zoom-out")));
    SBtnZoomOut->setToolTip(QStringLiteral("Zoom out"));
    // These four start disabled, as does the size box below, while Open, Rename and Copy are
    // usable from the start.
    for (QToolButton* b : {SBtnFit2Screen, SBtnScreen2Bitmap, SBtnZoomIn, SBtnZoomOut})
        b->setEnabled(false);

    // The local pointer keeps the EditCombo type: CBSize is declared as a plain QComboBox, which
    // has no itemChosen signal for the connection further down.
    auto* sizeBox = new EditCombo(Panel1);
    CBSize = sizeBox;
    CBSize->setObjectName(QStringLiteral("CBSize"));
    CBSize->setGeometry(165, 5, 65, 21);
    CBSize->addItems({QStringLiteral("Passend"), QStringLiteral("25%"), QStringLiteral("33%"),
                      QStringLiteral("50%"), QStringLiteral("100%"), QStringLiteral("200%"),
                      QStringLiteral("300%"), QStringLiteral("400%"), QStringLiteral("600%"),
                      QStringLiteral("1600%")});
    // Filling an empty combo box selects its first entry, here "Passend". Dropping the selection
    // first and then writing the text shows 100% with no item current, so the index stays -1 until
    // one is chosen.
    CBSize->setCurrentIndex(-1);
    CBSize->setEditText(QStringLiteral("100%"));
    CBSize->setEnabled(false);

    SpeedButton1 = speedButton(Panel1, "SpeedButton1", 232, 3);
    SpeedButton1->setIcon(themedIcon(QStringLiteral("edit-rename")));
    SpeedButton1->setToolTip(QStringLiteral("Rename"));
    SBCopy = speedButton(Panel1, "SBCopy", 259, 3);
    SBCopy->setIcon(themedIcon(QStringLiteral("edit-copy")));
    SBCopy->setToolTip(QStringLiteral("Copy"));

    // A panel of its own lets the slide-show controls be shown and hidden together. Their
    // coordinates count from this panel's corner: SBRew at x 5 stands at 312 in the toolbar.
    PnlNavigatie = new QWidget(Panel1);
    PnlNavigatie->setObjectName(QStringLiteral("PnlNavigatie"));
    PnlNavigatie->setGeometry(307, 2, 220, 27);
    SBRew = speedButton(PnlNavigatie, "SBRew", 5, 1);
    SBRew->setText(QStringLiteral("||<"));
    SBBack = speedButton(PnlNavigatie, "SBBack", 32, 1);
    SBBack->setText(QStringLiteral("<"));
    SBPlay = speedButton(PnlNavigatie, "SBPlay", 59, 1);
    SBPlay->setText(QStringLiteral("|>"));
    SBNext = speedButton(PnlNavigatie, "SBNext", 86, 1);
    SBNext->setText(QStringLiteral(">"));
    SBFrwrd = speedButton(PnlNavigatie, "SBFrwrd", 113, 1);
    SBFrwrd->setText(QStringLiteral(">||"));
    // Unlike the size box, this one keeps the selection that filling it makes, so it starts at
    // "1".
    auto* delayBox = new EditCombo(PnlNavigatie);
    CBtime = delayBox;
    CBtime->setObjectName(QStringLiteral("CBtime"));
    CBtime->setGeometry(140, 4, 69, 21);
    CBtime->addItems({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                      QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("10"),
                      QStringLiteral("20"), QStringLiteral("30")});
    // Starts hidden, and so do the buttons and the delay box inside it.
    PnlNavigatie->hide();

    MdiArea = new QMdiArea(central);
    MdiArea->setObjectName(QStringLiteral("MdiArea"));
    MdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    MdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The stretch of 1 gives the MDI area the height left over by the panel, which stays at 31
    // pixels however tall the frame becomes.
    column->addWidget(MdiArea, 1);
    // From here the main window owns the central widget, and through it the panel, the toolbar
    // controls and the MDI area.
    setCentralWidget(central);
    // Without this Qt delivers no drag or drop events to the frame, and dragEnterEvent and
    // dropEvent would not run.
    setAcceptDrops(true);
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    setStatusBar(StatusBar1);

    OpenDialog1 = new OpenDialog(this);

    connect(SbtnOpen, &QToolButton::clicked, this, &TForm1::Open1Click);
    connect(SBOpenSlide, &QToolButton::clicked, this, &TForm1::SBOpenSlideClick);
    connect(SBtnFit2Screen, &QToolButton::clicked, this, &TForm1::SBtnFit2ScreenClick);
    connect(SBtnScreen2Bitmap, &QToolButton::clicked, this, &TForm1::SBtnScreen2BitmapClick);
    connect(SBtnZoomIn, &QToolButton::clicked, this, &TForm1::SBtnZoomInClick);
    connect(SBtnZoomOut, &QToolButton::clicked, this, &TForm1::SBtnZoomOutClick);
    // Edits by the user and item choices run the size box; text written by
    // the program does not.
    connect(CBSize->lineEdit(), &QLineEdit::textEdited, this, &TForm1::CBSizeChange);
    connect(sizeBox, &EditCombo::itemChosen, this, &TForm1::CBSizeChange);
    connect(SpeedButton1, &QToolButton::clicked, this, &TForm1::Rename1Click);
    connect(SBCopy, &QToolButton::clicked, this, &TForm1::SBCopyClick);
    connect(SBRew, &QToolButton::clicked, this, &TForm1::SBRewClick);
    connect(SBBack, &QToolButton::clicked, this, &TForm1::SBBackClick);
    connect(SBPlay, &QToolButton::clicked, this, &TForm1::SBPlayClick);
    connect(SBNext, &QToolButton::clicked, this, &TForm1::SBNextClick);
    connect(SBFrwrd, &QToolButton::clicked, this, &TForm1::SBFrwrdClick);
    // Same pairing as for the size box: typing and choosing an item both reach CBtimeChange, while
    // text set from code does not pass through textEdited.
    connect(CBtime->lineEdit(), &QLineEdit::textEdited, this, &TForm1::CBtimeChange);
    connect(delayBox, &EditCombo::itemChosen, this, &TForm1::CBtimeChange);
}

// Ratings as darktable, digiKam and Lightroom read them (xmp:Rating).
void TForm1::buildRatingMenu() {
    // Picture1 must already exist. The separator and the submenu go to its current end, so they
    // follow whatever buildMenus has added by then.
    separator(Picture1, "N4");
    Rating1 = Picture1->addMenu(QStringLiteral("Ra&ting"));
    Rating1->setObjectName(QStringLiteral("Rating1"));
    static const char* const stars[] = {"Rate1Star1", "Rate2Stars1", "Rate3Stars1",
                                        "Rate4Stars1", "Rate5Stars1"};
    // One pass per star count, with the array slot one below it: i = 3 fills slot 2 with "&3
    // Stars", Alt+3 and the value 3. The plural s is left out for i = 1. Adding i to Key_0 works
    // because Qt numbers the digit keys in sequence.
    for (int i = 1; i <= 5; ++i) {
        RateStarItems[size_t(i - 1)] =
            menuItem(Rating1, stars[i - 1],
                     QStringLiteral("&%1 Star%2").arg(i).arg(i > 1 ? "s" : ""),
                     QKeySequence(Qt::ALT | Qt::Key(Qt::Key_0 + i)));
        // The seven rating items share RateClick, so each carries its value as data: 1 to 5 for
        // stars, 0 for clear and -1 for reject.
        RateStarItems[size_t(i - 1)]->setData(i);
    }
    RateClear1 = menuItem(Rating1, "RateClear1", QStringLiteral("&Clear Rating"),
                          QKeySequence(Qt::ALT | Qt::Key_0));
    RateClear1->setData(0);
    RateReject1 =
        menuItem(Rating1, "RateReject1", QStringLiteral("&Reject"), QKeySequence(Qt::ALT | Qt::Key_X));
    RateReject1->setData(-1);
    separator(Rating1, "N5");
    RatingsInFiles1 = menuItem(Rating1, "RatingsInFiles1",
                               QStringLiteral("&Write ratings into JPEG, PNG and TIFF files"));
    RatingsInFiles1->setCheckable(true);
    // On the frame, like the category keys: the keys work from every window
    // and win over the size and delay boxes.
    for (QAction* a : RateStarItems)
        addAction(a);
    addAction(RateClear1);
    addAction(RateReject1);
    for (QAction* a : {RateClear1, RateReject1})
        connect(a, &QAction::triggered, this, &TForm1::RateClick);
    for (QAction* a : RateStarItems)
        connect(a, &QAction::triggered, this, &TForm1::RateClick);
    connect(RatingsInFiles1, &QAction::triggered, this, &TForm1::RatingsInFiles1Click);
}

// Builds the menus in the order they stand on the bar, then the hidden shortcut items, and
// connects most of the commands at the end. The items that have keys are also added to the frame
// itself, here or in buildRatingMenu.
void TForm1::buildMenus() {
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));

    File1 = bar->addMenu(QStringLiteral("&File"));
    File1->setObjectName(QStringLiteral("File1"));
    Open1 = menuItem(File1, "Open1", QStringLiteral("&Open ..."));
    CloseAll2 = menuItem(File1, "CloseAll2", QStringLiteral("&Close All"));
    N1 = separator(File1, "N1");
    Exit1 = menuItem(File1, "Exit1", QStringLiteral("E&xit"));

    Picture1 = bar->addMenu(QStringLiteral("&Picture"));
    Picture1->setObjectName(QStringLiteral("Picture1"));
    // Ctrl+Z belongs to a category move.
    Undo1 = menuItem(Picture1, "Undo1", QStringLiteral("&Undo"),
                     QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    Undo1->setEnabled(false);
    History1 = menuItem(Picture1, "History1", QStringLiteral("&History..."));
    Fittoscreen1 = menuItem(Picture1, "Fittoscreen1", QStringLiteral("&Fit 2 screen"),
                            QKeySequence(Qt::Key_F4));
    Rename1 = menuItem(Picture1, "Rename1", QStringLiteral("&Rename"), QKeySequence(Qt::Key_F2));
    Delete1 =
        menuItem(Picture1, "Delete1", QStringLiteral("&Delete"), QKeySequence(Qt::Key_Delete));
    FullScreen1 =
        menuItem(Picture1, "FullScreen1", QStringLiteral("Full &Screen"), QKeySequence(Qt::Key_F5));
    FullScreen1->setCheckable(true);
    N3 = separator(Picture1, "N3");
    FitAll2Screen1 = menuItem(Picture1, "FitAll2Screen1", QStringLiteral("Fit &All 2 Screen"),
                              QKeySequence(Qt::Key_F6));
    FitAll2Screen1->setCheckable(true);
    Categories1 = menuItem(Picture1, "Categories1", QStringLiteral("&Categories..."));
    // Called at this point so that Rating comes last in the Picture menu.
    buildRatingMenu();

    SlideShow1 = bar->addMenu(QStringLiteral("&Slide Show"));
    SlideShow1->setObjectName(QStringLiteral("SlideShow1"));
    SortList1 = menuItem(SlideShow1, "SortList1", QStringLiteral("&Sort List"));
    Random1 = menuItem(SlideShow1, "Random1", QStringLiteral("&Random"));
    Loop1 = menuItem(SlideShow1, "Loop1", QStringLiteral("&Loop"));
    // Qt inverts a checkable item's mark before its handler runs.
    for (QAction* a : {SortList1, Random1, Loop1})
        a->setCheckable(true);
    // Sorting and looping are on at the start, random order is off. These marks must agree with
    // the state the slide show starts with, because setChecked does not emit triggered and so runs
    // no handler.
    SortList1->setChecked(true);
    Loop1->setChecked(true);
    SortBy1 = SlideShow1->addMenu(QStringLiteral("Sort &by"));
    SortBy1->setObjectName(QStringLiteral("SortBy1"));
    SortByPath1 = menuItem(SortBy1, "SortByPath1", QStringLiteral("&Path"));
    SortByName1 = menuItem(SortBy1, "SortByName1", QStringLiteral("&Name, numbers in order"));
    SortByCaptureTime1 = menuItem(SortBy1, "SortByCaptureTime1", QStringLiteral("&Capture time"));
    // An action group is exclusive by default: checking one order unchecks the other two. The
    // submenu owns the group.
    auto* sortBy = new QActionGroup(SortBy1);
    for (QAction* a : {SortByPath1, SortByName1, SortByCaptureTime1}) {
        a->setCheckable(true);
        sortBy->addAction(a);
        // Choosing the order that is already checked still emits triggered, so SortBy1Click can
        // run without a change of order.
        connect(a, &QAction::triggered, this, &TForm1::SortBy1Click);
    }
    SortByPath1->setChecked(true);
    Filter1 = SlideShow1->addMenu(QStringLiteral("&Filter"));
    Filter1->setObjectName(QStringLiteral("Filter1"));
    auto* filters = new QActionGroup(Filter1);
    // The order here becomes the order of FilterItems: index 0 shows everything, 1 to 5 are the
    // minimum stars, 6 is unrated and 7 hides rejected. Code that picks a filter by position
    // depends on it, so a new entry in the middle shifts those after it.
    const std::pair<const char*, const char*> filterItems[] = {
        {"FilterAll1", "Show &All"},
        {"FilterMin1Star1", "At Least &1 Star"},
        {"FilterMin2Stars1", "At Least &2 Stars"},
        {"FilterMin3Stars1", "At Least &3 Stars"},
        {"FilterMin4Stars1", "At Least &4 Stars"},
        {"FilterMin5Stars1", "&5 Stars"},
        {"FilterUnrated1", "&Unrated Only"},
        {"FilterHideRejected1", "Hide &Rejected"}};
    for (const auto& [name, caption] : filterItems) {
        QAction* a = menuItem(Filter1, name, QString::fromLatin1(caption));
        a->setCheckable(true);
        filters->addAction(a);
        FilterItems << a;
        connect(a, &QAction::triggered, this, &TForm1::FilterClick);
    }
    // Relies on "Show All" being the first entry of the table above.
    FilterItems.first()->setChecked(true);

    Window1 = bar->addMenu(QStringLiteral("&Window"));
    Window1->setObjectName(QStringLiteral("Window1"));
    Tile1 = menuItem(Window1, "Tile1", QStringLiteral("Tile &Horizontal"));
    TileVerti1 = menuItem(Window1, "TileVerti1", QStringLiteral("Tile &Vertical"));
    Cascade1 = menuItem(Window1, "Cascade1", QStringLiteral("&Cascade"));
    ArrangeAll1 = menuItem(Window1, "ArrangeAll1", QStringLiteral("&Arrange All"));
    CloseAll1 = menuItem(Window1, "CloseAll1", QStringLiteral("&Close All"));
    Synchronize1 = menuItem(Window1, "Synchronize1", QStringLiteral("S&ynchronize"));
    Synchronize1->setCheckable(true);
    // Shift keeps this key apart from plain Ctrl+O, which belongs to the hidden shortcut items
    // below.
    Overview1 = menuItem(Window1, "Overview1", QStringLiteral("&Overview"),
                         QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
    addAction(Overview1);
    connect(Overview1, &QAction::triggered, this, &TForm1::Overview1Click);
    // The window list is rebuilt each time the menu is about to open, so it need not follow
    // windows as they come and go.
    connect(Window1, &QMenu::aboutToShow, this, &TForm1::rebuildWindowList);

    Info1 = bar->addMenu(QStringLiteral("&Info"));
    Info1->setObjectName(QStringLiteral("Info1"));
    About1 = menuItem(Info1, "About1", QStringLiteral("&About"));

    // Never shown; its items live on the frame so their keys stay active.
    Shortcuts1 = new QMenu(QStringLiteral("&Shortcuts"), this);
    Shortcuts1->setObjectName(QStringLiteral("Shortcuts1"));
    // Takes Ctrl with each letter: i = 0 gives "ShortcutA1" on Ctrl+A, i = 25 gives "ShortcutZ1"
    // on Ctrl+Z. A menu item given one of these keys as well would make the key ambiguous, and Qt
    // then triggers neither action.
    for (int i = 0; i < 26; ++i) {
        const QByteArray name = "Shortcut" + QByteArray(1, char('A' + i)) + "1";
        QAction* a = menuItem(Shortcuts1, name.constData(), QStringLiteral("Short cut"),
                              QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_A + i)));
        addAction(a);
        // The index is the letter's distance from A, the same count of 26 that CategoryFolders
        // has.
        ShortcutItems[size_t(i)] = a;
        connect(a, &QAction::triggered, this, &TForm1::ShortcutClick);
    }
    // The menu bar's own items also live on the frame, so their keys work
    // even while the menu bar is hidden by a style.
    for (QAction* a : {Undo1, Fittoscreen1, Rename1, Delete1, FullScreen1, FitAll2Screen1})
        addAction(a);

    connect(Open1, &QAction::triggered, this, &TForm1::Open1Click);
    // Close All stands in both the File and the Window menu, as two actions with one handler.
    connect(CloseAll2, &QAction::triggered, this, &TForm1::CloseAll1Click);
    connect(CloseAll1, &QAction::triggered, this, &TForm1::CloseAll1Click);
    connect(Exit1, &QAction::triggered, this, &TForm1::Exit1Click);
    // Shares its handler with the toolbar's fit button, so F4 and the button do the same.
    connect(Fittoscreen1, &QAction::triggered, this, &TForm1::SBtnFit2ScreenClick);
    connect(Rename1, &QAction::triggered, this, &TForm1::Rename1Click);
    connect(Delete1, &QAction::triggered, this, &TForm1::Delete1Click);
    connect(Undo1, &QAction::triggered, this, &TForm1::Undo1Click);
    connect(History1, &QAction::triggered, this, &TForm1::History1Click);
    connect(Categories1, &QAction::triggered, this, &TForm1::Categories1Click);
    connect(FullScreen1, &QAction::triggered, this, &TForm1::FullScreen1Click);
    connect(FitAll2Screen1, &QAction::triggered, this, &TForm1::FitAll2Screen1Click);
    connect(SortList1, &QAction::triggered, this, &TForm1::SortList1Click);
    connect(Random1, &QAction::triggered, this, &TForm1::Random1Click);
    connect(Loop1, &QAction::triggered, this, &TForm1::Loop1Click);
    connect(Tile1, &QAction::triggered, this, &TForm1::Tile1Click);
    // Both tile items arrive in Tile1Click, which takes no argument, so the direction has to come
    // from the sending action.
    connect(TileVerti1, &QAction::triggered, this, &TForm1::Tile1Click);
    connect(Cascade1, &QAction::triggered, this, &TForm1::Cascade1Click);
    connect(ArrangeAll1, &QAction::triggered, this, &TForm1::ArrangeAll1Click);
    connect(Synchronize1, &QAction::triggered, this, &TForm1::Synchronize1Click);
    connect(About1, &QAction::triggered, this, &TForm1::About1Click);
}
