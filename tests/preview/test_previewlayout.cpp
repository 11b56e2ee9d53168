/*
 * Checks the preview's placement arithmetic against tables of hand-worked rectangles, with no
 * window involved. Qt Test calls each _data slot first, then runs the slot of the same name once
 * per row, which fetches the inputs by column name and compares the result with the expected
 * column. Column names and types must therefore match between the two.
 */
#include "preview/previewlayout.h"
#include "support/testsupport.h"

using preview::Layout;

// Where the preview puts a picture, for every layout.
class TestPreviewLayout : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void placement_data();
    void placement();
    void mirroredSource_data();
    void mirroredSource();
};

void TestPreviewLayout::placement_data() {
    QTest::addColumn<int>("layout");
    QTest::addColumn<QSize>("client");
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QRect>("rect");
    // Layouts travel through the table as plain ints, so the enum needs no metatype declaration;
    // placement() casts them back.
    const int c = int(Layout::Centred), s = int(Layout::Stretched), t = int(Layout::Tiled),
              f = int(Layout::Fit);
    const QSize screen(800, 600);
    QTest::newRow("centred, small, odd margins")
        << c << screen << QSize(101, 51) << QRect(349, 274, 101, 51);
    QTest::newRow("centred, exactly the screen") << c << screen << screen << QRect(0, 0, 800, 600);
    // (800 - 1001) / 2 is -100 when truncated, -101 when floored.
    QTest::newRow("centred, larger, truncated toward zero")
        << c << screen << QSize(1001, 603) << QRect(-100, -1, 1001, 603);
    QTest::newRow("centred, larger one way only")
        << c << screen << QSize(300, 1200) << QRect(250, -300, 300, 1200);
    // An empty picture still gets a position, the middle of the client area, and must not cause a
    // division by zero when scaled.
    QTest::newRow("centred, empty picture") << c << screen << QSize(0, 0) << QRect(400, 300, 0, 0);
    // The larger of the two scales wins: 800 / 40 is 20, 600 / 20 is 30, so 1200 x 600 with x at
    // (800 - 1200) / 2 = -200.
    QTest::newRow("stretched, wide picture covers the height")
        << s << screen << QSize(40, 20) << QRect(-200, 0, 1200, 600);
    QTest::newRow("stretched, tall picture covers the width")
        << s << screen << QSize(100, 400) << QRect(0, -1300, 800, 3200);
    QTest::newRow("stretched, large shrinks to cover")
        << s << screen << QSize(6000, 4000) << QRect(-50, 0, 900, 600);
    QTest::newRow("stretched, same aspect") << s << screen << QSize(4, 3) << QRect(0, 0, 800, 600);
    QTest::newRow("stretched, empty picture")
        << s << screen << QSize(0, 0) << QRect(400, 300, 0, 0);
    QTest::newRow("tiled, first tile at the corner")
        << t << screen << QSize(40, 20) << QRect(0, 0, 40, 20);
    QTest::newRow("fit, small stays natural")
        << f << screen << QSize(40, 20) << QRect(380, 290, 40, 20);
    QTest::newRow("fit, wide shrinks to the width")
        << f << screen << QSize(1600, 400) << QRect(0, 200, 800, 200);
    QTest::newRow("fit, tall shrinks to the height")
        << f << screen << QSize(300, 1200) << QRect(325, 0, 150, 600);
    // 6000 x 4000 at 600 / 4000: 900 wide, too wide, so the width limits.
    QTest::newRow("fit, photo") << f << screen << QSize(6000, 4000) << QRect(0, 33, 800, 533);
    // The height scales to 1 * 800 / 100000, which would round to 0; it is held at 1, and (600 -
    // 1) / 2 gives y 299.
    QTest::newRow("fit, a thin line keeps a pixel")
        << f << screen << QSize(100000, 1) << QRect(0, 299, 800, 1);
}

void TestPreviewLayout::placement() {
    QFETCH(int, layout);
    QFETCH(QSize, client);
    QFETCH(QSize, picture);
    QTEST(preview::placement(Layout(layout), client, picture), "rect");
    // Centred rows also go through centred() directly, so both entry points must agree.
    if (Layout(layout) == Layout::Centred)
        QTEST(preview::centred(client, picture), "rect");
}

void TestPreviewLayout::mirroredSource_data() {
    QTest::addColumn<QRect>("drawn");
    QTest::addColumn<int>("width");
    QTest::addColumn<QRect>("source");
    QTest::newRow("left edge comes from the right") << QRect(0, 0, 1, 5) << 10 << QRect(9, 0, 1, 5);
    QTest::newRow("right edge from the left") << QRect(9, 2, 1, 1) << 10 << QRect(0, 2, 1, 1);
    // The source x is width - x - drawn width, here 10 - 2 - 4 = 4; y and the size stay as they
    // are.
    QTest::newRow("a span") << QRect(2, 3, 4, 2) << 10 << QRect(4, 3, 4, 2);
    QTest::newRow("whole width") << QRect(0, 0, 10, 1) << 10 << QRect(0, 0, 10, 1);
}

void TestPreviewLayout::mirroredSource() {
    QFETCH(QRect, drawn);
    QFETCH(int, width);
    QTEST(preview::mirroredSource(drawn, width), "source");
}

// QSize and QRect belong to Qt Core, so no display is needed.
QTEST_GUILESS_MAIN(TestPreviewLayout)
#include "test_previewlayout.moc"
