#include "shell/OpenDialog.h"
#include "shell/UImgView.h"
#include "shell/app.h"
#include "slides/PictureView.h"
#include "slides/UMDISlide.h"
#include "support/testsupport.h"

#include <QAction>
#include <QComboBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScrollArea>
#include <QToolButton>
#include <sys/stat.h>

// Picture windows: opening files, the current picture, the navigation
// controls and decoding ahead.
class TestPictureWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void openGivesOneWindowPerFile();
    void slideShowOpenReversesUnlessSorting_data();
    void slideShowOpenReversesUnlessSorting();
    void listFileFillsOneWindow();
    void emptyListFileShowsEmptyWindow();
    void unreadableListFileStopsTheCommand_data();
    void unreadableListFileStopsTheCommand();
    void undecodablePictureShowsEmpty();
    void navigationButtonsFollowIndex_data();
    void navigationButtonsFollowIndex();
    void newWindowResetsDelayBox();
    void restoredWindowFitsPicture();
    void activationAppliesNavigationRule();
    void activationShowsThatWindowsState();
    void closingHidesNavigationPanel();
    void cancelledOpenStillEnablesTools();
    void nextPictureIsDecodedAhead();
    void changedFileIsReadAgain();
    void closingWhileDecodingAheadIsSafe();

private:
    QString picture(const QString& name, int w, int h, QColor c = Qt::red);
    QString listFile(const QString& name, const QByteArray& content);
    QTemporaryDir* m_dir = nullptr;
};

void TestPictureWindow::init() {
    m_dir = new QTemporaryDir;
    createMainWindows();
    Form1->show();
}

void TestPictureWindow::cleanup() {
    destroyMainWindows();
    delete m_dir;
}

QString TestPictureWindow::picture(const QString& name, int w, int h, QColor c) {
    const QString path = m_dir->filePath(name);
    if (!writePicture(path, w, h, c))
        qWarning("could not write %s", qPrintable(path));
    return path;
}

QString TestPictureWindow::listFile(const QString& name, const QByteArray& content) {
    const QString path = m_dir->filePath(name);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(content);
    return path;
}

void TestPictureWindow::openGivesOneWindowPerFile() {
    const QStringList files{picture("c.png", 30, 20), picture("a.png", 40, 10),
                            picture("b.bmp", 8, 9)};
    Form1->OpenDialog1->prepareAnswer(files);
    Form1->Open1Click();
    const QList<TFrmSlide*> windows = Form1->slideWindows();
    QCOMPARE(windows.size(), 3);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(windows[i]->SlideList, QStringList{files[i]});
        QCOMPARE(windows[i]->SlideIndex, 0);
    }
    QVERIFY(windows[2]->subWindow()->isMaximized());
    QCOMPARE(windows[0]->windowTitle(), files[0] + "  [30 x 20]");
    QCOMPARE(windows[2]->windowTitle(), files[2] + "  [8 x 9]");
    QCOMPARE(windows[1]->Image1->size(), QSize(40, 10));
    QCOMPARE(Form1->activeSlide(), windows[2]);
    QVERIFY(!Form1->PnlNavigatie->isVisible());
    QVERIFY(Form1->SBtnZoomIn->isEnabled());
    QVERIFY(Form1->CBSize->isEnabled());
    QVERIFY(Form1->OpenDialog1->initialDir().isEmpty());
    QCOMPARE(Form1->OpenDialog1->fileName(), files[0]);
}

void TestPictureWindow::slideShowOpenReversesUnlessSorting_data() {
    QTest::addColumn<bool>("sort");
    QTest::newRow("unsorted") << false;
    QTest::newRow("sorted") << true;
}

void TestPictureWindow::slideShowOpenReversesUnlessSorting() {
    QFETCH(bool, sort);
    const QStringList files{picture("b.png", 5, 5), picture("C.png", 6, 6), picture("a.png", 7, 7)};
    Form1->SortList1->setChecked(sort);
    Form1->OpenDialog1->prepareAnswer(files);
    Form1->SBOpenSlideClick();
    QCOMPARE(Form1->slideWindows().size(), 1);
    TFrmSlide* w = Form1->activeSlide();
    const QStringList expected = sort ? QStringList{files[2], files[0], files[1]}
                                      : QStringList{files[2], files[1], files[0]};
    QCOMPARE(w->SlideList, expected);
    QCOMPARE(w->windowTitle(), expected[0] + "  [7 x 7]");
    QVERIFY(Form1->PnlNavigatie->isVisible());
}

void TestPictureWindow::listFileFillsOneWindow() {
    const QString a = picture("a.jpg", 10, 10);
    QDir(m_dir->path()).mkdir("sub");
    const QString b = picture("sub/b.jpg", 12, 10);
    const QString list = listFile("show.plt", (a + "\r\n" + b + "\r\n").toLocal8Bit());
    Form1->OpenDialog1->prepareAnswer({list});
    Form1->Open1Click();
    TFrmSlide* w = Form1->activeSlide();
    QCOMPARE(w->SlideList, (QStringList{a, b}));
    QVERIFY(Form1->PnlNavigatie->isVisible());
    QCOMPARE(w->windowTitle(), a + "  [10 x 10]");
    // The command ends by clearing the initial folder it set from the list.
    QVERIFY(Form1->OpenDialog1->initialDir().isEmpty());
}

void TestPictureWindow::emptyListFileShowsEmptyWindow() {
    const QString list = listFile("empty.TXT", "");
    Form1->OpenDialog1->prepareAnswer({list});
    Form1->Open1Click();
    TFrmSlide* w = Form1->activeSlide();
    QVERIFY(w);
    QVERIFY(w->SlideList.isEmpty());
    QCOMPARE(w->windowTitle(), QStringLiteral("[]"));
    QVERIFY(w->picture().isNull());
    QVERIFY(!Form1->SBNext->isEnabled());
    QVERIFY(!Form1->SBFrwrd->isEnabled());
    QVERIFY(!Form1->SBBack->isEnabled());
    // Stepping an empty window changes nothing and does not crash.
    w->SBNextClick();
    w->SBFrwrdClick();
    w->SBBackClick();
    w->SBRewClick();
    QCOMPARE(w->windowTitle(), QStringLiteral("[]"));
}

void TestPictureWindow::unreadableListFileStopsTheCommand_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("missing") << "missing";
    // Neither may block or take all memory: the command fails at once.
    QTest::newRow("FIFO") << "fifo";
    QTest::newRow("link to /dev/zero") << "zero";
}

void TestPictureWindow::unreadableListFileStopsTheCommand() {
    QFETCH(QString, kind);
    const QString b = picture("sub_b.jpg", 3, 3);
    const QString good = listFile("good.plt", (b + "\n").toLocal8Bit());
    const QString missing = m_dir->filePath(kind + ".txt");
    if (kind == "fifo")
        QCOMPARE(::mkfifo(QFile::encodeName(missing).constData(), 0600), 0);
    else if (kind == "zero")
        QVERIFY(QFile::link("/dev/zero", missing));
    const QString after = picture("after.png", 4, 4);
    MessageBoxWatcher boxes;
    Form1->OpenDialog1->prepareAnswer({good, missing, after});
    Form1->Open1Click();
    QTRY_COMPARE(boxes.seen().size(), 1);
    QCOMPARE(boxes.seen()[0].title, QStringLiteral("Error"));
    QVERIFY(boxes.seen()[0].text.contains(missing));
    const QList<TFrmSlide*> windows = Form1->slideWindows();
    QCOMPARE(windows.size(), 2);
    QCOMPARE(windows[1]->windowTitle(), QStringLiteral("[]"));
    QVERIFY(windows[1]->SlideList.isEmpty());
    // The closing steps did not run: the folder set from the good list stays.
    QCOMPARE(Form1->OpenDialog1->initialDir(), m_dir->path());
}

void TestPictureWindow::undecodablePictureShowsEmpty() {
    const QString bad = listFile("bad.jpg", "not a picture at all");
    Form1->OpenDialog1->prepareAnswer({bad});
    Form1->Open1Click();
    TFrmSlide* w = Form1->activeSlide();
    QCOMPARE(w->windowTitle(), bad + "  [0 x 0]");
    QVERIFY(w->picture().isNull());
    QCOMPARE(w->Image1->size(), QSize(0, 0));
    w->subWindow()->showNormal();
    w->ShowCurrentPicture();
    QCOMPARE(w->size(), QSize(4, 4));
}

void TestPictureWindow::navigationButtonsFollowIndex_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("backEnabled");
    QTest::addColumn<bool>("nextEnabled");
    QTest::newRow("one entry") << 1 << 0 << false << false;
    QTest::newRow("first of three") << 3 << 0 << false << true;
    QTest::newRow("middle of three") << 3 << 1 << true << true;
    QTest::newRow("last of three") << 3 << 2 << true << false;
}

void TestPictureWindow::navigationButtonsFollowIndex() {
    QFETCH(int, count);
    QFETCH(int, index);
    QStringList files;
    for (int i = 0; i < count; ++i)
        files << picture(QStringLiteral("p%1.png").arg(i), 5 + i, 5);
    Form1->OpenDialog1->prepareAnswer(files);
    Form1->SBOpenSlideClick();
    TFrmSlide* w = Form1->activeSlide();
    w->SlideIndex = index;
    w->ShowCurrentPicture();
    QTEST(Form1->SBBack->isEnabled(), "backEnabled");
    QTEST(Form1->SBRew->isEnabled(), "backEnabled");
    QTEST(Form1->SBNext->isEnabled(), "nextEnabled");
    QTEST(Form1->SBFrwrd->isEnabled(), "nextEnabled");
    QCOMPARE(Form1->PnlNavigatie->isVisible(), count > 1);
}

void TestPictureWindow::newWindowResetsDelayBox() {
    Form1->OpenDialog1->prepareAnswer({picture("a.png", 5, 5), picture("b.png", 5, 5)});
    Form1->SBOpenSlideClick();
    TFrmSlide* first = Form1->activeSlide();
    QCOMPARE(first->timerInterval(), 4000);
    Form1->CBtime->setCurrentIndex(6);
    Form1->CBtimeChange();
    QCOMPARE(first->timerInterval(), 20000);
    Form1->OpenDialog1->prepareAnswer({picture("c.png", 5, 5)});
    Form1->Open1Click();
    QCOMPARE(Form1->CBtime->currentText(), QStringLiteral("4"));
    QCOMPARE(Form1->activeSlide()->timerInterval(), 4000);
    QCOMPARE(first->timerInterval(), 20000);
}

void TestPictureWindow::restoredWindowFitsPicture() {
    const QStringList files{picture("a.png", 120, 80), picture("b.png", 60, 90)};
    Form1->OpenDialog1->prepareAnswer(files);
    Form1->SBOpenSlideClick();
    TFrmSlide* w = Form1->activeSlide();
    const QSize maximized = w->size();
    w->ShowCurrentPicture();
    QCOMPARE(w->size(), maximized);
    w->subWindow()->showNormal();
    QCOMPARE(w->size(), QSize(435, 300));
    w->SlideIndex = 1;
    w->ShowCurrentPicture();
    QCOMPARE(w->size(), QSize(64, 94));
    QCOMPARE(w->ScrollBox1->viewport()->size(), QSize(60, 90));
}

void TestPictureWindow::activationAppliesNavigationRule() {
    Form1->OpenDialog1->prepareAnswer({picture("a.png", 5, 5), picture("b.png", 5, 5)});
    Form1->SBOpenSlideClick();
    TFrmSlide* slideShow = Form1->activeSlide();
    Form1->OpenDialog1->prepareAnswer({picture("c.png", 5, 5)});
    Form1->Open1Click();
    QVERIFY(!Form1->PnlNavigatie->isVisible());
    Form1->MdiArea->setActiveSubWindow(slideShow->subWindow());
    QVERIFY(Form1->PnlNavigatie->isVisible());
}

// The shared buttons and the Play caption serve whichever window is active.
void TestPictureWindow::activationShowsThatWindowsState() {
    Form1->OpenDialog1->prepareAnswer(
        {picture("a.png", 5, 5), picture("b.png", 5, 5), picture("c.png", 5, 5)});
    Form1->SBOpenSlideClick();
    TFrmSlide* playing = Form1->activeSlide();
    playing->setTimerInterval(0); // running, but no tick may step it here
    Form1->SBPlayClick();
    QVERIFY(playing->timerRunning());
    Form1->OpenDialog1->prepareAnswer({picture("d.png", 5, 5), picture("e.png", 5, 5)});
    Form1->SBOpenSlideClick();
    TFrmSlide* atEnd = Form1->activeSlide();
    QCOMPARE(Form1->SBPlay->text(), QStringLiteral("|>"));
    atEnd->SBFrwrdClick();
    QVERIFY(!Form1->SBNext->isEnabled());
    Form1->MdiArea->setActiveSubWindow(playing->subWindow());
    QVERIFY(Form1->SBNext->isEnabled());
    QVERIFY(Form1->SBFrwrd->isEnabled());
    QVERIFY(!Form1->SBBack->isEnabled());
    QVERIFY(!Form1->SBRew->isEnabled());
    QCOMPARE(Form1->SBPlay->text(), QStringLiteral("| |"));
    Form1->MdiArea->setActiveSubWindow(atEnd->subWindow());
    QVERIFY(!Form1->SBNext->isEnabled());
    QVERIFY(!Form1->SBFrwrd->isEnabled());
    QVERIFY(Form1->SBBack->isEnabled());
    QVERIFY(Form1->SBRew->isEnabled());
    QCOMPARE(Form1->SBPlay->text(), QStringLiteral("|>"));
}

void TestPictureWindow::closingHidesNavigationPanel() {
    Form1->OpenDialog1->prepareAnswer({picture("a.png", 5, 5), picture("b.png", 5, 5)});
    Form1->SBOpenSlideClick();
    QVERIFY(Form1->PnlNavigatie->isVisible());
    QPointer<TFrmSlide> w = Form1->activeSlide();
    w->subWindow()->close();
    QTRY_VERIFY(w.isNull());
    QVERIFY(!Form1->PnlNavigatie->isVisible());
    QVERIFY(Form1->slideWindows().isEmpty());
    QVERIFY(Form1->SBtnZoomIn->isEnabled());
}

void TestPictureWindow::cancelledOpenStillEnablesTools() {
    Form1->OpenDialog1->setInitialDir("/somewhere");
    Form1->OpenDialog1->prepareAnswer({});
    Form1->Open1Click();
    QVERIFY(Form1->slideWindows().isEmpty());
    QVERIFY(!Form1->SBtnZoomIn->isEnabled());
    QVERIFY(Form1->OpenDialog1->initialDir().isEmpty());
}

void TestPictureWindow::nextPictureIsDecodedAhead() {
    const QStringList files{picture("a.png", 50, 40, Qt::red), picture("b.png", 30, 20, Qt::blue)};
    Form1->SortList1->setChecked(true);
    Form1->OpenDialog1->prepareAnswer(files);
    Form1->SBOpenSlideClick();
    TFrmSlide* w = Form1->activeSlide();
    QCOMPARE(w->cache().lastServed(), PictureCache::Served::Decoded);
    w->SBNextClick();
    QVERIFY(w->cache().lastServed() != PictureCache::Served::Decoded);
    QCOMPARE(w->picture().pixelColor(0, 0), QColor(Qt::blue));
    QCOMPARE(w->windowTitle(), files[1] + "  [30 x 20]");
    QVERIFY(w->cache().entryCount() <= 3);
}

void TestPictureWindow::changedFileIsReadAgain() {
    const QStringList files{picture("a.png", 50, 40, Qt::red), picture("b.png", 30, 20, Qt::blue)};
    Form1->OpenDialog1->prepareAnswer(files);
    Form1->SBOpenSlideClick();
    TFrmSlide* w = Form1->activeSlide();
    w->cache().take(files[1]); // surely decoded ahead by now
    // Rewrite the next picture with another size and colour.
    QVERIFY(writePicture(files[1], 31, 21, Qt::green));
    QFile f(files[1]);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(
        f.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime));
    f.close();
    w->SBNextClick();
    QCOMPARE(w->cache().lastServed(), PictureCache::Served::Decoded);
    QCOMPARE(w->picture().size(), QSize(31, 21));
    QCOMPARE(w->picture().pixelColor(0, 0), QColor(Qt::green));
}

void TestPictureWindow::closingWhileDecodingAheadIsSafe() {
    QImage big(4000, 3000, QImage::Format_RGB32);
    big.fill(Qt::darkCyan);
    QVERIFY(big.save(m_dir->filePath("big1.png")));
    QVERIFY(big.save(m_dir->filePath("big2.png")));
    Form1->OpenDialog1->prepareAnswer({m_dir->filePath("big1.png"), m_dir->filePath("big2.png")});
    Form1->SBOpenSlideClick();
    QPointer<TFrmSlide> w = Form1->activeSlide();
    w->subWindow()->close();
    QTRY_VERIFY(w.isNull());
}

KORVANE_TEST_MAIN(TestPictureWindow)
#include "test_picturewindow.moc"
