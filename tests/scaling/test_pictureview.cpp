// The picture view paints the right pixels at every scale and keeps a scaled
// copy only where it pays.
#include "slides/PictureView.h"
#include "slides/picturecache.h"
#include "support/testsupport.h"

#include <QThread>
#include <memory>
#include <vector>

// A view is painted straight into an image, so no window has to be shown. Decodes are played by a
// DecodedPicture that the test itself begins, advances and finishes, which fixes the moment each
// change happens.
class TestPictureView : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void paintsEveryScale_data();
    void paintsEveryScale();
    void sharpBlocksFromFourTimes();
    void smoothBelowFourTimes();
    void keepsOneCopyForReducedViews();
    void emptyPicturePaintsBackground();
    void rowsPaintAsPublished_data();
    void rowsPaintAsPublished();
    void finishReachesViewsAtOnce_data();
    void finishReachesViewsAtOnce();
    void viewGoneBeforeFinish();
};

namespace {

// Four coloured quadrants, so any misplaced source pixel shows.
QImage quadrants(int w, int h) {
    // The halves come from integer division, so an odd side gives its extra column or row to the
    // right or bottom colour. At 2 x 2 each quadrant is a single pixel, and the tests use that
    // picture as a table of expected colours.
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y,
                           x < w / 2 ? (y < h / 2 ? 0xffff0000 : 0xff00ff00)
                                     : (y < h / 2 ? 0xff0000ff : 0xffffff00));
    return image;
}

// Paints only the given part of the view; its top left corner lands on (0, 0) of the result. Pixel
// (3, 3) of a tile that starts at (7, 4) is therefore view pixel (10, 7). The black fill gives
// pixels the view leaves unpainted a known colour that matches no quadrant.
QImage render(PictureView& view, const QRect& area) {
    QImage target(area.size(), QImage::Format_RGB32);
    target.fill(Qt::black);
    view.render(&target, QPoint(), QRegion(area));
    return target;
}

} // namespace

// The rows cover each direction of scaling and two where the sides differ: "reduced one way" keeps
// the width and cuts the height to a third, "mixed" makes the width four times as large and halves
// the height.
void TestPictureView::paintsEveryScale_data() {
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("displayed");
    QTest::newRow("unscaled") << QSize(40, 30) << QSize(40, 30);
    QTest::newRow("reduced") << QSize(400, 300) << QSize(100, 75);
    QTest::newRow("reduced one way") << QSize(400, 300) << QSize(400, 100);
    QTest::newRow("enlarged 2x") << QSize(40, 30) << QSize(80, 60);
    QTest::newRow("enlarged 16x") << QSize(40, 30) << QSize(640, 480);
    QTest::newRow("mixed") << QSize(40, 300) << QSize(160, 150);
}

void TestPictureView::paintsEveryScale() {
    QFETCH(QSize, picture);
    QFETCH(QSize, displayed);
    PictureView view;
    view.setPicture(quadrants(picture.width(), picture.height()));
    view.setDisplaySize(displayed.width(), displayed.height());
    // Display sizes count device pixels while size() is logical, so this equality needs a device
    // pixel ratio of 1.
    QCOMPARE(view.size(), displayed);
    // Whole, and again in four separate tiles: the same colours either way.
    const QImage whole = render(view, view.rect());
    const QImage source = quadrants(2, 2);
    const int w = displayed.width();
    const int h = displayed.height();
    // The probes sit near the quadrant centres, away from the seams where smooth scaling mixes
    // colours. For 40 x 30 they are (10, 7), (30, 7), (10, 22) and (30, 22).
    for (const QPoint probe : {QPoint(w / 4, h / 4), QPoint(3 * w / 4, h / 4),
                               QPoint(w / 4, 3 * h / 4), QPoint(3 * w / 4, 3 * h / 4)}) {
        // Maps the probe to its pixel in the 2 x 2 table: at width 40, x = 10 gives 20 / 40 = 0
        // and x = 30 gives 60 / 40 = 1.
        const QColor want = source.pixelColor(probe.x() * 2 / w, probe.y() * 2 / h);
        QCOMPARE(whole.pixelColor(probe), want);
        // Three pixels on every side of the probe put it at (3, 3) of the tile. A source offset
        // that is wrong only for partial repaints would show here and not in the whole image.
        const QRect tile(probe - QPoint(3, 3), QSize(7, 7));
        QCOMPARE(render(view, tile).pixelColor(3, 3), want);
    }
}

// 2 x 2 shown at 16 x 16 is a factor of 8, so each source pixel must fill a block of 8 x 8 and x /
// 8 names its column.
void TestPictureView::sharpBlocksFromFourTimes() {
    PictureView view;
    view.setPicture(quadrants(2, 2));
    view.setDisplaySize(16, 16);
    const QImage shown = render(view, view.rect());
    // Every pixel of a block has its source colour, right up to the edge.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            QCOMPARE(shown.pixelColor(x, y), quadrants(2, 2).pixelColor(x / 8, y / 8));
}

void TestPictureView::smoothBelowFourTimes() {
    PictureView view;
    view.setPicture(quadrants(2, 2));
    // A factor of 3, just below the switch to sharp blocks.
    view.setDisplaySize(6, 6);
    const QImage shown = render(view, view.rect());
    // The centre of pixel 2 falls at 2.5 / 3 = 0.83 in the source, between the pixel centres at
    // 0.5 and 1.5. Blending gives both red and blue there, while plain blocks would still be pure
    // red, as blue starts at pixel 3.
    const QColor edge = shown.pixelColor(2, 0);
    // Between red and blue: blended, not one of them.
    QVERIFY2(edge.red() > 0 && edge.blue() > 0, qPrintable(edge.name()));
}

void TestPictureView::keepsOneCopyForReducedViews() {
    PictureView view;
    view.setPicture(quadrants(800, 600));
    view.setDisplaySize(200, 150);
    // Setting a size makes no copy; the first paint does.
    QVERIFY(view.scaledCopySize().isEmpty());
    // Painting just a 50 x 50 corner still makes the copy for the whole 200 x 150 view, so that
    // later tiles can use it.
    render(view, QRect(0, 0, 50, 50));
    QCOMPARE(view.scaledCopySize(), QSize(200, 150));
    render(view, QRect(10, 10, 20, 20));
    QCOMPARE(view.scaledCopySize(), QSize(200, 150));
    // An enlarged view drops the copy and keeps none.
    view.setDisplaySize(1600, 1200);
    // The old copy goes with the size change itself, before anything is painted.
    QVERIFY(view.scaledCopySize().isEmpty());
    render(view, QRect(700, 500, 100, 100));
    QVERIFY(view.scaledCopySize().isEmpty());
    // Back to a reduced size: a new copy of that size only.
    view.setDisplaySize(400, 300);
    render(view, QRect(0, 0, 10, 10));
    QCOMPARE(view.scaledCopySize(), QSize(400, 300));
}

void TestPictureView::emptyPicturePaintsBackground() {
    PictureView view;
    // A null picture must not stop the view from taking a display size, as the probe at (5, 5)
    // needs a view that large.
    view.setPicture(QImage());
    view.setDisplaySize(20, 10);
    const QImage shown = render(view, view.rect());
    QCOMPARE(shown.pixelColor(5, 5), view.palette().window().color());
    // Negative sides count as 0.
    view.setDisplaySize(-5, -5);
    QCOMPARE(view.size(), QSize(0, 0));
    QVERIFY(view.grab().isNull() || view.grab().size().isEmpty());
}

void TestPictureView::rowsPaintAsPublished_data() {
    QTest::addColumn<QSize>("displayed");
    QTest::newRow("unscaled") << QSize(40, 30);
    QTest::newRow("enlarged") << QSize(80, 60);
    QTest::newRow("reduced") << QSize(20, 15);
}

// The view plays the painting side against a decode driven by hand.
void TestPictureView::rowsPaintAsPublished() {
    QFETCH(QSize, displayed);
    auto decoding = std::make_shared<DecodedPicture>(QString(), QSize(40, 30));
    QImage buffer(40, 30, QImage::Format_RGB32);
    buffer.fill(Qt::red);
    // The buffer is red down to its last row, yet only 10 rows are published. Background colour
    // further down thus proves that the view goes by the published count and not by what the
    // buffer holds.
    decoding->begin(buffer);
    decoding->rowsDone(10);
    PictureView view;
    QSignalSpy arrived(&view, &PictureView::pictureArrived);
    view.setPicture(PictureHandle(decoding));
    view.setDisplaySize(displayed.width(), displayed.height());
    // The size is known from the start of the decode, but picture() stays null until the finish.
    QCOMPARE(view.pictureSize(), QSize(40, 30));
    QVERIFY(view.picture().isNull());
    const QColor background = view.palette().window().color();
    // Displayed pixels per picture row: 1 unscaled, 2 enlarged, 0.5 reduced.
    const double sy = displayed.height() / 30.0;
    const int x = displayed.width() / 2;
    QImage shot = render(view, view.rect());
    QCOMPARE(shot.pixelColor(x, 0), QColor(Qt::red));
    // Rows 8 and 12 lie on either side of the published edge at 10 and leave room for blending.
    // Enlarged, the probes are y = 16 and 25 around the edge at 20; reduced, y = 4 and 7 around 5.
    QCOMPARE(shot.pixelColor(x, int(8 * sy)), QColor(Qt::red));
    QCOMPARE(shot.pixelColor(x, int(12 * sy) + 1), background);
    QCOMPARE(shot.pixelColor(x, displayed.height() - 1), background);

    decoding->rowsDone(30);
    decoding->finish(buffer);
    // The announcement needs the event loop, so this waits for it instead of checking at once.
    QTRY_COMPARE(arrived.size(), 1);
    QVERIFY(!view.picture().isNull());
    shot = render(view, view.rect());
    QCOMPARE(shot.pixelColor(x, displayed.height() - 1), QColor(Qt::red));
}

void TestPictureView::finishReachesViewsAtOnce_data() {
    QTest::addColumn<bool>("onWorker");
    QTest::addColumn<int>("views");
    QTest::newRow("this thread") << false << 1;
    QTest::newRow("worker thread") << true << 1;
    QTest::newRow("two views of one picture") << true << 2;
}

// The end of a decode reaches the views as a posted event, not on their next
// timer tick: delivering posted events alone (no timers) shows the whole
// picture, and a later tick does not announce it again.
void TestPictureView::finishReachesViewsAtOnce() {
    QFETCH(bool, onWorker);
    QFETCH(int, views);
    auto decoding = std::make_shared<DecodedPicture>(QString(), QSize(40, 30));
    QImage buffer(40, 30, QImage::Format_RGB32);
    buffer.fill(Qt::blue);
    decoding->begin(buffer);
    // Widgets and spies can't be copied or moved, hence the pointers. The spies are declared last
    // and so go before the views they watch.
    std::vector<std::unique_ptr<PictureView>> shown;
    std::vector<std::unique_ptr<QSignalSpy>> arrived;
    for (int i = 0; i < views; ++i) {
        shown.push_back(std::make_unique<PictureView>());
        arrived.push_back(std::make_unique<QSignalSpy>(shown.back().get(),
                                                       &PictureView::pictureArrived));
        shown.back()->setPicture(PictureHandle(decoding));
        shown.back()->setDisplaySize(40, 30);
        // Each view must hold the picture while it is still decoding, or the finish would have
        // nothing to tell it.
        QVERIFY(shown.back()->decoding());
    }
    const auto finish = [&] {
        decoding->rowsDone(30);
        decoding->finish(buffer);
    };
    if (onWorker) {
        std::unique_ptr<QThread> worker(QThread::create(finish));
        worker->start();
        // wait() blocks without running this thread's event loop, so whatever the worker posted is
        // still undelivered here.
        QVERIFY(worker->wait(10000));
    } else {
        finish();
    }
    QCoreApplication::sendPostedEvents();
    for (int i = 0; i < views; ++i) {
        QCOMPARE(arrived[i]->size(), 1);
        QVERIFY(!shown[i]->decoding());
        // Row 29 is the last one, so the picture is painted to its end.
        QCOMPARE(render(*shown[i], shown[i]->rect()).pixelColor(20, 29), QColor(Qt::blue));
    }
    // Now timers run as well; a second announcement from a tick would raise the count to 2.
    QTest::qWait(40);
    for (int i = 0; i < views; ++i)
        QCOMPARE(arrived[i]->size(), 1);
}

// A view that goes while its picture decodes is told nothing afterwards.
void TestPictureView::viewGoneBeforeFinish() {
    auto decoding = std::make_shared<DecodedPicture>(QString(), QSize(8, 8));
    QImage buffer(8, 8, QImage::Format_RGB32);
    buffer.fill(Qt::green);
    decoding->begin(buffer);
    // The view that stays proves that the finish is still announced after the other one has gone.
    PictureView stays;
    QSignalSpy arrived(&stays, &PictureView::pictureArrived);
    stays.setPicture(PictureHandle(decoding));
    {
        // The scope destroys this view while the decode is open, after it has taken the picture
        // and before the worker finishes.
        auto goes = std::make_unique<PictureView>();
        goes->setPicture(PictureHandle(decoding));
        QVERIFY(goes->decoding());
    }
    // No rowsDone() comes first: finish() alone must deliver the whole picture.
    std::unique_ptr<QThread> worker(QThread::create([&] { decoding->finish(buffer); }));
    worker->start();
    QVERIFY(worker->wait(10000));
    QCoreApplication::sendPostedEvents();
    QCOMPARE(arrived.size(), 1);
    QCOMPARE(stays.picture().pixelColor(0, 0), QColor(Qt::green));
}

KORVANE_TEST_MAIN(TestPictureView)
#include "test_pictureview.moc"
