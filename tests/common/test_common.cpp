/*
 * Tests the common helpers: splitting paths, rounding, random numbers and guarding event loop
 * callbacks against exceptions. The path and rounding tests are driven by tables, with each row
 * naming its input and the expected results. The random test compares two sources draw by draw,
 * and the guard test runs a real timer and a queued call through the event loop and then looks at
 * the error boxes shown.
 */
#include "common/errorguard.h"
#include "common/errors.h"
#include "common/pathparts.h"
#include "common/randomsource.h"
#include "common/rounding.h"
#include "support/testsupport.h"

class TestCommon : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test pairs a slot with the one of the same name ending in _data and runs it once per row,
    // so the two names must change together.
    void pathParts_data();
    void pathParts();
    void roundsHalfToEven_data();
    void roundsHalfToEven();
    void randomStaysInRangeAndRepeatsPerSeed();
    void eventLoopEntriesShowTheErrorAndGoOn();
};

// The dir column lacks the separator before the name, except at a root; the pathPart column keeps
// it, so pathPart followed by name gives the whole path again.
void TestCommon::pathParts_data() {
    QTest::addColumn<bool>("windows");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("dir");
    QTest::addColumn<QString>("pathPart");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("ext");
    // The root keeps its backslash even in dir, since "C:" alone means the current folder of that
    // drive.
    QTest::newRow("win root") << true << "C:\\a.jpg"
                              << "C:\\"
                              << "C:\\"
                              << "a.jpg"
                              << ".jpg";
    QTest::newRow("win folder") << true << "C:\\x\\a.jpg"
                                << "C:\\x"
                                << "C:\\x\\"
                                << "a.jpg"
                                << ".jpg";
    QTest::newRow("win bare") << true << "a.jpg"
                              << ""
                              << ""
                              << "a.jpg"
                              << ".jpg";
    // With no separator, the drive's colon ends the folder part and stays in both folder columns.
    QTest::newRow("win drive only") << true << "C:a.jpg"
                                    << "C:"
                                    << "C:"
                                    << "a.jpg"
                                    << ".jpg";
    // The dot belongs to the folder, so the search for an extension must stop at the last
    // separator.
    QTest::newRow("win dotted folder") << true << "C:\\v1.2\\readme"
                                       << "C:\\v1.2"
                                       << "C:\\v1.2\\"
                                       << "readme"
                                       << "";
    // A forward slash also separates in Windows style and comes back unchanged. Only the last
    // suffix counts as the extension: ".gz", not ".tar.gz".
    QTest::newRow("win slash") << true << "C:/x/y.tar.gz"
                               << "C:/x"
                               << "C:/x/"
                               << "y.tar.gz"
                               << ".gz";
    // Only the separator before the name is dropped; the two leading backslashes stay.
    QTest::newRow("win unc") << true << "\\\\srv\\a.jpg"
                             << "\\\\srv"
                             << "\\\\srv\\"
                             << "a.jpg"
                             << ".jpg";
    QTest::newRow("posix root") << false << "/a.jpg"
                                << "/"
                                << "/"
                                << "a.jpg"
                                << ".jpg";
    QTest::newRow("posix folder") << false << "/x/a.jpg"
                                  << "/x"
                                  << "/x/"
                                  << "a.jpg"
                                  << ".jpg";
    QTest::newRow("posix bare") << false << "a.jpg"
                                << ""
                                << ""
                                << "a.jpg"
                                << ".jpg";
    QTest::newRow("posix dotted folder") << false << "/v1.2/readme"
                                         << "/v1.2"
                                         << "/v1.2/"
                                         << "readme"
                                         << "";
    // The same character that separates folders in Windows style is part of the name here.
    QTest::newRow("posix backslash is a letter") << false << "/x/a\\b.jpg"
                                                 << "/x"
                                                 << "/x/"
                                                 << "a\\b.jpg"
                                                 << ".jpg";
    QTest::newRow("posix colon is a letter") << false << "/x/c:d"
                                             << "/x"
                                             << "/x/"
                                             << "c:d"
                                             << "";
    // A leading dot counts like any other, so the whole name is also the extension.
    QTest::newRow("posix hidden") << false << "/x/.hidden"
                                  << "/x"
                                  << "/x/"
                                  << ".hidden"
                                  << ".hidden";
}

void TestCommon::pathParts() {
    QFETCH(bool, windows);
    QFETCH(QString, path);
    // Passing the style explicitly lets both sets of rules be tested on whichever platform runs
    // this.
    const PathStyle style = windows ? PathStyle::Windows : PathStyle::Posix;
    QTEST(extractFileDir(path, style), "dir");
    QTEST(extractFilePath(path, style), "pathPart");
    QTEST(extractFileName(path, style), "name");
    QTEST(extractFileExt(path, style), "ext");
}

// Halves are exact in binary, so these rows are true ties and go to the even neighbour: 1.5 and
// 2.5 both give 2. The rows just beside 2.5 check that anything but a tie goes to the nearest
// number.
void TestCommon::roundsHalfToEven_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<qint64>("rounded");
    QTest::newRow("0.5") << 0.5 << qint64(0);
    QTest::newRow("1.5") << 1.5 << qint64(2);
    QTest::newRow("2.5") << 2.5 << qint64(2);
    QTest::newRow("3.5") << 3.5 << qint64(4);
    QTest::newRow("-2.5") << -2.5 << qint64(-2);
    QTest::newRow("2.4999") << 2.4999 << qint64(2);
    QTest::newRow("2.5001") << 2.5001 << qint64(3);
    // Lies beyond the signed 32-bit range, so a result squeezed through an int would fail. It is
    // still a tie, and 4000000000 is the even side.
    QTest::newRow("big") << 4000000000.5 << qint64(4000000000);
}

void TestCommon::roundsHalfToEven() {
    QFETCH(double, value);
    // The cast matches the type of the column, which the comparison requires.
    QTEST(qint64(roundHalfEven(value)), "rounded");
}

void TestCommon::randomStaysInRangeAndRepeatsPerSeed() {
    RandomSource a;
    RandomSource b;
    a.seed(1234);
    b.seed(1234);
    QList<int> first;
    QList<int> second;
    QSet<int> hit;
    for (int i = 0; i < 2000; ++i) {
        const int v = a.uniform(7);
        QVERIFY(v >= 0 && v < 7);
        first << v;
        // Both sources must draw equally often with the same bound, or their sequences could not
        // be compared.
        second << b.uniform(7);
        hit.insert(v);
    }
    QCOMPARE(first, second);
    // All seven values must turn up, the ends 0 and 6 included. With 2000 draws from a fixed seed
    // this does not hang on luck from run to run.
    QCOMPARE(hit.size(), 7);
    QCOMPARE(a.uniform(1), 0);
    // A bound of zero has no value below it; the expected answer is 0.
    QCOMPARE(a.uniform(0), 0);
    b.seed(4321);
    QList<int> other;
    for (int i = 0; i < 50; ++i)
        other << b.uniform(1000);
    // The draws above moved this source on, so it is seeded again to compare both sequences from
    // their starts. Fifty draws out of 1000 values make a chance match practically impossible.
    a.seed(1234);
    QList<int> again;
    for (int i = 0; i < 50; ++i)
        again << a.uniform(1000);
    QVERIFY(other != again);
}

// An exception leaving a timer tick or a queued call would end the program;
// through the guard it shows its error box and the ticks go on.
void TestCommon::eventLoopEntriesShowTheErrorAndGoOn() {
    MessageBoxWatcher boxes;
    QTimer timer;
    int ticks = 0;
    QObject::connect(&timer, &QTimer::timeout, &timer, guardedEntry([&ticks] {
        // Only the first tick throws. Reaching three ticks below therefore shows that the timer
        // outlives the error.
        if (++ticks == 1)
            throw InputOutputError(QStringLiteral("tick failed"));
    }));
    // Queued, so it throws from inside the event loop once the waiting below runs it, not here. It
    // also covers an exception that is not one of the program's own.
    QMetaObject::invokeMethod(&timer, guardedEntry([] { throw std::bad_alloc(); }),
                              Qt::QueuedConnection);
    timer.start(10);
    QTRY_VERIFY(ticks >= 3);
    QTRY_COMPARE(boxes.seen().size(), 2);
    QStringList texts;
    for (const auto& seen : boxes.seen()) {
        QCOMPARE(seen.title, QStringLiteral("Error"));
        texts << seen.text;
    }
    // The tick and the queued call may show their boxes in either order. Sorting puts the capital
    // "O" before the small "t".
    texts.sort();
    QCOMPARE(texts, (QStringList{"Out of memory.", "tick failed"}));
}

KORVANE_TEST_MAIN(TestCommon)
#include "test_common.moc"
