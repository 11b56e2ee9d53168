// On a dense screen (run with QT_SCALE_FACTOR set) every size the scaling
// commands give is in device pixels: 100 % puts one picture pixel on one
// screen pixel, copied, and fit, zoom and the size box give the same numbers
// as at scale 1.
#include "shell/OpenDialog.h"
#include "shell/UImgView.h"
#include "shell/app.h"
#include "slides/PictureView.h"
#include "slides/UMDISlide.h"
#include "support/testsupport.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <cmath>

class TestHighDpi : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void hundredPercentIsDevicePixels_data();
    void hundredPercentIsDevicePixels();
    void fitAndZoomCountDevicePixels();
    void fitAfterSizingTheWindowKeepsTheSize();
    void sizeBoxCountsDevicePixels();
    void iconsDrawnAtDeviceSize();

private:
    TFrmSlide* openRestored(const QString& file);
    QString picture(const QString& name, const QImage& image);
    // The logical widget size that holds a size in device pixels.
    QSize holding(QSize device) const;
    qreal ratio() const { return Form1->devicePixelRatioF(); }
    QString sizeText() const { return Form1->CBSize->currentText(); }

    QTemporaryDir* m_dir = nullptr;
};

namespace {

// Neighbouring pixels all differ, so any resampling or offset shows.
QImage speckled(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint v = uint(x * 2654435761u) ^ uint(y * 40503u) ^ uint((x + y) * 97u);
            image.setPixel(x, y, 0xff000000u | (v & 0xffffffu));
        }
    return image;
}

} // namespace

void TestHighDpi::initTestCase() {
    const QByteArray factor = qgetenv("QT_SCALE_FACTOR");
    QVERIFY2(!factor.isEmpty(), "run with QT_SCALE_FACTOR set");
    createMainWindows();
    QCOMPARE(Form1->devicePixelRatioF(), factor.toDouble());
    destroyMainWindows();
}

void TestHighDpi::init() {
    m_dir = new QTemporaryDir;
    createMainWindows();
    Form1->resize(1400, 1000);
    Form1->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form1));
}

void TestHighDpi::cleanup() {
    destroyMainWindows();
    delete m_dir;
    m_dir = nullptr;
}

QString TestHighDpi::picture(const QString& name, const QImage& image) {
    const QString path = m_dir->filePath(name);
    if (!image.save(path))
        qFatal("could not write %s", qPrintable(path));
    return path;
}

QSize TestHighDpi::holding(QSize device) const {
    return {int(std::ceil(device.width() / ratio() - 1e-6)),
            int(std::ceil(device.height() / ratio() - 1e-6))};
}

TFrmSlide* TestHighDpi::openRestored(const QString& file) {
    Form1->OpenDialog1->prepareAnswer({file});
    Form1->Open1Click();
    TFrmSlide* slide = Form1->activeSlide();
    if (!slide)
        return nullptr;
    slide->subWindow()->showNormal();
    // The client of the scale-1 numbers, 604 x 404, in device pixels.
    slide->setClientDeviceSize(604, 404);
    if (slide->size() != holding(QSize(604, 404)))
        return nullptr;
    return slide;
}

void TestHighDpi::hundredPercentIsDevicePixels_data() {
    QTest::addColumn<QSize>("size");
    QTest::newRow("400 x 300") << QSize(400, 300);
    QTest::newRow("odd sides") << QSize(301, 199);
}

void TestHighDpi::hundredPercentIsDevicePixels() {
    QFETCH(QSize, size);
    const QImage source = speckled(size.width(), size.height());
    TFrmSlide* s = openRestored(picture("speckled.png", source));
    QVERIFY(s);
    QTRY_VERIFY(!s->picture().isNull());
    QCOMPARE(sizeText(), QStringLiteral("100%"));
    PictureView* view = s->Image1;
    QCOMPARE(view->size(), holding(size));
    // Grabbed at the screen's density: the device pixels as painted.
    QImage shot = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QVERIFY(shot.width() >= size.width() && shot.height() >= size.height());
    shot = shot.copy(QRect(QPoint(0, 0), size));
    shot.setDevicePixelRatio(1.0);
    int wrong = 0;
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            wrong += shot.pixel(x, y) != source.pixel(x, y);
    QCOMPARE(wrong, 0);
}

void TestHighDpi::fitAndZoomCountDevicePixels() {
    TFrmSlide* s = openRestored(picture("wide.png", speckled(1000, 500)));
    QVERIFY(s);
    PictureView* view = s->Image1;
    QCOMPARE(view->size(), holding(QSize(1000, 500)));

    Form1->SBtnFit2Screen->click();
    QCOMPARE(view->size(), holding(QSize(600, 300)));
    QCOMPARE(sizeText(), QStringLiteral("60%"));
    // The fitted picture is whole in the window: nothing to scroll.
    // The scroll bars of the 100 % view go with the next layout pass.
    QTRY_VERIFY(!s->ScrollBox1->horizontalScrollBar()->isVisible());
    QTRY_VERIFY(!s->ScrollBox1->verticalScrollBar()->isVisible());
    const QSize room = s->ScrollBox1->viewport()->size() * ratio();
    QVERIFY(room.width() >= 600 && room.height() >= 300);

    Form1->SBtnZoomOut->click();
    QCOMPARE(view->size(), holding(QSize(300, 150)));
    QCOMPARE(sizeText(), QStringLiteral("30%"));
    Form1->SBtnScreen2Bitmap->click();
    QCOMPARE(s->size(), holding(QSize(304, 154)));
    const QSize client = s->ScrollBox1->viewport()->size() * ratio();
    QVERIFY(client.width() >= 300 && client.height() >= 150);
    QTRY_VERIFY(!s->ScrollBox1->horizontalScrollBar()->isVisible());

    Form1->SBtnZoomIn->click();
    Form1->SBtnZoomIn->click();
    QCOMPARE(view->size(), holding(QSize(1200, 600)));
    QCOMPARE(sizeText(), QStringLiteral("120%"));
}

// A window sized to its picture holds it exactly, also where its client
// spans a fractional number of device pixels (304 at ratio 1.25): fitting
// the picture then leaves it at 100 %.
void TestHighDpi::fitAfterSizingTheWindowKeepsTheSize() {
    TFrmSlide* s = openRestored(picture("small.png", speckled(300, 150)));
    QVERIFY(s);
    QTRY_VERIFY(!s->picture().isNull());
    Form1->SBtnScreen2Bitmap->click();
    QCOMPARE(s->size(), holding(QSize(304, 154)));
    Form1->SBtnFit2Screen->click();
    QCOMPARE(s->Image1->displaySize(), QSize(300, 150));
    QCOMPARE(sizeText(), QStringLiteral("100%"));
}

void TestHighDpi::sizeBoxCountsDevicePixels() {
    TFrmSlide* s = openRestored(picture("wide.png", speckled(1000, 500)));
    QVERIFY(s);
    Form1->CBSize->lineEdit()->selectAll();
    QTest::keyClicks(Form1->CBSize->lineEdit(), QStringLiteral("25"));
    QCOMPARE(s->Image1->size(), holding(QSize(250, 125)));
    Form1->CBSize->lineEdit()->selectAll();
    QTest::keyClicks(Form1->CBSize->lineEdit(), QStringLiteral("300"));
    QCOMPARE(s->Image1->size(), holding(QSize(3000, 1500)));
}

// Every toolbar icon and the window icon come out at the screen's own pixel
// size, drawn for it rather than enlarged from a smaller drawing.
void TestHighDpi::iconsDrawnAtDeviceSize() {
    int checked = 0;
    for (QToolButton* button : Form1->findChildren<QToolButton*>()) {
        if (button->icon().isNull() || !button->isVisible())
            continue;
        const QSize logical = button->iconSize();
        const QPixmap pixmap = button->icon().pixmap(logical, ratio());
        QCOMPARE(pixmap.devicePixelRatio(), ratio());
        QCOMPARE(pixmap.deviceIndependentSize().toSize(), logical);
        QCOMPARE(pixmap.size(), logical * ratio());
        // Not the scale-1 drawing enlarged: that has fewer distinct pixels
        // along any edge of the drawing.
        const QImage sharp = pixmap.toImage();
        const QImage enlarged = button->icon()
                                    .pixmap(logical, 1.0)
                                    .toImage()
                                    .scaled(sharp.size())
                                    .convertToFormat(sharp.format());
        QVERIFY2(sharp != enlarged, qPrintable(button->objectName()));
        ++checked;
    }
    QVERIFY(checked >= 5);
    const QIcon window = Form1->windowIcon();
    QCOMPARE(window.pixmap(QSize(48, 48), ratio()).size(), QSize(48, 48) * ratio());
}

QTEST_MAIN(TestHighDpi)
#include "test_highdpi.moc"
