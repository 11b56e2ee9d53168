// Draws the sample pictures that `make run` opens, so a fresh checkout has
// something real to show. Run: korvane-make-samples <samples folder>
#include "support/pictureencoders.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <cmath>
#include <cstdio>

namespace {

// Paints back to front: sky, sun, then hills, which may cover the sun's lower edge. At 800x500 the
// sun sits at (560, 225) with radius 50, and the hill line swings at most 35 pixels around y =
// 300.
QImage landscape(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient sky(0, 0, 0, h * 0.6);
    sky.setColorAt(0, QColor(40, 90, 180));
    sky.setColorAt(1, QColor(250, 200, 140));
    p.fillRect(img.rect(), sky);
    p.setBrush(QColor(255, 230, 120));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(w * 0.7, h * 0.45), h * 0.1, h * 0.1);
    p.setBrush(QColor(40, 110, 60));
    QPolygonF hills;
    // The two bottom corners close the outline. With a width that is not a multiple of 8, the last
    // crest point falls short of the right edge and the outline slopes from there to the corner.
    hills << QPointF(0, h);
    for (int x = 0; x <= w; x += 8)
        hills << QPointF(x, h * 0.6 + 25 * std::sin(x / 40.0) + 10 * std::sin(x / 13.0));
    hills << QPointF(w, h);
    p.drawPolygon(hills);
    return img;
}

QImage rings(int w, int h) {
    QImage img(w, h, QImage::Format_ARGB32);
    // A new QImage holds uninitialised pixels, and the area outside the rings is never painted.
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // Largest first, so each smaller ellipse leaves a band of the one before visible. The
    // outermost radius is 8/17 of the width, about 141 of 300 pixels, which keeps a clear margin.
    for (int i = 8; i > 0; --i) {
        p.setBrush(QColor::fromHsv((i * 40) % 360, 200, 230));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(w / 2.0, h / 2.0), w * i / 17.0, h * i / 17.0);
    }
    return img;
}

QImage checker(int w, int h, int cell) {
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y,
                         ((x / cell + y / cell) % 2) ? qRgb(230, 230, 230) : qRgb(60, 60, 160));
    return img;
}

// A quality of -1 leaves the choice to Qt's default for the format.
bool save(const QImage& img, const QDir& dir, const QString& name, const char* format,
          int quality = -1) {
    const bool ok = img.save(dir.filePath(name), format, quality);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(dir.filePath(name)));
    return ok;
}

bool saveBytes(const QByteArray& bytes, const QDir& dir, const QString& name) {
    QFile f(dir.filePath(name));
    // A short write counts as failure, as does a file that cannot be opened.
    const bool ok = f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(dir.filePath(name)));
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    // Qt picks its platform plugin while constructing the application, so this has to come first;
    // a value already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Checked after the application exists, because Qt takes the options it knows out of argc and
    // argv.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <samples folder>\n", argv[0]);
        return 2;
    }
    QDir dir(QString::fromLocal8Bit(argv[1]));
    dir.mkpath(QStringLiteral("."));
    bool ok = true;
    // &= does not short-circuit, so the remaining pictures are still written after a failure, and
    // the exit code becomes 1.
    ok &= save(landscape(800, 500), dir, QStringLiteral("landscape.jpg"), "JPEG", 85);
    ok &= save(rings(300, 300), dir, QStringLiteral("rings.png"), "PNG");
    ok &= save(checker(160, 120, 20), dir, QStringLiteral("checker.bmp"), "BMP");
    // Flipped left to right, which moves the sun's centre from x = 168 to x = 72.
    ok &= save(landscape(240, 360).mirrored(true, false), dir, QStringLiteral("portrait.jpg"),
               "JPEG", 80);
    // Formats only our own readers take.
    ok &= saveBytes(writeTga(rings(220, 160), TgaCase().set(&TgaCase::imageType, 10)), dir,
                    QStringLiteral("rings.tga"));
    ok &= saveBytes(
        writePcx(landscape(320, 200),
                 PcxCase().set(&PcxCase::planes, 3).set(&PcxCase::palette, PcxPalette::Header)),
        dir, QStringLiteral("landscape.pcx"));
    QFile list(dir.filePath(QStringLiteral("samples.plt")));
    if (list.open(QIODevice::WriteOnly)) {
        // Lines name pictures relative to the project folder, where `make run` starts.
        list.write("samples/landscape.jpg\nsamples/rings.png\nsamples/checker.bmp\nsamples/"
                   "portrait.jpg\nsamples/rings.tga\nsamples/landscape.pcx\n");
    } else {
        ok = false;
    }
    return ok ? 0 : 1;
}
