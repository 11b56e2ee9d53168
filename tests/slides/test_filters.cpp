/*
 * Checks that a rating filter narrows what a window steps through and what the status line counts,
 * and that the line reports a photo's facts and damage. Most tests open six small rated pictures
 * with openRated, pick a filter with choose, and then compare two different numbers: SlideIndex,
 * which counts in the whole list, and the position text, which counts the pictures shown. Ratings
 * and facts arrive after the window has opened, so choose waits for the ratings, and later results
 * are polled. The tests of facts and damage write JPEG files of their own.
 */
#include "common/randomsource.h"
#include "files/URename.h"
#include "shell/OpenDialog.h"
#include "shell/UImgView.h"
#include "shell/app.h"
#include "slides/UMDISlide.h"
#include "slides/photoreads.h"
#include "slides/statusline.h"
#include "support/sortinghome.h"
#include "support/testsupport.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStatusBar>
#include <QToolButton>

// The Slide Show menu's rating filters: stepping, the slide show and random
// order only meet the pictures a window's filter shows, and the status line
// counts those.
class TestFilters : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void steppingMeetsOnlyShown_data();
    void steppingMeetsOnlyShown();
    void randomAndTicksMeetOnlyShown();
    void filterHidingThePictureStepsOn();
    void filterHidingEverythingShowsNothing();
    void menuFollowsTheActiveWindow();
    void positionFollowsFilingAndUndo();
    void statusLineShowsThePhotosFacts();
    void statusLineSaysWhatIsWrong_data();
    void statusLineSaysWhatIsWrong();

private:
    // p0.png .. p5.png, rated by sidecars as kRatings says (0: no sidecar),
    // opened as one sorted window.
    TFrmSlide* openRated();
    // Chooses the filter in the menu and waits for the window's ratings.
    void choose(TFrmSlide* w, int item);
    QString position() const;
    QString path(int i) const { return m_home->path(QStringLiteral("p%1.png").arg(i)); }

    static const QList<int> kRatings;
    SortingHome* m_home = nullptr;
};

// Entry i belongs to the picture numbered i, and -1 means rejected. At least one star leaves 1, 3
// and 4; at least three stars leaves 1 and 3; hiding the rejected one drops just 2.
const QList<int> TestFilters::kRatings{0, 3, -1, 5, 1, 0};

namespace {

// The sidecar keeps the picture's full name, as in p1.png.xmp. The rating fills the one
// placeholder in the text; false means the file could not be written.
bool writeRatingSidecar(const QString& picture, int rating) {
    return writeFile(
        picture + QStringLiteral(".xmp"),
        QStringLiteral("<?xpacket begin=\"\xef\xbb\xbf\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
                       "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
                       " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
                       "  <rdf:Description rdf:about=\"\" "
                       "xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmp:Rating=\"%1\"/>\n"
                       " </rdf:RDF>\n"
                       "</x:xmpmeta>\n"
                       "<?xpacket end=\"w\"?>\n")
            .arg(rating)
            .toUtf8());
}

} // namespace

void TestFilters::init() {
    // Both values have to go before show() creates the windows. positionFollowsFilingAndUndo
    // stores them, and they would otherwise carry over into the next test.
    QSettings(settingsFilePath(), QSettings::IniFormat).remove("Ask Before Filing");
    QSettings(settingsFilePath(), QSettings::IniFormat).remove("Delete To Trash");
    m_home = new SortingHome;
    QVERIFY(m_home->show());
}

void TestFilters::cleanup() {
    // The windows go before the folders they work in.
    destroyMainWindows();
    delete m_home;
}

// Returns null on a failure, because QVERIFY cannot be used in a function that returns a value.
// The callers check the pointer.
TFrmSlide* TestFilters::openRated() {
    QStringList files;
    for (int i = 0; i < kRatings.size(); ++i) {
        files << path(i);
        // The widths run from 10 to 15, so each picture has a size of its own.
        if (!writePicture(files.last(), 10 + i, 8))
            return nullptr;
        if (kRatings[i] != 0 && !writeRatingSidecar(files.last(), kRatings[i]))
            return nullptr;
    }
    Form1->SortList1->setChecked(true);
    Form1->OpenDialog1->prepareAnswer(files);
    Form1->SBOpenSlideClick();
    TFrmSlide* w = Form1->activeSlide();
    // The tests take SlideIndex i for the picture numbered i, which holds just when the list has
    // exactly this order.
    if (!w || w->SlideList != files)
        return nullptr;
    w->setFocus();
    return w;
}

void TestFilters::choose(TFrmSlide* w, int item) {
    // value() gives null for an index outside the list, which the next check reports, where
    // operator[] would be out of bounds.
    QAction* a = Form1->FilterItems.value(item);
    QVERIFY(a);
    QVERIFY(Form1->Filter1->actions().contains(a));
    a->trigger();
    QVERIFY(a->isChecked());
    // Read and told: the window has settled on what the filter shows.
    QTRY_VERIFY(!w->Shown.anyUnread(w->SlideList) && !PhotoReads::shared().readingRatings(w));
}

// The label is found by its object name, so renaming it in the window breaks these tests.
QString TestFilters::position() const {
    return Form1->findChild<QLabel*>(QStringLiteral("StatusPosition"))->text();
}

// The shown column holds places in the whole list. A rejected picture is not an unrated one: 2 is
// missing from that row, just as 0 and 5 are missing from the star rows.
void TestFilters::steppingMeetsOnlyShown_data() {
    QTest::addColumn<QString>("item");
    QTest::addColumn<QList<int>>("shown");
    QTest::newRow("all") << "FilterAll1" << QList<int>{0, 1, 2, 3, 4, 5};
    QTest::newRow("one star") << "FilterMin1Star1" << QList<int>{1, 3, 4};
    QTest::newRow("three stars") << "FilterMin3Stars1" << QList<int>{1, 3};
    QTest::newRow("five stars") << "FilterMin5Stars1" << QList<int>{3};
    QTest::newRow("unrated") << "FilterUnrated1" << QList<int>{0, 5};
    QTest::newRow("rejected hidden") << "FilterHideRejected1" << QList<int>{0, 1, 3, 4, 5};
}

// Next, previous, first and last, and the navigation buttons, count only
// the pictures shown; the status line numbers them.
void TestFilters::steppingMeetsOnlyShown() {
    QFETCH(QString, item);
    QFETCH(QList<int>, shown);
    TFrmSlide* w = openRated();
    QVERIFY(w);
    Form1->Loop1->setChecked(true);
    QAction* a = Form1->findChild<QAction*>(item);
    QVERIFY(a);
    // indexOf gives -1 for an action that is not in the list, and choose then fails on its null
    // check.
    choose(w, int(Form1->FilterItems.indexOf(a)));
    QTest::mouseClick(Form1->SBRew, Qt::LeftButton);
    QCOMPARE(w->SlideIndex, shown.first());
    // Back is off on the first picture shown even though looping is on.
    QCOMPARE(Form1->SBBack->isEnabled(), false);
    QCOMPARE(Form1->SBNext->isEnabled(), shown.size() > 1);
    // With a single picture shown there is nowhere to go, and the whole navigation panel is
    // hidden.
    QCOMPARE(Form1->PnlNavigatie->isVisibleTo(Form1), shown.size() > 1);
    QCOMPARE(position(), QStringLiteral("1 / %1").arg(shown.size()));
    // Goes once round, the last step back to the start. With 1 and 3 shown, k = 1 gives index 3
    // and "2 / 2", and k = 2 gives index 1 and "1 / 2".
    for (int k = 1; k <= shown.size(); ++k) {
        QTest::keyClick(w, Qt::Key_Return);
        QCOMPARE(w->SlideIndex, shown[k % shown.size()]);
        QCOMPARE(position(), QStringLiteral("%1 / %2").arg(k % shown.size() + 1).arg(shown.size()));
    }
    QTest::mouseClick(Form1->SBFrwrd, Qt::LeftButton);
    QCOMPARE(w->SlideIndex, shown.last());
    QCOMPARE(Form1->SBNext->isEnabled(), false);
    QCOMPARE(Form1->SBBack->isEnabled(), shown.size() > 1);
    if (shown.size() > 1) {
        QTest::mouseClick(Form1->SBBack, Qt::LeftButton);
        QCOMPARE(w->SlideIndex, shown[shown.size() - 2]);
    }
    // Without a loop the last one shown is the end.
    Form1->Loop1->setChecked(false);
    QTest::mouseClick(Form1->SBFrwrd, Qt::LeftButton);
    // Called directly, because the button is disabled at the end and a mouse click on it would do
    // nothing.
    w->SBNextClick();
    QCOMPARE(w->SlideIndex, shown.last());
}

void TestFilters::randomAndTicksMeetOnlyShown() {
    TFrmSlide* w = openRated();
    QVERIFY(w);
    const QList<int> shown{1, 3, 4};
    choose(w, 1);
    Form1->Loop1->setChecked(true);
    for (int i = 0; i < 8; ++i) {
        // Fires the slide show's step without waiting for the timer. The filter has already moved
        // the window from 0 to 1, so the first step lands on 3, the next on 4, and then it starts
        // over at 1.
        w->Timer1Timer();
        QCOMPARE(w->SlideIndex, shown[(i + 1) % 3]);
    }
    Form1->Random1->trigger();
    QVERIFY(Form1->RandomOrder());
    // A fixed seed makes the draws the same on each run.
    RandomSource::instance().seed(5);
    QSet<int> met;
    for (int i = 0; i < 60; ++i) {
        // The timer and the Next button take turns, so both ways of stepping are held to the
        // filter in random order.
        if (i % 2)
            w->Timer1Timer();
        else
            w->SBNextClick();
        QVERIFY2(shown.contains(w->SlideIndex), qPrintable(QString::number(w->SlideIndex)));
        met << w->SlideIndex;
    }
    // Staying inside the shown set is not enough; 60 steps must also have reached each of its
    // three pictures.
    QCOMPARE(met.size(), 3);
    Form1->Random1->trigger();
}

void TestFilters::filterHidingThePictureStepsOn() {
    TFrmSlide* w = openRated();
    QVERIFY(w);
    // Changing the index alone shows nothing; ShowCurrentPicture puts the picture on screen.
    w->SlideIndex = 2;
    w->ShowCurrentPicture();
    // The enumerators of RatingFilter serve as indexes into FilterItems.
    choose(w, int(RatingFilter::HideRejected));
    // Picture 2 is the rejected one. The next one shown is 3, third among 0, 1, 3, 4 and 5.
    QCOMPARE(w->SlideIndex, 3);
    QVERIFY(w->windowTitle().startsWith(path(3)));
    QCOMPARE(position(), QStringLiteral("3 / 5"));
    // The last one shown hidden in an unlooped list: the one before it.
    Form1->Loop1->setChecked(false);
    // Picture 5 is unrated, so the one star filter hides it. Nothing shown follows it and the list
    // does not loop, so the window goes back to 4.
    w->SlideIndex = 5;
    w->ShowCurrentPicture();
    choose(w, int(RatingFilter::Min1Star));
    QCOMPARE(w->SlideIndex, 4);
}

void TestFilters::filterHidingEverythingShowsNothing() {
    TFrmSlide* w = openRated();
    QVERIFY(w);
    // No picture of the list has four stars but p3, which goes.
    w->SlideIndex = 3;
    w->ShowCurrentPicture();
    QVERIFY(QFile::remove(path(3) + ".xmp"));
    QVERIFY(writePicture(path(3), 13, 8));
    Form1->openPaths({path(1), path(2)});
    TFrmSlide* two = Form1->activeSlide();
    QVERIFY(two != w);
    Form1->OpenDialog1->prepareAnswer({path(1), path(2)});
    Form1->SBOpenSlideClick();
    two = Form1->activeSlide();
    QCOMPARE(two->SlideList.size(), 2);
    // The two pictures have the ratings 3 and -1, so neither passes.
    choose(two, int(RatingFilter::Min4Stars));
    // -1 is the index of a window that shows nothing.
    QCOMPARE(two->SlideIndex, -1);
    QCOMPARE(two->windowTitle(), QStringLiteral("[]"));
    QVERIFY(two->picture().isNull());
    QCOMPARE(Form1->findChild<QLabel*>(QStringLiteral("StatusName"))->text(),
             hiddenByFilterText(RatingFilter::Min4Stars));
    QVERIFY(!Form1->SBNext->isEnabled());
    // Stepping has no picture to go to and must leave the index at -1.
    two->SBNextClick();
    two->SBFrwrdClick();
    QCOMPARE(two->SlideIndex, -1);
    // A wider filter shows them again.
    choose(two, int(RatingFilter::All));
    // Index 0 is p1.png here, since this window's list holds just p1 and p2.
    QCOMPARE(two->SlideIndex, 0);
    QVERIFY(two->windowTitle().startsWith(path(1)));
    QCOMPARE(position(), QStringLiteral("1 / 2"));
}

void TestFilters::menuFollowsTheActiveWindow() {
    TFrmSlide* rated = openRated();
    QVERIFY(rated);
    // The filter belongs to the window: the one opened next starts with all pictures, and the
    // check mark in the menu moves along with the active window.
    choose(rated, int(RatingFilter::Min3Stars));
    Form1->openPaths({path(0)});
    TFrmSlide* other = Form1->activeSlide();
    QVERIFY(other != rated);
    QVERIFY(Form1->FilterItems[int(RatingFilter::All)]->isChecked());
    Form1->activateSlide(rated);
    QVERIFY(Form1->FilterItems[int(RatingFilter::Min3Stars)]->isChecked());
    // Three stars leave 1 and 3. The window stood on the unrated 0 and has moved to 1, the first
    // of the two.
    QCOMPARE(position(), QStringLiteral("1 / 2"));
    Form1->activateSlide(other);
    QVERIFY(Form1->FilterItems[int(RatingFilter::All)]->isChecked());
    QCOMPARE(position(), QStringLiteral("1 / 1"));
}

// Filed at once, a picture keeps its entry under its new name; deleted, it
// leaves the count, and an undo brings it back into it.
void TestFilters::positionFollowsFilingAndUndo() {
    // init has already created windows without these settings. They are read at creation, so the
    // windows have to go and come back after the values are stored.
    destroyMainWindows();
    QSettings(settingsFilePath(), QSettings::IniFormat).setValue("Ask Before Filing", "0");
    QSettings(settingsFilePath(), QSettings::IniFormat).setValue("Delete To Trash", "1");
    QVERIFY(m_home->show());
    TFrmSlide* w = openRated();
    QVERIFY(w);
    choose(w, int(RatingFilter::HideRejected));
    w->SlideIndex = 1;
    w->ShowCurrentPicture();
    // Shown are 0, 1, 3, 4 and 5, so picture 1 is the second.
    QCOMPARE(position(), QStringLiteral("2 / 5"));
    // Ctrl+Q files the picture into pic/error at once. The count stays at 5 because its entry
    // remains in the list.
    QTest::keyClick(w, Qt::Key_Q, Qt::ControlModifier);
    QVERIFY(QFileInfo(m_home->home() + "/pic/error/p1.png").isFile());
    // Past the rejected p2.
    QCOMPARE(w->SlideList.value(w->SlideIndex), path(3));
    QCOMPARE(position(), QStringLiteral("3 / 5"));
    {
        MessageBoxWatcher boxes(QMessageBox::Yes);
        QTest::keyClick(w, Qt::Key_Delete);
        QCOMPARE(boxes.seen().size(), 1);
    }
    QVERIFY(!QFileInfo::exists(path(3)));
    QCOMPARE(w->SlideList.value(w->SlideIndex), path(4));
    // With 3 gone, the entries 0, 1, 4 and 5 are left and 4 is the third of them.
    QCOMPARE(position(), QStringLiteral("3 / 4"));
    Form1->Undo1->trigger();
    QVERIFY(QFileInfo(path(3)).isFile());
    // The undo puts 3 back in front without leaving the current picture, which thereby moves from
    // third to fourth.
    QCOMPARE(w->SlideList.value(w->SlideIndex), path(4));
    // Its rating is read again: the file back under the name may be another.
    QTRY_COMPARE(position(), QStringLiteral("4 / 5"));
}

// The facts are read once the picture is there; a picture stepped past
// before that never has them read.
void TestFilters::statusLineShowsThePhotosFacts() {
    const QStringList photos{path(0).replace(".png", ".jpg"), path(1).replace(".png", ".jpg")};
    for (int i = 0; i < 2; ++i) {
        QVERIFY(writePicture(photos[i], 12, 8, Qt::green, "jpg"));
        QProcess tool;
        // The ISO value is 400 for the first photo and 800 for the second, so the text expected
        // below can just come from the second one.
        tool.start(QStringLiteral("exiv2"),
                   {"-M", "set Exif.Photo.ExposureTime 1/250", "-M", "set Exif.Photo.FNumber 28/10",
                    "-M", QStringLiteral("set Exif.Photo.ISOSpeedRatings %1").arg(400 * (i + 1)),
                    "-M", "set Exif.Photo.FocalLength 50/1", "-M",
                    "set Exif.Photo.DateTimeOriginal 2024:05:06 07:08:09", "mo", photos[i]});
        // Also false when the exiv2 program could not be started, so the test needs it installed.
        QVERIFY(tool.waitForFinished(30000));
        QVERIFY2(tool.exitCode() == 0, tool.readAllStandardError().constData());
    }
    QVERIFY(writeRatingSidecar(photos[1], 3));
    auto label = [](const char* name) {
        return Form1->findChild<QLabel*>(QLatin1String(name))->text();
    };
    {
        // Holds the background work until the end of this block. Name and size have to appear
        // without it, and the step to the second photo happens before any facts can be read.
        WorkersHeld held;
        Form1->SortList1->setChecked(true);
        Form1->OpenDialog1->prepareAnswer(photos);
        Form1->SBOpenSlideClick();
        TFrmSlide* w = Form1->activeSlide();
        QVERIFY(w && w->SlideList == photos);
        QCOMPARE(label("StatusName"), QStringLiteral("p0.jpg"));
        QCOMPARE(label("StatusSize"), QStringLiteral("12 x 8"));
        w->SBNextClick();
    }
    // Released now, the workers deliver the facts. 28/10 is shown as f/2.8 and 50/1 as 50 mm.
    QTRY_COMPARE(label("StatusFacts"),
                 QStringLiteral("1/250 s  f/2.8  ISO 800  50 mm  2024-05-06 07:08:09"));
    QCOMPARE(label("StatusName"), QStringLiteral("p1.jpg"));
    QCOMPARE(label("StatusPosition"), QStringLiteral("2 / 2"));
    QCOMPARE(label("StatusRating"), QString(3, QChar(0x2605)));
    // Checked last, after the second photo's facts have arrived, so it does not pass merely
    // because nothing had been read yet.
    QVERIFY(!PhotoReads::shared().facts(photos[0]));
}

void TestFilters::statusLineSaysWhatIsWrong_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("expected"); // a pattern
    QTest::newRow("whole") << "whole" << "^$";
    // The number of rows that survive is left open, since it depends on the encoder and the
    // decoder.
    QTest::newRow("cut short") << "cut" << "^damaged: \\d+ of 64 rows decoded$";
    QTest::newRow("empty") << "empty" << "^empty file$";
    QTest::newRow("text") << "text" << "^not a picture$";
}

// A damaged picture shows what decodes; the line says it is damaged, and
// says why when nothing shows at all.
void TestFilters::statusLineSaysWhatIsWrong() {
    QFETCH(QString, kind);
    QFETCH(QString, expected);
    const QString file = m_home->path(QStringLiteral("x.jpg"));
    // An uneven pattern at high quality makes the compressed data large next to the header, so
    // that half the file still holds the header and some rows.
    QImage image(96, 64, QImage::Format_RGB32);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 96; ++x)
            image.setPixel(x, y, qRgb((x * 7 + y * 13) & 255, (x * y) & 255, (x ^ y) & 255));
    QVERIFY(image.save(file, "JPEG", 95));
    QFile f(file);
    if (kind == "cut") {
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.resize(f.size() / 2));
    } else if (kind == "empty") {
        // The file is not open here; QFile then resizes it by its name.
        QVERIFY(f.resize(0));
    } else if (kind == "text") {
        // The name still ends in .jpg, so the verdict has to come from the content.
        QVERIFY(writeFile(file, "just some words\n"));
    }
    f.close();
    Form1->OpenDialog1->prepareAnswer({file});
    Form1->Open1Click();
    QVERIFY(Form1->activeSlide());
    auto trouble = [] {
        return Form1->findChild<QLabel*>(QStringLiteral("StatusTrouble"))->text();
    };
    const QRegularExpression pattern(expected);
    // The trouble text arrives some time after opening, so the label is read again until it
    // matches.
    QTRY_VERIFY2(pattern.match(trouble()).hasMatch(), qPrintable(trouble()));
    // The size is that of the whole picture, although just part of its rows could be decoded.
    if (kind == "cut")
        QCOMPARE(Form1->findChild<QLabel*>(QStringLiteral("StatusSize"))->text(),
                 QStringLiteral("96 x 64"));
}

KORVANE_TEST_MAIN(TestFilters)
#include "test_filters.moc"
