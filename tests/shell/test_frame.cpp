/*
 * Checks the frame as it stands right after start: its windows, menus, toolbar, combo boxes, open
 * dialog filters and style icons. One set of main windows is built before the first test and
 * destroyed after the last, so the tests share Form1 and only read it. The style test is the one
 * that changes shared state: it swaps the application style and puts it back at its end. Table
 * tests take their rows from the function of the same name ending in _data, and QTEST compares a
 * value with the column it names. Expected values are literals, so changing a caption, key,
 * position or list in the program means changing it here too.
 */
#include "files/URename.h"
#include "preview/UPreview.h"
#include "shell/OpenDialog.h"
#include "shell/UImgView.h"
#include "shell/app.h"
#include "support/testsupport.h"

#include <QAction>
#include <QComboBox>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QProxyStyle>
#include <QToolButton>

// The frame's layout: every control and menu item with its caption, key and
// start state.
class TestFrame : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void startsWithThreeWindows();
    void menuItems_data();
    void menuItems();
    void menusInOrder();
    void toolbarControls_data();
    void toolbarControls();
    void comboBoxItems();
    void hiddenShortcutsStayActive();
    void openDialogFilter();
    void deferredStandardIconsDrawAsTheStyle_data();
    void deferredStandardIconsDrawAsTheStyle();
    void programStyleKeepsTheChosenStyle();
};

// Runs once for the whole class. The frame has to be shown, because a child of a hidden window is
// never visible, and the check that PnlNavigatie is hidden would then prove nothing.
void TestFrame::initTestCase() {
    createMainWindows();
    Form1->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form1));
}

void TestFrame::cleanupTestCase() {
    destroyMainWindows();
}

// All three windows exist from the start, but RenameDlg and FormPreview wait hidden until they are
// needed.
void TestFrame::startsWithThreeWindows() {
    QVERIFY(Form1 && RenameDlg && FormPreview);
    QCOMPARE(Form1->objectName(), QStringLiteral("Form1"));
    QCOMPARE(RenameDlg->objectName(), QStringLiteral("RenameDlg"));
    QCOMPARE(FormPreview->objectName(), QStringLiteral("FormPreview"));
    QCOMPARE(Form1->windowTitle(), QStringLiteral("Korvane 1.0Beta"));
    QVERIFY(!RenameDlg->isVisible());
    QVERIFY(!FormPreview->isVisible());
    QVERIFY(Form1->findChild<QMdiArea*>());
    // These modes being off goes together with the 0 in the checked column for FitAll2Screen1,
    // Random1 and FullScreen1.
    QVERIFY(!Form1->FitAllMode() && !Form1->RandomOrder() && !Form1->FullScreenOn());
    QVERIFY(Form1->PreviewBitmap().isNull());
    QVERIFY(Form1->CurrentFile().isEmpty());
}

// Items are looked up by object name, not by caption: CloseAll2 and CloseAll1 have the same
// caption in two menus. The menu column holds the title of the menu, with its ampersand.
void TestFrame::menuItems_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QKeySequence>("shortcut");
    QTest::addColumn<int>("checked"); // -1 not checkable
    // An empty key sequence is compared like any other, so these rows also prove that the item has
    // no key.
    const QKeySequence none;
    QTest::newRow("Open1") << "Open1"
                           << "&File"
                           << "&Open ..." << none << -1;
    QTest::newRow("CloseAll2") << "CloseAll2"
                               << "&File"
                               << "&Close All" << none << -1;
    QTest::newRow("Exit1") << "Exit1"
                           << "&File"
                           << "E&xit" << none << -1;
    QTest::newRow("Undo1") << "Undo1"
                           << "&Picture"
                           << "&Undo" << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z) << -1;
    QTest::newRow("Categories1") << "Categories1"
                                 << "&Picture"
                                 << "&Categories..." << none << -1;
    QTest::newRow("Fittoscreen1") << "Fittoscreen1"
                                  << "&Picture"
                                  << "&Fit 2 screen" << QKeySequence(Qt::Key_F4) << -1;
    QTest::newRow("Rename1") << "Rename1"
                             << "&Picture"
                             << "&Rename" << QKeySequence(Qt::Key_F2) << -1;
    QTest::newRow("Delete1") << "Delete1"
                             << "&Picture"
                             << "&Delete" << QKeySequence(Qt::Key_Delete) << -1;
    QTest::newRow("FullScreen1") << "FullScreen1"
                                 << "&Picture"
                                 << "Full &Screen" << QKeySequence(Qt::Key_F5) << 0;
    QTest::newRow("FitAll2Screen1") << "FitAll2Screen1"
                                    << "&Picture"
                                    << "Fit &All 2 Screen" << QKeySequence(Qt::Key_F6) << 0;
    QTest::newRow("SortList1") << "SortList1"
                               << "&Slide Show"
                               << "&Sort List" << none << 1;
    QTest::newRow("Random1") << "Random1"
                             << "&Slide Show"
                             << "&Random" << none << 0;
    QTest::newRow("Loop1") << "Loop1"
                           << "&Slide Show"
                           << "&Loop" << none << 1;
    QTest::newRow("Tile1") << "Tile1"
                           << "&Window"
                           << "Tile &Horizontal" << none << -1;
    QTest::newRow("TileVerti1") << "TileVerti1"
                                << "&Window"
                                << "Tile &Vertical" << none << -1;
    QTest::newRow("Cascade1") << "Cascade1"
                              << "&Window"
                              << "&Cascade" << none << -1;
    QTest::newRow("ArrangeAll1") << "ArrangeAll1"
                                 << "&Window"
                                 << "&Arrange All" << none << -1;
    QTest::newRow("CloseAll1") << "CloseAll1"
                               << "&Window"
                               << "&Close All" << none << -1;
    QTest::newRow("About1") << "About1"
                            << "&Info"
                            << "&About" << none << -1;
    // One row for each letter: i = 0 gives ShortcutA1 with Ctrl+A, i = 25 gives ShortcutZ1 with
    // Ctrl+Z. Undo1 has Ctrl+Shift+Z and so does not clash with the last one.
    for (int i = 0; i < 26; ++i) {
        // The final 1 is added after arg(), since "%11" would be read as place marker 11 and the
        // digit would be lost.
        const QString name = QStringLiteral("Shortcut%1").arg(QChar(u'A' + i)) + "1";
        QTest::newRow(qPrintable(name))
            << name << "&Shortcuts"
            << "Short cut" << QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_A + i)) << -1;
    }
}

void TestFrame::menuItems() {
    QFETCH(QString, name);
    QFETCH(QString, menu);
    QFETCH(int, checked);
    auto* action = Form1->findChild<QAction*>(name);
    // A failed check leaves the test function here, before the null pointer is used below.
    QVERIFY2(action, qPrintable(name));
    QTEST(action->text(), "caption");
    QTEST(action->shortcut(), "shortcut");
    // The one column answers two questions: -1 means not checkable, while 0 and 1 mean checkable
    // and give the start state.
    QCOMPARE(action->isCheckable(), checked >= 0);
    if (checked >= 0)
        QCOMPARE(action->isChecked(), checked == 1);
    // The search goes through all menus below the frame, not through the menu bar, because the
    // Shortcuts menu is not on the bar. Title and action must match in the same menu.
    bool inMenu = false;
    for (QMenu* m : Form1->findChildren<QMenu*>())
        if (m->title() == menu && m->actions().contains(action))
            inMenu = true;
    QVERIFY(inMenu);
    // With Qt's default context a key works only while the window of its action is active. The
    // application context makes it work from the program's other windows too.
    if (!action->shortcut().isEmpty())
        QCOMPARE(action->shortcutContext(), Qt::ApplicationShortcut);
}

void TestFrame::menusInOrder() {
    QStringList titles;
    for (QAction* a : Form1->menuBar()->actions())
        titles << a->text();
    // The Shortcuts menu must not turn up here, although it exists.
    QCOMPARE(titles, (QStringList{"&File", "&Picture", "&Slide Show", "&Window", "&Info"}));
    QStringList file;
    for (QAction* a : Form1->File1->actions())
        file << (a->isSeparator() ? QStringLiteral("-") : a->objectName());
    QCOMPARE(file, (QStringList{"Open1", "CloseAll2", "-", "Exit1"}));
    QStringList picture;
    // Separators are written as "-" so that their places are checked too. An entry that opens a
    // submenu goes by the name of that menu, as with History1 and Rating1.
    for (QAction* a : Form1->Picture1->actions())
        picture << (a->isSeparator() ? QStringLiteral("-")
                    : a->menu()      ? a->menu()->objectName()
                                     : a->objectName());
    QCOMPARE(picture, (QStringList{"Undo1", "History1", "Fittoscreen1", "Rename1", "Delete1",
                                   "FullScreen1", "-", "FitAll2Screen1", "Categories1", "-",
                                   "Rating1"}));
}

// Positions are relative to the parent widget, which is why x starts again at 5 with SBRew. The 25
// pixel buttons stand 2 pixels apart: 3 + 25 + 2 = 30 for the second one, and after CBSize 165 +
// 65 + 2 = 232.
void TestFrame::toolbarControls_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("text");
    QTest::newRow("SbtnOpen") << "SbtnOpen" << QRect(3, 3, 25, 25) << true << "";
    QTest::newRow("SBOpenSlide") << "SBOpenSlide" << QRect(30, 3, 25, 25) << true << "";
    QTest::newRow("SBtnFit2Screen") << "SBtnFit2Screen" << QRect(57, 3, 25, 25) << false << "";
    QTest::newRow("SBtnScreen2Bitmap")
        << "SBtnScreen2Bitmap" << QRect(84, 3, 25, 25) << false << "";
    QTest::newRow("SBtnZoomIn") << "SBtnZoomIn" << QRect(111, 3, 25, 25) << false << "";
    QTest::newRow("SBtnZoomOut") << "SBtnZoomOut" << QRect(138, 3, 25, 25) << false << "";
    QTest::newRow("CBSize") << "CBSize" << QRect(165, 5, 65, 21) << false << "100%";
    QTest::newRow("SpeedButton1") << "SpeedButton1" << QRect(232, 3, 25, 25) << true << "";
    QTest::newRow("SBCopy") << "SBCopy" << QRect(259, 3, 25, 25) << true << "";
    QTest::newRow("PnlNavigatie") << "PnlNavigatie" << QRect(307, 2, 220, 27) << true << "";
    QTest::newRow("SBRew") << "SBRew" << QRect(5, 1, 25, 25) << true << "||<";
    QTest::newRow("SBBack") << "SBBack" << QRect(32, 1, 25, 25) << true << "<";
    QTest::newRow("SBPlay") << "SBPlay" << QRect(59, 1, 25, 25) << true << "|>";
    QTest::newRow("SBNext") << "SBNext" << QRect(86, 1, 25, 25) << true << ">";
    QTest::newRow("SBFrwrd") << "SBFrwrd" << QRect(113, 1, 25, 25) << true << ">||";
    QTest::newRow("CBtime") << "CBtime" << QRect(140, 4, 69, 21) << true << "";
}

void TestFrame::toolbarControls() {
    QFETCH(QString, name);
    QFETCH(QString, text);
    auto* w = Form1->findChild<QWidget*>(name);
    QVERIFY2(w, qPrintable(name));
    QTEST(w->geometry(), "geometry");
    // isEnabled() is false as soon as a parent is disabled. A hidden parent makes no difference,
    // so controls on a hidden panel can still be expected as enabled.
    QTEST(w->isEnabled(), "enabled");
    // A button shows either text or an icon, and an empty text column asks for the icon. For a
    // combo box an empty column means that its current text is not checked, as with CBtime.
    if (auto* b = qobject_cast<QToolButton*>(w)) {
        if (!text.isEmpty())
            QCOMPARE(b->text(), text);
        else
            QVERIFY(!b->icon().isNull());
    }
    if (auto* c = qobject_cast<QComboBox*>(w)) {
        QVERIFY(c->isEditable());
        if (!text.isEmpty())
            QCOMPARE(c->currentText(), text);
    }
    // These two belong to the toolbar as a whole and are repeated with each row.
    QCOMPARE(Form1->Panel1->height(), 31);
    QVERIFY(!Form1->PnlNavigatie->isVisible());
}

// Both lists are compared whole, so order counts as well as content. The start value "100%" of
// CBSize is its fifth entry, not its first.
void TestFrame::comboBoxItems() {
    QStringList sizes;
    for (int i = 0; i < Form1->CBSize->count(); ++i)
        sizes << Form1->CBSize->itemText(i);
    QCOMPARE(sizes, (QStringList{"Passend", "25%", "33%", "50%", "100%", "200%", "300%", "400%",
                                 "600%", "1600%"}));
    QStringList delays;
    for (int i = 0; i < Form1->CBtime->count(); ++i)
        delays << Form1->CBtime->itemText(i);
    QCOMPARE(delays, (QStringList{"1", "2", "3", "4", "5", "10", "20", "30"}));
}

// Qt lets a shortcut fire only if its action sits on a widget that is in use. As this menu is not
// on the menu bar, its actions must also be added to the frame itself, or their keys would be
// dead.
void TestFrame::hiddenShortcutsStayActive() {
    QVERIFY(!Form1->menuBar()->actions().contains(Form1->Shortcuts1->menuAction()));
    for (QAction* a : Form1->ShortcutItems) {
        QVERIFY(a->isEnabled());
        QVERIFY(Form1->actions().contains(a));
    }
}

void TestFrame::openDialogFilter() {
    // The two first filters as they always were, then the photos.
    const QString photos = QStringLiteral(
        "*.heic *.heif *.hif *.avif *.jxl *.cr2 *.cr3 *.crw *.nef *.nrw *.arw *.srf *.sr2 *.raf "
        "*.orf *.rw2 *.pef *.dng *.srw *.rwl *.3fr *.iiq *.erf *.mrw *.kdc *.dcr *.mos *.mef");
    // The filter is one string of captions and patterns with "|" between them. The photo patterns
    // are written once with spaces, and a copy gets semicolons instead: "*.heic *.heif" becomes
    // "*.heic;*.heif".
    QCOMPARE(Form1->OpenDialog1->filter(),
             QStringLiteral("All usable files (*.bmp, *.jpg, *.gif, *.dib, *.rle, *.tga, *.pcx,  "
                            "logo*.sys)|*.bmp;*.jpg;*.jpeg;*.jif;*.gif;*.dib;*.rle;*.tga;*.pcx;"
                            "logo*.sys;|All files (*.*)|*.*") +
                 "|Photos (" + photos + ")|" + QString(photos).replace(u' ', u';'));
    // The same three filters in Qt's form, with the patterns in the last parentheses. The empty
    // pattern after the final semicolon is gone, and "*.*" has become "*", which also matches
    // names without a dot.
    QCOMPARE(Form1->OpenDialog1->nameFilters(),
             (QStringList{"All usable files (*.bmp, *.jpg, *.gif, *.dib, *.rle, *.tga, *.pcx,  "
                          "logo*.sys) (*.bmp *.jpg *.jpeg *.jif *.gif *.dib *.rle *.tga *.pcx "
                          "logo*.sys)",
                          "All files (*.*) (*)", "Photos (" + photos + ") (" + photos + ")"}));
}

void TestFrame::deferredStandardIconsDrawAsTheStyle_data() {
    QTest::addColumn<int>("icon");
    QTest::newRow("menu bar extension") << int(QStyle::SP_ToolBarHorizontalExtensionButton);
    QTest::newRow("open folder") << int(QStyle::SP_DirOpenIcon);
    QTest::newRow("closed folder") << int(QStyle::SP_DirClosedIcon);
    QTest::newRow("window close") << int(QStyle::SP_TitleBarCloseButton);
}

// The icons read on first paint look exactly as the style's own.
void TestFrame::deferredStandardIconsDrawAsTheStyle() {
    QFETCH(int, icon);
    const auto which = QStyle::StandardPixmap(icon);
    // The program's style wraps another one, and the icons of that base style are the reference.
    auto* style = qobject_cast<QProxyStyle*>(QApplication::style());
    QVERIFY(style);
    const QIcon direct = style->baseStyle()->standardIcon(which, nullptr, Form1->menuBar());
    const QIcon deferred = style->standardIcon(which, nullptr, Form1->menuBar());
    // Two null icons would give equal sizes and images, and the comparisons below would pass on
    // nothing.
    QVERIFY(!direct.isNull());
    QVERIFY(!deferred.isNull());
    // The sizes are asked for before this test draws the deferred icon, so they must be right
    // without a paint.
    QCOMPARE(deferred.availableSizes(), direct.availableSizes());
    for (int size : {16, 32})
        QCOMPARE(deferred.pixmap(size).toImage(), direct.pixmap(size).toImage());
    // The disabled look is compared on its own, since an icon can draw it differently from the
    // normal one.
    QCOMPARE(deferred.pixmap(16, QIcon::Disabled).toImage(),
             direct.pixmap(16, QIcon::Disabled).toImage());
}

// A style chosen with -style or QT_STYLE_OVERRIDE still draws everything.
void TestFrame::programStyleKeepsTheChosenStyle() {
    // Only the name is kept, because setStyle() replaces the style object and a pointer to the old
    // one could not be used later.
    const QString before = static_cast<QProxyStyle*>(QApplication::style())->baseStyle()->name();
    QApplication::setStyle(QStringLiteral("Windows"));
    // setStyle() has put a plain style in place of the wrapper, so the wrapper must go on again,
    // this time around "Windows".
    installProgramStyle();
    auto* style = qobject_cast<QProxyStyle*>(QApplication::style());
    QVERIFY(style);
    QCOMPARE(style->baseStyle()->name().toLower(), QStringLiteral("windows"));
    // The same two steps in the same order bring back the first style for whatever runs next.
    QApplication::setStyle(before);
    installProgramStyle();
    QCOMPARE(static_cast<QProxyStyle*>(QApplication::style())->baseStyle()->name(), before);
}

KORVANE_TEST_MAIN(TestFrame)
#include "test_frame.moc"
