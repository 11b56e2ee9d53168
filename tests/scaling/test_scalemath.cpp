/*
 * Checks the arithmetic behind zooming, scrolling, the size box and fitting on plain numbers,
 * without a picture view. Each _data function fills a table, and the test of the same name runs
 * once per row, fetches the inputs and compares the result with the expected column; only the zoom
 * round trip loops over sizes itself. The tables share a few rules: halves round to the even
 * neighbour, negative sizes end as 0, and displayed sides stop at kMaxDisplayedSide.
 */
#include "scaling/scalemath.h"
#include "support/testsupport.h"

#include <climits>

using namespace scaling;

// The class has no fields, so the rows don't depend on each other and can run alone or in any
// order.
class TestScaleMath : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void zoomSteps_data();
    void zoomSteps();
    void zoomInThenOutRestores();
    void scrollPositions_data();
    void scrollPositions();
    void percent_data();
    void percent();
    void scan_data();
    void scan();
    void percentSizes_data();
    void percentSizes();
    void fit_data();
    void fit();
};

void TestScaleMath::zoomSteps_data() {
    QTest::addColumn<QSize>("displayed");
    QTest::addColumn<QSize>("in");
    QTest::addColumn<QSize>("out");
    // Halving gives 3.5 and 2.5, which go to the even neighbours 4 and 2.
    QTest::newRow("7 x 5 ties to even") << QSize(7, 5) << QSize(14, 10) << QSize(4, 2);
    // 1 halves to 0.5, and the even neighbour is 0, so zooming out can make a side vanish.
    QTest::newRow("3 x 1") << QSize(3, 1) << QSize(6, 2) << QSize(2, 0);
    QTest::newRow("even") << QSize(1000, 500) << QSize(2000, 1000) << QSize(500, 250);
    QTest::newRow("empty stays empty") << QSize(0, 0) << QSize(0, 0) << QSize(0, 0);
    QTest::newRow("one side empty") << QSize(0, 9) << QSize(0, 18) << QSize(0, 4);
    // Doubling may land exactly on the limit. The other side halves from 3 to 1.5 and rounds to 2.
    QTest::newRow("up to the limit")
        << QSize(kMaxDisplayedSide / 2, 3) << QSize(kMaxDisplayedSide, 6)
        << QSize(kMaxDisplayedSide / 4, 2);
    // The step is refused as a whole: the short side stays at 10 although 20 would be allowed,
    // because doubling it alone would distort the picture.
    QTest::newRow("at the limit no further")
        << QSize(kMaxDisplayedSide, 10) << QSize(kMaxDisplayedSide, 10)
        << QSize(kMaxDisplayedSide / 2, 5);
    // Twice this height is 2 over the limit, so neither side grows. Zooming out gives a quarter of
    // the limit plus 0.5, which ties down to the even quarter.
    QTest::newRow("one side over half the limit")
        << QSize(7, kMaxDisplayedSide / 2 + 1) << QSize(7, kMaxDisplayedSide / 2 + 1)
        << QSize(4, kMaxDisplayedSide / 4);
    QTest::newRow("negative treated as empty") << QSize(-4, -9) << QSize(0, 0) << QSize(0, 0);
}

void TestScaleMath::zoomSteps() {
    QFETCH(QSize, displayed);
    QTEST(zoomedIn(displayed), "in");
    QTEST(zoomedOut(displayed), "out");
}

// A doubled side is even and halves exactly, so in and then out restores every size. The other
// order restores only even sides: 3 becomes 2 and then 4, and 7 becomes 4 and then 8.
void TestScaleMath::zoomInThenOutRestores() {
    for (int side = 0; side <= 300; ++side) {
        const QSize s(side, side + 1);
        QCOMPARE(zoomedOut(zoomedIn(s)), s);
        const QSize back = zoomedIn(zoomedOut(s));
        QCOMPARE(back.width() == s.width(), side % 2 == 0);
        QCOMPARE(back.height() == s.height(), (side + 1) % 2 == 0);
    }
}

void TestScaleMath::scrollPositions_data() {
    QTest::addColumn<int>("client");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("newExtent");
    QTest::addColumn<int>("oldExtent");
    QTest::addColumn<int>("expected");
    // The rows follow (position + client / 4) * newExtent / oldExtent, here (100 + 150) * 2 = 500.
    QTest::newRow("zoom in adds a quarter") << 600 << 100 << 2000 << 1000 << 500;
    // 603 / 4 is cut to 150 before scaling, giving 300; an exact quarter would give 301.5.
    QTest::newRow("quarter truncates") << 603 << 0 << 2000 << 1000 << 300;
    // (51 + 150) / 2 = 100.5 goes to 100, and in the next row 203 / 2 = 101.5 goes to 102.
    QTest::newRow("zoom out tie down to even") << 602 << 51 << 500 << 1000 << 100;
    QTest::newRow("zoom out tie up to even") << 602 << 53 << 500 << 1000 << 102;
    // 10 * 4 / 7 = 5.7 rounds to 6, so the scale is not limited to doubling and halving.
    QTest::newRow("odd size ratio") << 0 << 10 << 4 << 7 << 6;
    // With no old extent there is no ratio to scale by; the position is returned as it came,
    // without the quarter.
    QTest::newRow("old extent 0 keeps position") << 600 << 37 << 0 << 0 << 37;
    QTest::newRow("new extent 0") << 600 << 37 << 0 << 1 << 0;
    // (2000000000 + 100000) * 2 is about 4 billion, more than an int holds, so the result stops at
    // INT_MAX instead of wrapping.
    QTest::newRow("products beyond 32 bits")
        << 400000 << 2000000000 << kMaxDisplayedSide << kMaxDisplayedSide / 2 << INT_MAX;
    // The formula gives -14 here, and a scroll position must not fall below 0.
    QTest::newRow("negative inputs") << -8 << -5 << 10 << 5 << 0;
}

void TestScaleMath::scrollPositions() {
    QFETCH(int, client);
    QFETCH(int, position);
    QFETCH(int, newExtent);
    QFETCH(int, oldExtent);
    QTEST(zoomedScrollPosition(client, position, newExtent, oldExtent), "expected");
}

void TestScaleMath::percent_data() {
    QTest::addColumn<int>("displayed");
    QTest::addColumn<int>("picture");
    QTest::addColumn<QString>("text");
    QTest::newRow("fitted") << 600 << 1000 << "60%";
    // 211 / 640 is 32.97 %, so a picture sized by typing 33 reads 33% again.
    QTest::newRow("33 percent") << 211 << 640 << "33%";
    // 5 / 8 is 62.5 % and 7 / 8 is 87.5 %; both ties go to the even number, 62 and 88.
    QTest::newRow("tie down") << 5 << 8 << "62%";
    QTest::newRow("tie up") << 7 << 8 << "88%";
    // An empty picture has nothing to divide by and reads as unscaled.
    QTest::newRow("empty picture") << 0 << 0 << "100%";
    QTest::newRow("shrunk to nothing") << 0 << 640 << "0%";
    QTest::newRow("largest zoom") << kMaxDisplayedSide << 1 << "104857600%";
}

void TestScaleMath::percent() {
    QFETCH(int, displayed);
    QFETCH(int, picture);
    QTEST(sizeBoxText(displayed, picture), "text");
}

// isNumber tells whether the text starts like a number, not whether it holds one: a leading blank,
// sign or digit is enough, and the value is 0 if no digits follow. Callers can't take true to mean
// that a size was typed.
void TestScaleMath::scan_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("isNumber");
    QTest::addColumn<qint64>("value");
    QTest::newRow("empty") << "" << false << qint64(0);
    QTest::newRow("item Passend") << "Passend" << false << qint64(0);
    QTest::newRow("percent first") << "%50" << false << qint64(0);
    QTest::newRow("item 33%") << "33%" << true << qint64(33);
    QTest::newRow("digits only") << "150" << true << qint64(150);
    QTest::newRow("blank then letter") << " x" << true << qint64(0);
    QTest::newRow("only a blank") << " " << true << qint64(0);
    QTest::newRow("blanks and tab") << " \t 15" << true << qint64(15);
    QTest::newRow("plus") << "+20%" << true << qint64(20);
    QTest::newRow("minus") << "-30%" << true << qint64(-30);
    QTest::newRow("sign alone") << "-" << true << qint64(0);
    // Scanning ends at the first character that is no digit, and what follows is ignored; that
    // also drops the percent sign.
    QTest::newRow("stops at letter") << "12a3" << true << qint64(12);
    QTest::newRow("blank inside") << "1 5" << true << qint64(1);
    // 26 digits don't fit in a qint64, so the value is capped at 2^40 instead of overflowing.
    QTest::newRow("huge saturates") << "99999999999999999999999999%" << true << (qint64(1) << 40);
}

void TestScaleMath::scan() {
    QFETCH(QString, text);
    const SizeBoxScan s = scanSizeBox(text);
    QTEST(s.isNumber, "isNumber");
    QTEST(s.percent, "value");
}

void TestScaleMath::percentSizes_data() {
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<qint64>("percent");
    QTest::addColumn<QSize>("expected");
    // 211.2 and 158.4 both round down.
    QTest::newRow("33% of 640 x 480") << QSize(640, 480) << qint64(33) << QSize(211, 158);
    QTest::newRow("1%") << QSize(1000, 500) << qint64(1) << QSize(10, 5);
    QTest::newRow("15%") << QSize(1000, 500) << qint64(15) << QSize(150, 75);
    QTest::newRow("150%") << QSize(1000, 500) << qint64(150) << QSize(1500, 750);
    // 2.5 goes to 2 and 3.5 to 4, so the two sides of one picture can round in opposite
    // directions.
    QTest::newRow("tie to even") << QSize(5, 7) << qint64(50) << QSize(2, 4);
    QTest::newRow("zero") << QSize(640, 480) << qint64(0) << QSize(0, 0);
    QTest::newRow("negative") << QSize(640, 480) << qint64(-50) << QSize(0, 0);
    QTest::newRow("empty picture") << QSize(0, 0) << qint64(400) << QSize(0, 0);
    // Both sides would pass the limit. The longer one is set to it and the other follows at 480 /
    // 640 = 3 / 4, so the shape survives.
    QTest::newRow("absurd keeps aspect") << QSize(640, 480) << qint64(99999999)
                                         << QSize(kMaxDisplayedSide, kMaxDisplayedSide / 4 * 3);
    // The cap of scanSizeBox() is a valid input here and must not overflow on the way to the
    // limit.
    QTest::newRow("saturated scan")
        << QSize(1, 1) << (qint64(1) << 40) << QSize(kMaxDisplayedSide, kMaxDisplayedSide);
}

void TestScaleMath::percentSizes() {
    QFETCH(QSize, picture);
    QFETCH(qint64, percent);
    QTEST(sizeForPercent(picture, percent), "expected");
}

void TestScaleMath::fit_data() {
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("client");
    QTest::addColumn<bool>("fitAll");
    QTest::addColumn<int>("origin");
    QTest::addColumn<bool>("changes");
    QTest::addColumn<QSize>("expected");
    // The origins travel through the table as plain ints and are cast back in fit().
    const int button = int(FitOrigin::Button);
    const int menu = int(FitOrigin::MenuItem);
    const int frame = int(FitOrigin::Frame);
    const int window = int(FitOrigin::Window);
    // Fitting takes 4 off each side of the client, so this one leaves room for 600 x 400.
    const QSize client(604, 404);
    QTest::newRow("wide picture") << QSize(1000, 500) << client << false << button << true
                                  << QSize(600, 300);
    QTest::newRow("tall picture") << QSize(500, 1000) << client << false << button << true
                                  << QSize(200, 400);
    QTest::newRow("same ratio") << QSize(300, 200) << client << false << frame << true
                                << QSize(600, 400);
    // The room allows a factor of 6 across and 5 down; the smaller one wins.
    QTest::newRow("small enlarged")
        << QSize(100, 80) << client << false << button << true << QSize(500, 400);
    // With fitAll set, a picture that already fits keeps its size, unless the request comes from
    // the menu item. No change is an empty result, so the expected size is not read.
    QTest::newRow("fit-all button keeps small")
        << QSize(100, 80) << client << true << button << false << QSize();
    QTest::newRow("fit-all frame keeps small")
        << QSize(100, 80) << client << true << frame << false << QSize();
    QTest::newRow("fit-all window keeps small")
        << QSize(100, 80) << client << true << window << false << QSize();
    QTest::newRow("fit-all menu enlarges")
        << QSize(100, 80) << client << true << menu << true << QSize(500, 400);
    QTest::newRow("fit-all exact fit kept")
        << QSize(600, 400) << client << true << frame << false << QSize();
    QTest::newRow("fit-all large reduced")
        << QSize(1000, 500) << client << true << frame << true << QSize(600, 300);
    // One pixel too many on one side is enough to reduce; the height of 9.98 rounds back to 10.
    QTest::newRow("fit-all one side too big")
        << QSize(601, 10) << client << true << window << true << QSize(600, 10);
    // The room is 100 x 5, so the height sets the scale and the width becomes 2.5, which ties to
    // 2.
    QTest::newRow("height tie to even")
        << QSize(2, 4) << QSize(104, 9) << false << button << true << QSize(2, 5);
    // Without fitAll an empty picture still gives a result, 0 x 0; with it, the picture counts as
    // fitting and nothing changes.
    QTest::newRow("empty picture") << QSize(0, 0) << client << false << menu << true << QSize(0, 0);
    QTest::newRow("empty picture fit-all")
        << QSize(0, 0) << client << true << frame << false << QSize();
    QTest::newRow("client smaller than frame")
        << QSize(100, 80) << QSize(3, 2) << false << button << true << QSize(0, 0);
    // The height is used up entirely by the 4 pixels, and a scale of 0 takes the width to 0 too.
    QTest::newRow("client without height")
        << QSize(100, 80) << QSize(300, 4) << false << button << true << QSize(0, 0);
}

void TestScaleMath::fit() {
    QFETCH(QSize, picture);
    QFETCH(QSize, client);
    QFETCH(bool, fitAll);
    QFETCH(int, origin);
    QFETCH(bool, changes);
    QFETCH(QSize, expected);
    const std::optional<QSize> result = fittedSize(picture, client, fitAll, FitOrigin(origin));
    // Checked before the value is read, as a result without a size must not be dereferenced.
    QCOMPARE(result.has_value(), changes);
    if (changes)
        QCOMPARE(*result, expected);
}

KORVANE_TEST_MAIN(TestScaleMath)
#include "test_scalemath.moc"
