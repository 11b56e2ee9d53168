// Launch until the first paint that shows picture pixels, against a bare Qt
// program showing one empty window, measured as processes in the same run.
// Under a private Xvfb when there is one, else on the offscreen platform.
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kLaunches = 7;

QImage photoLike(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    QRandomGenerator rng(5);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int n = int(rng.bounded(24u));
            line[x] = qRgb((x * 255 / w + n) & 255, (y * 255 / h + n) & 255, ((x + y) / 40 + n) & 255);
        }
    }
    return img;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// One launch: the milliseconds the program reports, or -1.
double launch(const QString& program, const QStringList& args, const QProcessEnvironment& env) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start(program, args);
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return -1;
    }
    const QByteArray out = p.readAllStandardOutput();
    const qsizetype at = out.indexOf("first_paint_ms ");
    if (at < 0)
        return -1;
    return out.mid(at + 15).split('\n').first().toDouble();
}

// A private X server with a 1920 x 1080 screen; stopped when this goes.
struct PrivateXServer {
    QProcess server;
    QString display;
    bool start() {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty())
            return false;
        server.start(xvfb, {"-displayfd", "1", "-screen", "0", "1920x1080x24", "-nolisten", "tcp"});
        if (!server.waitForStarted() || !server.waitForReadyRead(10000))
            return false;
        display = QStringLiteral(":") + QString::fromLatin1(server.readLine().trimmed());
        return display.size() > 1;
    }
    ~PrivateXServer() {
        if (server.state() != QProcess::NotRunning) {
            server.terminate();
            server.waitForFinished(5000);
        }
    }
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString hd = dir.filePath(QStringLiteral("hd.jpg"));
    const QString big = dir.filePath(QStringLiteral("24mp.jpg"));
    photoLike(1920, 1080).save(hd, "JPEG", 90);
    photoLike(6000, 4000).save(big, "JPEG", 90);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KORVANE_REPORT_FIRST_PAINT"), QStringLiteral("1"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
    PrivateXServer x;
    if (x.start()) {
        env.insert(QStringLiteral("DISPLAY"), x.display);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    } else if (!env.contains(QStringLiteral("QT_QPA_PLATFORM"))) {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    }

    // Interleaved, so a busy moment of the machine hits all three alike.
    std::vector<double> bare, hdMs, bigMs;
    for (int i = 0; i < kLaunches; ++i) {
        const double b = launch(QStringLiteral(BARE_QT_BINARY), {}, env);
        const double h = launch(QStringLiteral(KORVANE_BINARY), {hd}, env);
        const double g = launch(QStringLiteral(KORVANE_BINARY), {big}, env);
        if (b < 0 || h < 0 || g < 0) {
            std::fprintf(stderr, "bench_launch: a launch did not report its first paint\n");
            return 1;
        }
        bare.push_back(b);
        hdMs.push_back(h);
        bigMs.push_back(g);
    }
    std::printf("launch_paint_bare_qt_ms %.1f ms\n", median(bare));
    std::printf("launch_paint_1080p_ms %.1f ms\n", median(hdMs));
    std::printf("launch_paint_24mp_ms %.1f ms\n", median(bigMs));
    std::printf("launch_paint_1080p_vs_bare_qt_ratio %.3f ratio\n", median(hdMs) / median(bare));
    std::printf("launch_paint_24mp_vs_bare_qt_ratio %.3f ratio\n", median(bigMs) / median(bare));
    return 0;
}
