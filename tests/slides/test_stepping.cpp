/*
 * Steps slide windows by hand, by timer tick and in random order, and checks the index, title,
 * timer and play caption that result. Each test gets a new frame and an empty temporary directory,
 * where openSlideShow() writes numbered pictures and opens them in a window. Options such as
 * looping and random order live on the frame, so tests set them there before stepping the window.
 * Real ticks are counted with a QSignalSpy on the window's Timer1 and arrive only while an event
 * loop runs, so those tests wait instead of just calling the step methods.
 */
#include "common/randomsource.h"
#include "common/workers.h"
#include "shell/OpenDialog.h"
#include "shell/UImgView.h"
#include "shell/app.h"
#include "slides/UMDISlide.h"
#include "support/testsupport.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSignalSpy>
#include <QToolButton>

// Stepping through a window's list by hand and on its timer.
class TestStepping : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void steps_data();
    void steps();
    void lastEntryWithoutLoopKeepsTicking();
    void previousAtFirstOnlyStops();
    void playCaptionFollowsPresses();
    void randomHitsEveryEntryAndRepeatsPerSeed();
    void randomToggleFollowsCheckMark();
    void randomReadAheadKeepsTheSequence();
    void delayText_data();
    void delayText();
    void badDelayKeepsInterval();
    void zeroDelayGivesNoTicks();
    void runningTimerRestartsOnNewDelay();
    void twoWindowsStepSideBySide();
    void ticksArriveWhileMessageBoxIsOpen();
    void frameControlsActOnActiveWindow();

private:
    TFrmSlide* openSlideShow(int count);
    QTemporaryDir* m_dir = nullptr;
};

void TestStepping::init() {
    m_dir = new QTemporaryDir;
    // Delay texts are read by the default locale, so each test starts from the C locale with its
    // decimal point.
    QLocale::setDefault(QLocale::c());
    createMainWindows();
    Form1->show();
}

void TestStepping::cleanup() {
    // The windows go before the directory, so the pictures exist for as long as a window lists
    // them.
    destroyMainWindows();
    delete m_dir;
    // Done here and not at the end of delayText(), because a failed check leaves that test early
    // with its own locale still set.
    QLocale::setDefault(QLocale::c());
}

// Calling it again in one test rewrites the same file names and opens a further window, which
// becomes the active one. Counts stay below ten, so the names sort in the order of their numbers.
TFrmSlide* TestStepping::openSlideShow(int count) {
    QStringList files;
    for (int i = 0; i < count; ++i) {
        const QString path = m_dir->filePath(QStringLiteral("p%1.png").arg(i));
        // The width tells the pictures apart in the title: p0 is 4 x 4, p2 is 6 x 4.
        writePicture(path, 4 + i, 4);
        files << path;
    }
    Form1->SortList1->setChecked(true);
    // The dialog's answer has to be ready before the click that asks for it.
    Form1->OpenDialog1->prepareAnswer(files);
    Form1->SBOpenSlideClick();
    return Form1->activeSlide();
}

void TestStepping::steps_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("loop");
    QTest::addColumn<int>("start");
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("index");
    QTest::newRow("one entry, loop, next") << 1 << true << 0 << "next" << 0;
    QTest::newRow("one entry, no loop, next") << 1 << false << 0 << "next" << 0;
    QTest::newRow("middle, next") << 3 << false << 1 << "next" << 2;
    QTest::newRow("last, loop, next") << 3 << true << 2 << "next" << 0;
    // The index stays at 2, yet steps() still expects the picture to be shown again, unlike
    // "first, previous", where staying put means no reload.
    QTest::newRow("last, no loop, next") << 3 << false << 2 << "next" << 2;
    QTest::newRow("middle, previous") << 3 << true << 1 << "previous" << 0;
    QTest::newRow("first, previous") << 3 << true << 0 << "previous" << 0;
    QTest::newRow("middle, first") << 3 << true << 1 << "first" << 0;
    QTest::newRow("first, first") << 3 << true << 0 << "first" << 0;
    QTest::newRow("first, last") << 3 << true << 0 << "last" << 2;
    QTest::newRow("last, last") << 3 << true << 2 << "last" << 2;
    QTest::newRow("tick in the middle") << 3 << false << 1 << "tick" << 2;
    QTest::newRow("tick at the end, loop") << 3 << true << 2 << "tick" << 0;
}

void TestStepping::steps() {
    QFETCH(int, count);
    QFETCH(bool, loop);
    QFETCH(int, start);
    QFETCH(QString, command);
    TFrmSlide* w = openSlideShow(count);
    Form1->Loop1->setChecked(loop);
    // The index is set directly and then shown, because getting there with a manual step would
    // stop the show.
    w->SlideIndex = start;
    w->ShowCurrentPicture();
    w->setTimerRunning(true);
    // Showing a picture replaces the title, so a surviving "marker" proves that nothing was
    // reloaded.
    w->setWindowTitle("marker");
    if (command == "next")
        w->SBNextClick();
    else if (command == "previous")
        w->SBBackClick();
    else if (command == "first")
        w->SBRewClick();
    else if (command == "last")
        w->SBFrwrdClick();
    else
        w->Timer1Timer();
    // QTEST fetches the expected value from the "index" column itself.
    QTEST(w->SlideIndex, "index");
    // Manual steps stop the show; ticks keep it going.
    QCOMPARE(w->timerRunning(), command == "tick");
    // Next and ticks always show again; the others only when they moved.
    QFETCH(int, index);
    const bool reloads = command == "next" || command == "tick" || index != start;
    QCOMPARE(w->windowTitle() != "marker", reloads);
    if (reloads)
        QCOMPARE(w->windowTitle(),
                 w->SlideList[index] + QStringLiteral("  [%1 x 4]").arg(4 + index));
}

void TestStepping::lastEntryWithoutLoopKeepsTicking() {
    TFrmSlide* w = openSlideShow(2);
    Form1->Loop1->setChecked(false);
    w->SlideIndex = 1;
    w->setTimerInterval(20);
    w->SBPlayClick();
    // Each wait() returns at the next tick. The second one proves that the tick at the last entry
    // did not stop the timer.
    QSignalSpy ticks(w->Timer1, &QTimer::timeout);
    QVERIFY(ticks.wait(2000));
    QVERIFY(ticks.wait(2000));
    QCOMPARE(w->SlideIndex, 1);
    QVERIFY(w->timerRunning());
    QVERIFY(w->Timer1->isActive());
}

void TestStepping::previousAtFirstOnlyStops() {
    TFrmSlide* w = openSlideShow(3);
    w->SBPlayClick();
    QCOMPARE(Form1->SBPlay->text(), QStringLiteral("| |"));
    w->setWindowTitle("marker");
    w->SBBackClick();
    QVERIFY(!w->timerRunning());
    QCOMPARE(w->windowTitle(), QStringLiteral("marker"));
    // Manual steps leave the play caption alone.
    QCOMPARE(Form1->SBPlay->text(), QStringLiteral("| |"));
}

void TestStepping::playCaptionFollowsPresses() {
    TFrmSlide* w = openSlideShow(2);
    QCOMPARE(Form1->SBPlay->text(), QStringLiteral("|>"));
    // A real click also covers the button's connection, which a direct call to SBPlayClick() would
    // bypass.
    QTest::mouseClick(Form1->SBPlay, Qt::LeftButton);
    QVERIFY(w->timerRunning());
    QCOMPARE(Form1->SBPlay->text(), QStringLiteral("| |"));
    QTest::mouseClick(Form1->SBPlay, Qt::LeftButton);
    QVERIFY(!w->timerRunning());
    QCOMPARE(Form1->SBPlay->text(), QStringLiteral("|>"));
}

void TestStepping::randomHitsEveryEntryAndRepeatsPerSeed() {
    TFrmSlide* w = openSlideShow(2);
    Form1->RandomOrder() = true;
    // Reseeds and then records 60 steps. The window is not moved back first, so the second run
    // starts wherever the first one ended, and equal sequences also show that a draw does not
    // depend on the current entry.
    auto run = [w](std::uint32_t seed) {
        RandomSource::instance().seed(seed);
        QList<int> seq;
        for (int i = 0; i < 60; ++i) {
            w->SBNextClick();
            seq << w->SlideIndex;
        }
        return seq;
    };
    const QList<int> first = run(77);
    QVERIFY(first.contains(0));
    QVERIFY(first.contains(1));
    QCOMPARE(run(77), first);
    // The current entry may come again.
    bool repeated = false;
    for (int i = 1; i < first.size(); ++i)
        repeated |= first[i] == first[i - 1];
    QVERIFY(repeated);
}

// A second RandomSource with the same seed foretells each step, one uniform(5) draw per step.
// Reading ahead must therefore look at the coming draw without using it up, or the window would
// drift from the reference.
void TestStepping::randomReadAheadKeepsTheSequence() {
    TFrmSlide* w = openSlideShow(5);
    Form1->RandomOrder() = true;
    // Seeded before the picture is shown, because that call already reads ahead from the new
    // sequence.
    RandomSource::instance().seed(91);
    w->ShowCurrentPicture(); // reads ahead in the new order
    RandomSource reference;
    reference.seed(91);
    int aheadServed = 0;
    for (int i = 0; i < 30; ++i) {
        const int expected = reference.uniform(5);
        const int before = w->SlideIndex;
        // The next draw is decoded ahead before it is made. Waiting runs no
        // events: activating the frame would seed the source afresh.
        QVERIFY(waitForWorkers(30000));
        // A draw that repeats the current entry needs no other picture, so the cache is checked
        // only when the entry changes.
        if (expected != before)
            QVERIFY(w->cache().isReady(w->SlideList[expected]));
        w->SBNextClick();
        QCOMPARE(w->SlideIndex, expected);
        if (expected != before) {
            QVERIFY(w->cache().lastServed() == PictureCache::Served::Cached);
            ++aheadServed;
        }
    }
    // Makes sure that the cache checks in the loop ran at least once.
    QVERIFY(aheadServed > 0);
}

void TestStepping::randomToggleFollowsCheckMark() {
    QVERIFY(!Form1->RandomOrder());
    // trigger() acts like a menu click and emits triggered(), which setChecked() does not.
    Form1->Random1->trigger();
    QVERIFY(Form1->Random1->isChecked());
    QVERIFY(Form1->RandomOrder());
    Form1->Random1->trigger();
    QVERIFY(!Form1->RandomOrder());
    QVERIFY(Form1->Loop1->isChecked());
    Form1->Loop1->trigger();
    QVERIFY(!Form1->Loop1->isChecked());
    QVERIFY(Form1->SortList1->isChecked());
    Form1->SortList1->trigger();
    QVERIFY(!Form1->SortList1->isChecked());
}

void TestStepping::delayText_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("interval");
    QTest::newRow("item 2") << "C"
                            << "2" << 2000;
    QTest::newRow("point") << "C"
                           << "0.5" << 500;
    // The same half second as the row before, written with the German decimal comma.
    QTest::newRow("comma locale") << "de_DE"
                                  << "0,5" << 500;
    // 0.0025 s is 2.5 ms and goes down to the even 2, while 0.0035 s is 3.5 ms and goes up to the
    // even 4. Plain rounding half up would give 3 in the first case.
    QTest::newRow("tie to even down") << "C"
                                      << "0.0025" << 2;
    QTest::newRow("tie to even up") << "C"
                                    << "0.0035" << 4;
    QTest::newRow("whole seconds") << "C"
                                   << "10" << 10000;
}

void TestStepping::delayText() {
    QFETCH(QString, locale);
    QFETCH(QString, text);
    QLocale::setDefault(QLocale(locale));
    TFrmSlide* w = openSlideShow(2);
    MessageBoxWatcher boxes;
    Form1->CBtime->setFocus();
    // With the old text selected, the first key replaces it. The rest follows key by key, so "0.5"
    // passes through "0" and "0.", and these must not raise a message box either.
    Form1->CBtime->lineEdit()->selectAll();
    QTest::keyClicks(Form1->CBtime->lineEdit(), text);
    QTEST(w->timerInterval(), "interval");
    QVERIFY(boxes.seen().isEmpty());
}

void TestStepping::badDelayKeepsInterval() {
    TFrmSlide* w = openSlideShow(2);
    MessageBoxWatcher boxes;
    Form1->CBtime->setEditText("abc");
    Form1->CBtimeChange();
    QTRY_COMPARE(boxes.seen().size(), 1);
    QCOMPARE(boxes.seen()[0].title, QStringLiteral("Error"));
    QVERIFY(boxes.seen()[0].text.contains("abc"));
    // 4000 ms is what the new window started with, so the bad text changed nothing.
    QCOMPARE(w->timerInterval(), 4000);
}

void TestStepping::zeroDelayGivesNoTicks() {
    TFrmSlide* w = openSlideShow(3);
    Form1->CBtime->setEditText("0");
    Form1->CBtimeChange();
    // A QTimer at interval 0 would fire on every pass of the event loop. Here a zero delay means
    // the opposite: the show counts as running, but no tick comes.
    QCOMPARE(w->timerInterval(), 0);
    w->SBPlayClick();
    QVERIFY(w->timerRunning());
    QSignalSpy ticks(w->Timer1, &QTimer::timeout);
    QTest::qWait(100);
    QCOMPARE(ticks.size(), 0);
    QCOMPARE(w->SlideIndex, 0);
    // A real delay later starts the ticks of the running show.
    Form1->CBtime->setEditText("0.02");
    Form1->CBtimeChange();
    QVERIFY(ticks.wait(2000));
}

void TestStepping::runningTimerRestartsOnNewDelay() {
    TFrmSlide* w = openSlideShow(3);
    // With a minute between ticks, a tick inside the two-second wait can only come from the new
    // delay of 0.03 s, which is 30 ms.
    w->setTimerInterval(60000);
    w->SBPlayClick();
    Form1->CBtime->setEditText("0.03");
    Form1->CBtimeChange();
    QCOMPARE(w->Timer1->interval(), 30);
    QSignalSpy ticks(w->Timer1, &QTimer::timeout);
    QVERIFY(ticks.wait(2000));
    QVERIFY(w->SlideIndex > 0);
}

void TestStepping::twoWindowsStepSideBySide() {
    TFrmSlide* slow = openSlideShow(3);
    slow->setTimerInterval(120);
    slow->SBPlayClick();
    TFrmSlide* fast = openSlideShow(3);
    fast->setTimerInterval(15);
    fast->SBPlayClick();
    QSignalSpy slowTicks(slow->Timer1, &QTimer::timeout);
    QSignalSpy fastTicks(fast->Timer1, &QTimer::timeout);
    // Two slow ticks take about 240 ms, time for some 16 fast ones at 15 ms. The check asks only
    // for more, which leaves room for a busy machine.
    QTRY_VERIFY_WITH_TIMEOUT(slowTicks.size() >= 2, 5000);
    QVERIFY(fastTicks.size() > slowTicks.size());
    QVERIFY(slow->timerRunning() && fast->timerRunning());
}

void TestStepping::ticksArriveWhileMessageBoxIsOpen() {
    TFrmSlide* w = openSlideShow(3);
    w->setTimerInterval(10);
    w->SBPlayClick();
    QSignalSpy ticks(w->Timer1, &QTimer::timeout);
    // Stays at -1 until the box is about to close, which is what the polling below waits for.
    int ticksDuringBox = -1;
    QTimer::singleShot(0, [&] {
        QMessageBox box(QMessageBox::Information, "Information", "waiting", QMessageBox::Ok, Form1);
        // Has to be set up before exec(), which blocks until the box closes while its own event
        // loop delivers this timer and the ticks. In 200 ms about 20 ticks are due, and three are
        // enough to pass.
        QTimer::singleShot(200, &box, [&] {
            ticksDuringBox = int(ticks.size());
            box.accept();
        });
        box.exec();
    });
    QTRY_VERIFY(ticksDuringBox >= 0);
    QVERIFY(ticksDuringBox >= 3);
}

void TestStepping::frameControlsActOnActiveWindow() {
    TFrmSlide* first = openSlideShow(3);
    TFrmSlide* second = openSlideShow(3);
    QCOMPARE(Form1->activeSlide(), second);
    QTest::mouseClick(Form1->SBNext, Qt::LeftButton);
    QCOMPARE(second->SlideIndex, 1);
    QCOMPARE(first->SlideIndex, 0);
    QTest::mouseClick(Form1->SBFrwrd, Qt::LeftButton);
    QCOMPARE(second->SlideIndex, 2);
    QTest::mouseClick(Form1->SBBack, Qt::LeftButton);
    QCOMPARE(second->SlideIndex, 1);
    QTest::mouseClick(Form1->SBRew, Qt::LeftButton);
    QCOMPARE(second->SlideIndex, 0);
    // Switches the active window without a step, so the next press must reach the first window and
    // leave the second at 0.
    Form1->MdiArea->setActiveSubWindow(first->subWindow());
    Form1->SBNextClick();
    QCOMPARE(first->SlideIndex, 1);
    QCOMPARE(second->SlideIndex, 0);
    // With no window at all the controls do nothing.
    Form1->CloseAll1Click();
    // Closing may need the event loop to finish, so the empty list is polled before the controls
    // are tried without a window.
    QTRY_VERIFY(Form1->slideWindows().isEmpty());
    Form1->SBNextClick();
    Form1->SBPlayClick();
    Form1->CBtimeChange();
}

KORVANE_TEST_MAIN(TestStepping)
#include "test_stepping.moc"
