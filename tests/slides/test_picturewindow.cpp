/*
 * Drives the main window, Form1, through its own commands, with the file dialog's answers prepared
 * beforehand, and checks the picture windows that result. Every test row starts from fresh windows
 * and an empty folder, and the picture cache, shared by all windows, is emptied afterwards. Pixels
 * are decoded on worker threads and arrive later than captions, sizes and buttons, so tests check
 * those at once and wait for the pixels, or hold the workers back to look at the time between.
 * Colours and patterns in the generated pictures tell which file, and which reduced form of it, is
 * on display.
 */
#include "common/workers.h"
#include "shell/OpenDialog.h"
#include "shell/UImgView.h"
#include "shell/app.h"
#include "slides/PictureView.h"
#include "slides/UMDISlide.h"
#include "support/dngwriter.h"
#include "support/testsupport.h"

#include <QAction>
#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QImageWriter>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSignalSpy>
#include <QToolButton>
#include <sys/stat.h>

// Picture windows: opening files, the current picture, the navigation
// controls and decoding ahead.
class TestPictureWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this before and cleanup() after each test function, and for each row of those
    // with a data table.
    void init();
    void cleanup();
    void openGivesOneWindowPerFile();
    void slideShowOpenReversesUnlessSorting_data();
    void slideShowOpenReversesUnlessSorting();
    void listFileFillsOneWindow();
    void emptyListFileShowsEmptyWindow();
    void unreadableListFileStopsTheCommand_data();
    void unreadableListFileStopsTheCommand();
    void undecodablePictureShowsEmpty_data();
    void undecodablePictureShowsEmpty();
    void damagedPictureShowsTheRowsThatCame_data();
    void damagedPictureShowsTheRowsThatCame();
    void pictureTroubleSaysWhy_data();
    void pictureTroubleSaysWhy();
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
    void showSetsEverythingBeforePixels();
    void stepDuringDecodeNeverShowsTheOldPicture();
    void closingDuringDecodeIsSafe_data();
    void closingDuringDecodeIsSafe();
    void inactiveWindowsGiveUpPicturesPastTheBudget();
    void rawIsDecodedForTheDisplayedSize_data();
    void rawIsDecodedForTheDisplayedSize();
    void jpegIsDecodedForTheDisplayedSize();
    void rawIsDecodedAheadForTheDisplayedSize();

private:
    QString picture(const QString& name, int w, int h, QColor c = Qt::red);
    QString listFile(const QString& name, const QByteArray& content);
    // Made in init() and deleted in cleanup(), so file names can repeat from one test to the next.
    QTemporaryDir* m_dir = nullptr;
};

namespace {

// A photo-like JPEG (noise keeps it from compressing to nothing).
QByteArray noisyJpeg(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    // The colours are computed from the position alone, so every run encodes the same picture.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb((x * 7 + y * 13) & 255, (x * y) & 255, (x ^ y) & 255));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 95);
    return bytes;
}

// A quality of -1 leaves the choice to the format's writer. The result is empty when the picture
// could not be written, for instance because the format has no plugin; a caller has to check for
// that.
QByteArray encoded(const QImage& image, const char* format, int quality = -1,
                   bool progressive = false) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    writer.setProgressiveScanWrite(progressive);
    return writer.write(image) ? bytes : QByteArray();
}

// Smooth colour and some noise, which a progressive file's first scan
// alone comes near.
QImage gradient(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    // Red grows from left to right and green from top to bottom, so a row or column in the wrong
    // place shows. The last column of 240 gives 239 * 255 / 240 = 253, so no channel overflows.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb(x * 255 / w, y * 255 / h, ((x + y) * 255 / (w + h)) ^ (x & 3)));
    return image;
}

// Four quadrant colours, so a picture turned or cropped shows it.
QImage quadrants(int w, int h, QRgb a, QRgb b, QRgb c, QRgb d) {
    QImage image(w, h, QImage::Format_RGB32);
    // The colours go top left, top right, bottom left, bottom right, the order in which
    // hasQuadrants() reads them back. With an odd size the right and lower parts get the extra
    // pixel.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, x < w / 2 ? (y < h / 2 ? a : c) : (y < h / 2 ? b : d));
    return image;
}

// The tolerance applies to each channel by itself and is inclusive; alpha is ignored.
bool near(QRgb p, QRgb q, int tolerance) {
    return std::abs(qRed(p) - qRed(q)) <= tolerance &&
           std::abs(qGreen(p) - qGreen(q)) <= tolerance &&
           std::abs(qBlue(p) - qBlue(q)) <= tolerance;
}

// Whether each quadrant's middle has its colour.
bool hasQuadrants(const QImage& image, const QList<QRgb>& colours, int tolerance) {
    const int w = image.width(), h = image.height();
    // Samples at a quarter and three quarters of each side, far from the borders where scaling and
    // JPEG blocks mix colours. In 640 x 480 these are x 160 and 480, y 120 and 360, so one check
    // serves a picture at different scales.
    const QList<QRgb> got{image.pixel(w / 4, h / 4), image.pixel(3 * w / 4, h / 4),
                          image.pixel(w / 4, 3 * h / 4), image.pixel(3 * w / 4, 3 * h / 4)};
    for (int i = 0; i < 4; ++i)
        if (!near(got[i], colours[i], tolerance)) {
            qWarning("quadrant %d: %08x, not %08x", i, got[i], colours[i]);
            return false;
        }
    return true;
}

// Opens path in fit-all mode into a small frame, its window maximized, and
// waits until the picture has settled at what the display asks for; null
// when it did not.
TFrmSlide* openFitted(const QString& path) {
    // The frame gets its size and mode before the file is opened, so that the first decode can
    // already go by the size on display. The callers' expected sizes depend on this small frame.
    Form1->resize(520, 440);
    Form1->FitAll2Screen1->trigger();
    Form1->OpenDialog1->prepareAnswer({path});
    Form1->Open1Click();
    TFrmSlide* w = Form1->activeSlide();
    // Waits up to 5 seconds for the first pixels, then makes sure no second decode for another
    // size is under way. Only then can a caller take the size of the picture held as final.
    if (!w || !w->isMaximizedWindow() ||
        !QTest::qWaitFor([w] { return !w->picture().isNull(); }, 5000))
        return nullptr;
    QTest::qWait(50); // a zoom the display settled on would ask again now
    return w->Image1->decoding() ? nullptr : w;
}

} // namespace

void TestPictureWindow::init() {
    m_dir = new QTemporaryDir;
    createMainWindows();
    // The visibility checks need this: a child of a hidden window never counts as visible.
    Form1->show();
}

void TestPictureWindow::cleanup() {
    // The windows go first, while the cache and the files they use still exist. The budget is put
    // back here and not in the test that lowers it, because cleanup() also runs after a failed
    // check.
    destroyMainWindows();
    PictureCache::shared().clear();
    PictureCache::shared().setBudget(PictureCache::defaultBudget());
    delete m_dir;
}

// A failed write is only warned about and the path returned all the same; the test then fails at
// its own checks.
QString TestPictureWindow::picture(const QString& name, int w, int h, QColor c) {
    const QString path = m_dir->filePath(name);
    if (!writePicture(path, w, h, c))
        qWarning("could not write %s", qPrintable(path));
    return path;
}

// Writes the bytes as they are under the name given. Tests use it for encoded and damaged pictures
// as well as for lists.
QString TestPictureWindow::listFile(const QString& name, const QByteArray& content) {
    const QString path = m_dir->filePath(name);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(content);
    return path;
}

void TestPictureWindow::openGivesOneWindowPerFile() {
    // Three different sizes, so that a caption shows which file its window really holds, and names
    // out of order, to show that this command keeps the order given.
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
    // The window opened last is both the maximized and the active one. With a single entry in its
    // list, the navigation panel stays hidden.
    QVERIFY(windows[2]->subWindow()->isMaximized());
    QCOMPARE(windows[0]->windowTitle(), files[0] + "  [30 x 20]");
    QCOMPARE(windows[2]->windowTitle(), files[2] + "  [8 x 9]");
    QCOMPARE(windows[1]->Image1->size(), QSize(40, 10));
    QCOMPARE(Form1->activeSlide(), windows[2]);
    QVERIFY(!Form1->PnlNavigatie->isVisible());
    QVERIFY(Form1->SBtnZoomIn->isEnabled());
    QVERIFY(Form1->CBSize->isEnabled());
    // After the command the dialog has no initial folder left and names the first file chosen, not
    // the last one opened.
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
    // Unsorted, b, C, a is turned round to a, C, b; sorted without regard to case it becomes a, b,
    // C. Both start with a.png, so the caption check below is the same for either row.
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
    // Lines end in carriage return and line feed, and neither may end up in a path. The second
    // entry lies in a subfolder, so the list has to be read with full paths.
    const QString list = listFile("show.plt", (a + "\r\n" + b + "\r\n").toLocal8Bit());
    Form1->OpenDialog1->prepareAnswer({list});
    Form1->Open1Click();
    TFrmSlide* w = Form1->activeSlide();
    // The pictures come in the order of the list and share one window, although the command is the
    // one that gives each picture file its own.
    QCOMPARE(w->SlideList, (QStringList{a, b}));
    QVERIFY(Form1->PnlNavigatie->isVisible());
    QCOMPARE(w->windowTitle(), a + "  [10 x 10]");
    // The command ends by clearing the initial folder it set from the list.
    QVERIFY(Form1->OpenDialog1->initialDir().isEmpty());
}

void TestPictureWindow::emptyListFileShowsEmptyWindow() {
    // The suffix in capitals must still mark the file as a list; taken for a picture, its path
    // would be in SlideList and in the caption.
    const QString list = listFile("empty.TXT", "");
    Form1->OpenDialog1->prepareAnswer({list});
    Form1->Open1Click();
    TFrmSlide* w = Form1->activeSlide();
    QVERIFY(w);
    QVERIFY(w->SlideList.isEmpty());
    QCOMPARE(w->windowTitle(), QStringLiteral("[]"));
    QVERIFY(w->picture().isNull());
    // With no entries there is nothing to step to, so the buttons are off. The slots are still
    // called directly below, because a disabled button does not protect them from other callers.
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

// The unreadable list stands between a good list and a picture, so the test sees both what was
// done before the failure and what is left out after it.
void TestPictureWindow::unreadableListFileStopsTheCommand() {
    QFETCH(QString, kind);
    const QString b = picture("sub_b.jpg", 3, 3);
    const QString good = listFile("good.plt", (b + "\n").toLocal8Bit());
    const QString missing = m_dir->filePath(kind + ".txt");
    // Nobody opens the FIFO for writing, so a plain blocking open would wait for ever; /dev/zero
    // never reaches an end of file. For the missing row nothing is created.
    if (kind == "fifo")
        QCOMPARE(::mkfifo(QFile::encodeName(missing).constData(), 0600), 0);
    else if (kind == "zero")
        QVERIFY(QFile::link("/dev/zero", missing));
    const QString after = picture("after.png", 4, 4);
    // In place before the command runs, so that it sees the error box.
    MessageBoxWatcher boxes;
    Form1->OpenDialog1->prepareAnswer({good, missing, after});
    Form1->Open1Click();
    QTRY_COMPARE(boxes.seen().size(), 1);
    QCOMPARE(boxes.seen()[0].title, QStringLiteral("Error"));
    QVERIFY(boxes.seen()[0].text.contains(missing));
    const QList<TFrmSlide*> windows = Form1->slideWindows();
    // One window from the good list and an empty one from the bad; after.png gets none, which
    // shows that the command stopped there.
    QCOMPARE(windows.size(), 2);
    QCOMPARE(windows[1]->windowTitle(), QStringLiteral("[]"));
    QVERIFY(windows[1]->SlideList.isEmpty());
    // The closing steps did not run: the folder set from the good list stays.
    QCOMPARE(Form1->OpenDialog1->initialDir(), m_dir->path());
}

void TestPictureWindow::undecodablePictureShowsEmpty_data() {
    QTest::addColumn<QByteArray>("content");
    // The cut row looks for FF DA, the marker that starts the picture data, and keeps 20 bytes
    // from there: the scan's header and hardly any data. The header before it still states 64 x
    // 64.
    const QByteArray jpeg = noisyJpeg(64, 64);
    QTest::newRow("not a picture") << QByteArray("not a picture at all");
    // The header promises a picture; the file ends before its first row.
    QTest::newRow("JPEG cut before its first row") << jpeg.left(jpeg.indexOf("\xFF\xDA") + 20);
}

void TestPictureWindow::undecodablePictureShowsEmpty() {
    QFETCH(QByteArray, content);
    const QString bad = listFile("bad.jpg", content);
    Form1->OpenDialog1->prepareAnswer({bad});
    Form1->Open1Click();
    TFrmSlide* w = Form1->activeSlide();
    // Waited for, since a file with a sound header turns out to be undecodable only once its
    // pixels are tried. The size then has to be 0 x 0 and not the one the header promised.
    QTRY_COMPARE(w->windowTitle(), bad + "  [0 x 0]");
    QVERIFY(w->picture().isNull());
    QCOMPARE(w->Image1->size(), QSize(0, 0));
    w->subWindow()->showNormal();
    w->ShowCurrentPicture();
    // Outside the maximized state a window is 4 pixels larger than its picture each way, so an
    // empty picture leaves 4 x 4.
    QTRY_COMPARE(w->size(), QSize(4, 4));
    QCOMPARE(w->windowTitle(), bad + "  [0 x 0]");
}

void TestPictureWindow::damagedPictureShowsTheRowsThatCame_data() {
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QByteArray>("whole");
    QTest::addColumn<qsizetype>("kept");
    QTest::addColumn<int>("tolerance");
    const QImage picture = gradient(240, 160);
    const QByteArray baseline = encoded(picture, "jpeg", 90);
    // The tolerance is 0: the data ahead of the cut is untouched, so the rows reported as decoded
    // must equal those of the whole file exactly.
    QTest::newRow("JPEG missing its last 800 bytes")
        << "jpg" << baseline << baseline.size() - 800 << 0;
    const QByteArray progressive = encoded(picture, "jpeg", 90, true);
    // Half of its first scan: each block's mean colour, over the top half.
    const qsizetype scan = progressive.indexOf("\xFF\xDA");
    const qsizetype next = progressive.indexOf("\xFF\xDA", scan + 2);
    QVERIFY(scan > 0 && next > scan);
    QTest::newRow("progressive JPEG cut in its first scan")
        << "jpg" << progressive << (scan + next) / 2 << 24;
    // Noise, which hardly compresses: libspng reads 8 kB at a time, and the
    // piece the file ends in is lost.
    QImage noise = picture;
    // The remainder is at most 250, and the multiplication repeats it in all three channels
    // without a carry: 5 becomes 0x050505, 250 becomes 0xFAFAFA. The exclusive or leaves alpha
    // alone, and the fixed formula gives the same noise on every run.
    for (int y = 0; y < 160; ++y)
        for (int x = 0; x < 240; ++x)
            noise.setPixel(x, y, noise.pixel(x, y) ^ ((x * 7919 + y * 104729) % 251 * 0x010101));
    const QByteArray png = encoded(noise, "png");
    QTest::newRow("PNG cut in half") << "png" << png << png.size() / 2 << 0;
    // Noise here too: a smooth picture's modes, which come first, would
    // outweigh its pixels' data.
    const QByteArray webp = encoded(noise, "webp", 90);
    QTest::newRow("WebP cut in half") << "webp" << webp << webp.size() / 2 << 0;
}

// The rows that came show as the whole file shows them, grey below; the
// caption gives the header's size and the window what is wrong.
void TestPictureWindow::damagedPictureShowsTheRowsThatCame() {
    QFETCH(QString, suffix);
    QFETCH(QByteArray, whole);
    QFETCH(qsizetype, kept);
    QFETCH(int, tolerance);
    // Empty when the format could not be written; the comparisons below would have no meaning
    // then.
    QVERIFY(!whole.isEmpty());
    // The reference is the whole file decoded, not the picture it was made from, so the loss of
    // JPEG or WebP does not count as a difference.
    const QImage full = PictureCache::decodeForDisplay(listFile("whole." + suffix, whole));
    QCOMPARE(full.size(), QSize(240, 160));
    const QString cut = listFile("cut." + suffix, whole.left(kept));
    Form1->OpenDialog1->prepareAnswer({cut});
    Form1->Open1Click();
    TFrmSlide* w = Form1->activeSlide();
    QVERIFY(w);
    QTRY_VERIFY(!w->picture().isNull());
    // Caption, picture and display keep the full 240 x 160, however few rows came, so the layout
    // is that of the whole file.
    QCOMPARE(w->windowTitle(), cut + "  [240 x 160]");
    QCOMPARE(w->picture().size(), QSize(240, 160));
    QCOMPARE(w->Image1->size(), QSize(240, 160));
    // The window's own message says where the good rows end, and the pixel loop takes it at its
    // word: too high a number meets grey where picture is expected, too low a number meets picture
    // where grey is.
    const QRegularExpression damaged(QStringLiteral("^damaged: (\\d+) of 160 rows decoded$"));
    const QRegularExpressionMatch match = damaged.match(w->pictureTrouble());
    QVERIFY2(match.hasMatch(), qPrintable(w->pictureTrouble()));
    const int rows = match.captured(1).toInt();
    QVERIFY(rows > 0 && rows < 160);
    const QImage shown = w->picture();
    // With 100 rows reported, rows 0 to 99 are held against the whole file and 100 to 159 must be
    // exactly the middle grey. The failure text names the first pixel that differs.
    for (int y = 0; y < 160; ++y)
        for (int x = 0; x < 240; ++x) {
            const QRgb got = shown.pixel(x, y), want = full.pixel(x, y);
            const bool fine = y < rows ? qAbs(qRed(got) - qRed(want)) <= tolerance &&
                                             qAbs(qGreen(got) - qGreen(want)) <= tolerance &&
                                             qAbs(qBlue(got) - qBlue(want)) <= tolerance
                                       : got == qRgb(128, 128, 128);
            QVERIFY2(fine, qPrintable(QStringLiteral("pixel %1,%2 of %3 rows: %4")
                                          .arg(x)
                                          .arg(y)
                                          .arg(rows)
                                          .arg(got, 8, 16, QLatin1Char('0'))));
        }
    // Enough came for the comparison to mean something.
    QVERIFY2(rows >= 160 / 4, qPrintable(w->pictureTrouble()));
}

void TestPictureWindow::pictureTroubleSaysWhy_data() {
    QTest::addColumn<QString>("kind");
    // A regular expression, because the number of rows decoded from the cut file is not fixed; the
    // other texts match themselves.
    QTest::addColumn<QString>("expected"); // a pattern
    QTest::newRow("whole picture") << "whole" << "";
    QTest::newRow("empty file") << "empty" << "empty file";
    QTest::newRow("text file") << "text" << "not a picture";
    QTest::newRow("unreadable file") << "locked" << "cannot be read: permission denied";
    QTest::newRow("link in a loop") << "loop" << "cannot be read: too many levels of symbolic links";
    QTest::newRow("missing file") << "missing" << "file not found";
    QTest::newRow("folder") << "folder" << "not a file";
    QTest::newRow("JPEG cut short") << "cut" << "damaged: \\d+ of 48 rows decoded";
    QTest::newRow("JPEG cut before its first row") << "header" << "damaged: nothing decoded";
}

void TestPictureWindow::pictureTroubleSaysWhy() {
    QFETCH(QString, kind);
    QFETCH(QString, expected);
    // Anchored at both ends, so the message must match as a whole. The empty pattern then accepts
    // only an empty message, which is what a sound picture must give.
    const QRegularExpression pattern(QRegularExpression::anchoredPattern(expected));
    const QByteArray jpeg = noisyJpeg(64, 48);
    // The kind decides what is put at this path. Nothing is for "missing", so its file does not
    // exist.
    const QString path = m_dir->filePath(kind + ".jpg");
    if (kind == "whole")
        QVERIFY(writeFile(path, jpeg));
    else if (kind == "empty")
        QVERIFY(writeFile(path, {}));
    else if (kind == "text")
        QVERIFY(writeFile(path, "a list of things\nto do\n"));
    else if (kind == "cut")
        QVERIFY(writeFile(path, jpeg.left(jpeg.size() / 2)));
    else if (kind == "header")
        QVERIFY(writeFile(path, jpeg.left(jpeg.indexOf("\xFF\xDA") + 20)));
    else if (kind == "loop")
        QVERIFY(QFile::link(path, path));
    else if (kind == "folder")
        QVERIFY(QDir(m_dir->path()).mkdir(kind + ".jpg"));
    else if (kind == "locked") {
        QVERIFY(writeFile(path, jpeg));
        QVERIFY(QFile::setPermissions(path, QFileDevice::Permissions()));
        // A user such as root reads files without any permission bits, and the expected message
        // could not appear; the row is skipped then.
        QFile probe(path);
        if (probe.open(QIODevice::ReadOnly))
            QSKIP("running with rights that read any file");
    }
    // Starts from a sound picture and waits until it is decoded, so that the signals counted below
    // come only from the change to the file under test.
    Form1->OpenDialog1->prepareAnswer({picture("good.png", 8, 6)});
    Form1->Open1Click();
    TFrmSlide* w = Form1->activeSlide();
    QVERIFY(w);
    QTRY_VERIFY(!w->Image1->decoding());
    QCOMPARE(w->pictureTrouble(), QString());
    QSignalSpy troubles(w, &TFrmSlide::pictureTroubleChanged);
    // Sets the list directly instead of opening the file, which keeps the same window and lets one
    // spy follow it through all three pictures.
    w->SlideList = {path};
    w->SlideIndex = 0;
    w->ShowCurrentPicture();
    QTRY_VERIFY(!w->Image1->decoding());
    QVERIFY2(pattern.match(w->pictureTrouble()).hasMatch(), qPrintable(w->pictureTrouble()));
    // The signal tells of changes only: none from sound to sound, one when trouble appears.
    // Showing the same picture again must not add another.
    QCOMPARE(troubles.size(), expected.isEmpty() ? 0 : 1);
    // Shown again from the cache: told by the time the window says it shows it.
    QString atShow = QStringLiteral("(not shown)");
    connect(w, &TFrmSlide::pictureShown, w, [&] { atShow = w->pictureTrouble(); });
    w->ShowCurrentPicture();
    QVERIFY2(pattern.match(atShow).hasMatch(), qPrintable(atShow));
    QCOMPARE(troubles.size(), expected.isEmpty() ? 0 : 1);
    // Back to a whole picture: nothing wrong.
    w->SlideList = {picture("good.png", 8, 6)};
    // The message has to go away with the bad picture, which is the second change and so the
    // second signal.
    w->ShowCurrentPicture();
    QTRY_COMPARE(w->pictureTrouble(), QString());
    QCOMPARE(troubles.size(), expected.isEmpty() ? 0 : 2);
}

void TestPictureWindow::navigationButtonsFollowIndex_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("index");
    // One column serves a pair of buttons, the single step and the jump to the end, because both
    // are useful or useless at the same index.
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
    // Setting the index alone is not enough here; the buttons are checked after
    // ShowCurrentPicture() has run for it.
    w->SlideIndex = index;
    w->ShowCurrentPicture();
    // QTEST compares with the named column of the current row, so the four expectations need no
    // variables of their own.
    QTEST(Form1->SBBack->isEnabled(), "backEnabled");
    QTEST(Form1->SBRew->isEnabled(), "backEnabled");
    QTEST(Form1->SBNext->isEnabled(), "nextEnabled");
    QTEST(Form1->SBFrwrd->isEnabled(), "nextEnabled");
    // The panel depends on the number of entries, not on the index: a single picture hides it.
    QCOMPARE(Form1->PnlNavigatie->isVisible(), count > 1);
}

void TestPictureWindow::newWindowResetsDelayBox() {
    Form1->OpenDialog1->prepareAnswer({picture("a.png", 5, 5), picture("b.png", 5, 5)});
    Form1->SBOpenSlideClick();
    TFrmSlide* first = Form1->activeSlide();
    QCOMPARE(first->timerInterval(), 4000);
    // Entry 6 of the box stands for 20 seconds. Its handler acts on the active window, here still
    // the first one.
    Form1->CBtime->setCurrentIndex(6);
    Form1->CBtimeChange();
    QCOMPARE(first->timerInterval(), 20000);
    Form1->OpenDialog1->prepareAnswer({picture("c.png", 5, 5)});
    Form1->Open1Click();
    // The box is shared, the interval is not: a new window brings the box back to 4 seconds for
    // itself and leaves the first window at its 20.
    QCOMPARE(Form1->CBtime->currentText(), QStringLiteral("4"));
    QCOMPARE(Form1->activeSlide()->timerInterval(), 4000);
    QCOMPARE(first->timerInterval(), 20000);
}

void TestPictureWindow::restoredWindowFitsPicture() {
    // The checks need a.png at index 0 and b.png at 1, the order of the sorted list; unsorted,
    // this command would turn the two round.
    const QStringList files{picture("a.png", 120, 80), picture("b.png", 60, 90)};
    Form1->OpenDialog1->prepareAnswer(files);
    Form1->SBOpenSlideClick();
    TFrmSlide* w = Form1->activeSlide();
    const QSize maximized = w->size();
    // Showing a picture must not resize a maximized window. Fitting starts only after
    // showNormal(), and then at the next picture shown: restoring alone gives 435 x 300.
    w->ShowCurrentPicture();
    QCOMPARE(w->size(), maximized);
    w->subWindow()->showNormal();
    QCOMPARE(w->size(), QSize(435, 300));
    w->SlideIndex = 1;
    w->ShowCurrentPicture();
    // 60 x 90 and 4 pixels more each way. The viewport is then exactly as large as the picture, so
    // no scroll bars take room from it.
    QCOMPARE(w->size(), QSize(64, 94));
    QCOMPARE(w->ScrollBox1->viewport()->size(), QSize(60, 90));
}

void TestPictureWindow::activationAppliesNavigationRule() {
    Form1->OpenDialog1->prepareAnswer({picture("a.png", 5, 5), picture("b.png", 5, 5)});
    Form1->SBOpenSlideClick();
    TFrmSlide* slideShow = Form1->activeSlide();
    // Opening a single picture makes its window active and hides the panel, though the slide show
    // is still open. Activating the slide show again must bring the panel back without any picture
    // being shown anew.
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
    // The caption belongs to the window now active, which is not playing, while the first one's
    // timer still runs.
    QCOMPARE(Form1->SBPlay->text(), QStringLiteral("|>"));
    // Jumps to the last entry, so the two windows want opposite button states: the first stands at
    // its start, this one at its end. Switching between them then shows any state left over from
    // the other.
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
    // The window is deleted some time after close() returns, so a guarded pointer is watched until
    // it turns null.
    QPointer<TFrmSlide> w = Form1->activeSlide();
    w->subWindow()->close();
    QTRY_VERIFY(w.isNull());
    QVERIFY(!Form1->PnlNavigatie->isVisible());
    QVERIFY(Form1->slideWindows().isEmpty());
    // The panel goes with the last window, but the zoom button stays enabled.
    QVERIFY(Form1->SBtnZoomIn->isEnabled());
}

void TestPictureWindow::cancelledOpenStillEnablesTools() {
    Form1->OpenDialog1->setInitialDir("/somewhere");
    // An empty answer stands for a cancelled dialog. No window opens and the zoom button stays
    // off, yet the closing step that clears the initial folder still runs.
    Form1->OpenDialog1->prepareAnswer({});
    Form1->Open1Click();
    QVERIFY(Form1->slideWindows().isEmpty());
    QVERIFY(!Form1->SBtnZoomIn->isEnabled());
    QVERIFY(Form1->OpenDialog1->initialDir().isEmpty());
}

void TestPictureWindow::nextPictureIsDecodedAhead() {
    const QStringList files{picture("a.png", 50, 40, Qt::red), picture("b.png", 30, 20, Qt::blue)};
    // Sorting keeps a.png first; without it the two would be turned round and the colour and size
    // checks would meet the wrong file.
    Form1->SortList1->setChecked(true);
    Form1->OpenDialog1->prepareAnswer(files);
    Form1->SBOpenSlideClick();
    TFrmSlide* w = Form1->activeSlide();
    QCOMPARE(w->cache().lastServed(), PictureCache::Served::Decoded);
    w->SBNextClick();
    // The decode ahead may be finished or still running at this moment. Either is fine, as long as
    // the step did not have to start a decode of its own.
    QVERIFY(w->cache().lastServed() != PictureCache::Served::Decoded);
    QTRY_VERIFY(!w->picture().isNull());
    QCOMPARE(w->picture().pixelColor(0, 0), QColor(Qt::blue));
    QCOMPARE(w->windowTitle(), files[1] + "  [30 x 20]");
    // At most three entries, so a long slide show does not pile up pictures.
    QVERIFY(w->cache().entryCount() <= 3);
}

void TestPictureWindow::changedFileIsReadAgain() {
    const QStringList files{picture("a.png", 50, 40, Qt::red), picture("b.png", 30, 20, Qt::blue)};
    Form1->OpenDialog1->prepareAnswer(files);
    Form1->SBOpenSlideClick();
    TFrmSlide* w = Form1->activeSlide();
    // The old version must be in the cache before the file changes; otherwise the step would read
    // the new file in any case and prove nothing.
    QTRY_VERIFY(w->cache().isReady(files[1]));
    // Rewrite the next picture with another size and colour.
    QVERIFY(writePicture(files[1], 31, 21, Qt::green));
    QFile f(files[1]);
    QVERIFY(f.open(QIODevice::ReadWrite));
    // Five seconds ahead makes the time differ for certain, even if both writes fall within one
    // tick of the file system's clock.
    QVERIFY(
        f.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime));
    f.close();
    w->SBNextClick();
    // The entry decoded ahead is stale, so the picture must be decoded anew. Its size is known at
    // once, the pixels only after the wait.
    QCOMPARE(w->cache().lastServed(), PictureCache::Served::Decoded);
    QCOMPARE(w->pictureSize(), QSize(31, 21));
    QTRY_VERIFY(!w->picture().isNull());
    QCOMPARE(w->picture().size(), QSize(31, 21));
    QCOMPARE(w->picture().pixelColor(0, 0), QColor(Qt::green));
}

void TestPictureWindow::closingWhileDecodingAheadIsSafe() {
    // Each picture takes 4000 * 3000 * 4 bytes, 48 MB, once decoded, so work is likely still going
    // on when the window closes right after opening.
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


void TestPictureWindow::showSetsEverythingBeforePixels() {
    const QStringList files{listFile("a.jpg", noisyJpeg(64, 48)), picture("b.png", 30, 20)};
    // Created before the command, so that no decode can finish until release() and the state
    // between showing and decoding can be looked at for as long as needed.
    WorkersHeld held;
    Form1->OpenDialog1->prepareAnswer(files);
    Form1->SBOpenSlideClick();
    TFrmSlide* w = Form1->activeSlide();
    // All of this comes from the file's header and the list, without a single decoded pixel. Code
    // that waited for the pixels to set a caption or a button would fail here.
    QCOMPARE(w->windowTitle(), files[0] + "  [64 x 48]");
    QCOMPARE(w->pictureSize(), QSize(64, 48));
    QCOMPARE(w->Image1->size(), QSize(64, 48));
    QVERIFY(!Form1->SBBack->isEnabled());
    QVERIFY(Form1->SBNext->isEnabled());
    QCOMPARE(Form1->CBSize->currentText(), QStringLiteral("100%"));
    // Until the pixels come the view paints its plain background.
    QVERIFY(w->picture().isNull());
    const QColor background = w->Image1->palette().window().color();
    QCOMPARE(w->Image1->grab().toImage().pixelColor(20, 20), background);

    held.release();
    QTRY_VERIFY(!w->picture().isNull());
    QCOMPARE(w->picture().size(), QSize(64, 48));
    // The same point as before now shows the picture's own pixel, at 100 % without any scaling,
    // and the caption has not changed.
    QCOMPARE(w->Image1->grab().toImage().pixelColor(20, 20), w->picture().pixelColor(20, 20));
    QCOMPARE(w->windowTitle(), files[0] + "  [64 x 48]");
}

void TestPictureWindow::stepDuringDecodeNeverShowsTheOldPicture() {
    // Both pictures have the same size, so only the colour tells which one is shown.
    const QStringList files{picture("a.png", 40, 30, Qt::red), picture("b.png", 40, 30, Qt::blue)};
    WorkersHeld held;
    Form1->OpenDialog1->prepareAnswer(files);
    Form1->SBOpenSlideClick();
    TFrmSlide* w = Form1->activeSlide();
    // Steps on while the decode of the first picture is held, so that its result arrives for a
    // window that has moved on.
    w->SBNextClick();
    QCOMPARE(w->windowTitle(), files[1] + "  [40 x 30]");
    held.release();
    // Both decodes end; only the picture stepped to is ever shown.
    QTRY_VERIFY(w->cache().isReady(files[0]) && w->cache().isReady(files[1]));
    QTRY_VERIFY(!w->Image1->decoding());
    QCOMPARE(w->picture().pixelColor(0, 0), QColor(Qt::blue));
    QCOMPARE(w->Image1->grab().toImage().pixelColor(5, 5), QColor(Qt::blue));
    QCOMPARE(w->windowTitle(), files[1] + "  [40 x 30]");
}

void TestPictureWindow::closingDuringDecodeIsSafe_data() {
    QTest::addColumn<bool>("wholeProgram");
    QTest::newRow("window") << false;
    QTest::newRow("program") << true;
}

void TestPictureWindow::closingDuringDecodeIsSafe() {
    QFETCH(bool, wholeProgram);
    // Six million noisy pixels take a while to decode, so the close below comes while the worker
    // is likely busy.
    const QString path = listFile("big.jpg", noisyJpeg(3000, 2000));
    Form1->OpenDialog1->prepareAnswer({path});
    Form1->Open1Click();
    QPointer<TFrmSlide> w = Form1->activeSlide();
    // In this row cleanup() calls destroyMainWindows() a second time, so that function must cope
    // with windows already gone.
    if (wholeProgram)
        destroyMainWindows();
    else
        w->subWindow()->close();
    QTRY_VERIFY(w.isNull());
    // The decode outlives its window, and its result has to be dropped without touching what was
    // deleted. Waiting here makes that happen inside this test, and before cleanup() removes the
    // file.
    QVERIFY(waitForWorkers(30000));
}

// Past the budget, windows the user does not look at keep only what they
// paint; the one looked at keeps its whole picture, and a window gets its
// own back when it is looked at again.
void TestPictureWindow::inactiveWindowsGiveUpPicturesPastTheBudget() {
    // Larger than the windows, a colour each, one odd pixel only the whole
    // picture has.
    const QList<QColor> colours{Qt::red, Qt::green, Qt::blue};
    // A copy scaled down for painting cannot keep a single white pixel in its full strength, so
    // finding it later proves that the whole picture is back.
    const QPoint odd(1001, 777);
    const qint64 whole = 1600 * 1200 * 4;
    // One whole picture is 1600 * 1200 * 4 = 7,680,000 bytes and the budget 11,520,000. One fits,
    // two with 15,360,000 do not, so a window has to give up its picture as soon as the next one
    // opens.
    PictureCache::shared().setBudget(whole * 3 / 2);
    QList<TFrmSlide*> windows;
    for (const QColor& colour : colours) {
        QImage image(1600, 1200, QImage::Format_RGB32);
        image.fill(colour);
        image.setPixelColor(odd, Qt::white);
        const QString path = m_dir->filePath(colour.name() + ".png");
        QVERIFY(image.save(path));
        Form1->OpenDialog1->prepareAnswer({path});
        Form1->Open1Click();
        windows << Form1->activeSlide();
        // Each picture is settled before the next opens; a decode still running would leave the
        // bytes held uncertain.
        QTRY_VERIFY(!windows.last()->Image1->decoding());
    }
    // The first two windows are inactive. Each may keep less than half of a whole picture, under
    // 3,840,000 bytes, and still has to paint its colour from that.
    for (int i = 0; i < 2; ++i) {
        PictureView* view = windows[i]->Image1;
        QVERIFY(view->gaveUpPicture());
        QVERIFY(view->heldBytes() < whole / 2);
        // Still painted, from what it kept.
        QCOMPARE(view->grab().toImage().pixelColor(20, 20), colours[i]);
    }
    QVERIFY(!windows[2]->Image1->gaveUpPicture());
    QVERIFY(windows[2]->Image1->heldBytes() >= whole);
    QVERIFY(PictureCache::shared().bytesHeld() <= PictureCache::shared().budget());

    // Looking at the first window again brings its picture back by a new decode, so it is waited
    // for, and the third window now has to give up its own.
    Form1->MdiArea->setActiveSubWindow(windows[0]->subWindow());
    QTRY_VERIFY(!windows[0]->picture().isNull());
    QCOMPARE(windows[0]->picture().size(), QSize(1600, 1200));
    // The white pixel with its neighbour in the pure colour rules out a small copy scaled up,
    // which would have blurred the two.
    QCOMPARE(windows[0]->picture().pixelColor(odd), QColor(Qt::white));
    QCOMPARE(windows[0]->picture().pixelColor(odd + QPoint(1, 0)), colours[0]);
    QVERIFY(windows[2]->Image1->gaveUpPicture());
    QCOMPARE(windows[2]->Image1->grab().toImage().pixelColor(20, 20), colours[2]);
}

void TestPictureWindow::rawIsDecodedForTheDisplayedSize_data() {
    QTest::addColumn<QSize>("preview");
    QTest::addColumn<QSize>("held");
    // The sensor is 1280 x 960; fitted into the small window it needs less
    // than half of that.
    QTest::newRow("no preview: half the sensor") << QSize() << QSize(640, 480);
    // An 80 x 60 preview would have to be enlarged to fill the display, so it must be passed over
    // for the sensor.
    QTest::newRow("thumbnail too small: half the sensor") << QSize(80, 60) << QSize(640, 480);
    // The preview is smaller than half the sensor but still larger than the display, so it is
    // enough and the sensor need not be decoded.
    QTest::newRow("preview covers the window: the preview") << QSize(600, 450) << QSize(600, 450);
}

// A camera RAW file shown smaller than its real size is decoded for the
// size it is displayed at; the caption keeps the real size, and zooming to
// 100 % brings the whole sensor.
void TestPictureWindow::rawIsDecodedForTheDisplayedSize() {
    QFETCH(QSize, preview);
    QFETCH(QSize, held);
    // The two sets differ in every quadrant, so the colours tell whether the pixels came from the
    // sensor or from the preview.
    const QList<QRgb> sensorColours{qRgb(255, 0, 0), qRgb(0, 0, 255), qRgb(0, 255, 0),
                                    qRgb(255, 255, 0)};
    const QList<QRgb> previewColours{qRgb(255, 255, 255), qRgb(0, 0, 0), qRgb(0, 255, 255),
                                     qRgb(255, 0, 255)};
    DngCase dng;
    dng.mosaic = true;
    // A default QSize is -1 x -1 and not valid, which stands for a file without a preview.
    if (preview.isValid()) {
        QImage shot = quadrants(preview.width(), preview.height(), previewColours[0],
                                previewColours[1], previewColours[2], previewColours[3]);
        dng.preview = jpegBytes(shot, 95);
        dng.previewSize = preview;
    }
    const QImage sensor = quadrants(1280, 960, sensorColours[0], sensorColours[1], sensorColours[2],
                                    sensorColours[3]);
    const QString path = m_dir->filePath("shot.dng");
    QVERIFY(writeFile(path, writeDng(sensor, dng)));

    TFrmSlide* w = openFitted(path);
    QVERIFY(w);
    QVERIFY(Form1->FitAllMode());
    const QSize shown = w->Image1->displaySize();
    // Checks what the rows assume: the display fits into 640 x 480. With a larger one, half the
    // sensor would not be enough and the sizes expected would be wrong.
    QVERIFY2(shown.width() <= 640 && shown.height() <= 480 && !shown.isEmpty(),
             qPrintable(QStringLiteral("%1 x %2").arg(shown.width()).arg(shown.height())));
    QCOMPARE(w->pictureSize(), QSize(1280, 960));
    QCOMPARE(w->windowTitle(), path + "  [1280 x 960]");
    QCOMPARE(w->picture().size(), held);
    // The size held also says which colours to expect. A tolerance of 70 leaves room for the RAW
    // conversion and still tells 0 from 255 in each channel.
    QVERIFY(
        hasQuadrants(w->picture(), held == QSize(640, 480) ? sensorColours : previewColours, 70));
    // The display size is in device pixels and is divided by the pixel ratio. This checks what is
    // painted, not just the picture held.
    QVERIFY(hasQuadrants(w->Image1->grab().toImage().scaled(shown / w->devicePixelRatioF()),
                         held == QSize(640, 480) ? sensorColours : previewColours, 70));

    // Selecting first makes the typed digits replace the old text. The zoom follows the typing,
    // without Enter.
    Form1->CBSize->lineEdit()->selectAll();
    QTest::keyClicks(Form1->CBSize->lineEdit(), QStringLiteral("100"));
    // The display takes its new size at once, while the full decode still runs; the pixels are
    // waited for in the next line.
    QCOMPARE(w->Image1->displaySize(), QSize(1280, 960));
    QTRY_COMPARE(w->picture().size(), QSize(1280, 960));
    QVERIFY(!w->Image1->decoding());
    // Now sensor colours in every row: at 100 % even the preview that was large enough before has
    // to give way.
    QVERIFY(hasQuadrants(w->picture(), sensorColours, 70));
    QCOMPARE(w->pictureSize(), QSize(1280, 960));
    QCOMPARE(w->windowTitle(), path + "  [1280 x 960]");
    QCOMPARE(Form1->CBSize->currentText(), QStringLiteral("100"));
}

// So is a large JPEG, by halves while it decodes: the smallest reduction
// that still covers the display. 100 % brings every pixel back.
void TestPictureWindow::jpegIsDecodedForTheDisplayedSize() {
    const QList<QRgb> colours{qRgb(255, 0, 0), qRgb(0, 0, 255), qRgb(0, 255, 0),
                              qRgb(255, 255, 0)};
    const QString path = m_dir->filePath("photo.jpg");
    QVERIFY(writeFile(path, jpegBytes(quadrants(2400, 1800, colours[0], colours[1], colours[2],
                                                colours[3]),
                                      95)));
    TFrmSlide* w = openFitted(path);
    QVERIFY(w);
    const QSize shown = w->Image1->displaySize();
    const QSize held = w->picture().size();
    // Halving 2400 x 1800 gives 1200 x 900, 600 x 450, 300 x 225. For a display of 500 x 375 the
    // right choice is 600 x 450: it covers the display, and half of it would not. The last
    // condition makes sure that some reduction took place.
    QVERIFY2(held.width() >= shown.width() && held.height() >= shown.height() &&
                 (held.width() / 2 < shown.width() || held.height() / 2 < shown.height()) &&
                 held.width() < 2400,
             qPrintable(QStringLiteral("%1 x %2 held for %3 x %4")
                            .arg(held.width())
                            .arg(held.height())
                            .arg(shown.width())
                            .arg(shown.height())));
    QCOMPARE(w->pictureSize(), QSize(2400, 1800));
    QCOMPARE(w->windowTitle(), path + "  [2400 x 1800]");
    // A plain JPEG keeps its colours much closer than a converted RAW file, so 16 is enough here.
    QVERIFY(hasQuadrants(w->picture(), colours, 16));
    QVERIFY(hasQuadrants(w->Image1->grab().toImage().scaled(shown / w->devicePixelRatioF()),
                         colours, 16));

    Form1->CBSize->lineEdit()->selectAll();
    QTest::keyClicks(Form1->CBSize->lineEdit(), QStringLiteral("100"));
    // The reduced picture is already there, so waiting for any picture would end at once; the wait
    // is for the full size.
    QTRY_COMPARE(w->picture().size(), QSize(2400, 1800));
    QVERIFY(!w->Image1->decoding());
    QVERIFY(hasQuadrants(w->picture(), colours, 16));
    QCOMPARE(w->windowTitle(), path + "  [2400 x 1800]");
}

// The next picture of a slide show, decoded ahead, is decoded for the size
// the window will display it at, too.
void TestPictureWindow::rawIsDecodedAheadForTheDisplayedSize() {
    DngCase dng;
    dng.mosaic = true;
    const QImage sensor = quadrants(1280, 960, qRgb(255, 0, 0), qRgb(0, 0, 255), qRgb(0, 255, 0),
                                    qRgb(255, 255, 0));
    const QStringList files{m_dir->filePath("a.dng"), m_dir->filePath("b.dng")};
    // Both files hold the same picture, so only the caption tells which one is shown.
    for (const QString& path : files)
        QVERIFY(writeFile(path, writeDng(sensor, dng)));
    // Size and mode are set before opening, because the decode ahead has to know how large the
    // next picture will be displayed before it is shown.
    Form1->resize(520, 440);
    Form1->FitAll2Screen1->trigger();
    Form1->SortList1->setChecked(true);
    Form1->OpenDialog1->prepareAnswer(files);
    Form1->SBOpenSlideClick();
    TFrmSlide* w = Form1->activeSlide();
    QVERIFY(w && w->isMaximizedWindow());
    // Once the second file is ready, the step can be expected to come from the cache, and not
    // merely to join a decode still running.
    QTRY_VERIFY(w->cache().isReady(files[1]));
    w->SBNextClick();
    QCOMPARE(w->cache().lastServed(), PictureCache::Served::Cached);
    QTRY_VERIFY(!w->picture().isNull());
    QCOMPARE(w->windowTitle(), files[1] + "  [1280 x 960]");
    // Half the sensor, not 1280 x 960: the picture was decoded ahead for the display and is used
    // as it is.
    QCOMPARE(w->picture().size(), QSize(640, 480));
}

KORVANE_TEST_MAIN(TestPictureWindow)
#include "test_picturewindow.moc"
