// Launch until the first paint that shows picture pixels, against a bare Qt
// program showing one empty window, measured as processes in the same run.
// Under a private Xvfb when there is one, else on the offscreen platform.
#include "benchreport.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <vector>

namespace {

// One launch differs from the next by a tenth on a shared machine; the
// median of eleven moves by a few hundredths from run to run.
constexpr int kLaunches = 11;

QImage photoLike(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    QRandomGenerator rng(5);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int n = int(rng.bounded(24u));
            line[x] =
                qRgb((x * 255 / w + n) & 255, (y * 255 / h + n) & 255, ((x + y) / 40 + n) & 255);
        }
    }
    return img;
}

using bench::median;

// Where a launch's time went: each stage's milliseconds since the start,
// and the main thread's processor time, by stage name.
using Stages = std::map<QByteArray, std::pair<std::vector<double>, std::vector<double>>>;

void collectStages(const QByteArray& out, Stages* stages) {
    for (const QByteArray& line : out.split('\n')) {
        const QList<QByteArray> f = line.split(' ');
        if (f.size() == 4 && f[0] == "launch_stage_ms") {
            (*stages)[f[1]].first.push_back(f[2].toDouble());
            (*stages)[f[1]].second.push_back(f[3].toDouble());
        }
    }
}

// One launch: the milliseconds the program reports, or -1.
double launch(const QString& program, const QStringList& args, const QProcessEnvironment& env,
              Stages* stages = nullptr) {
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
    if (stages)
        collectStages(out, stages);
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

// A private session bus for the hand-over launches; stopped when this goes.
struct PrivateBus {
    QProcess daemon;
    QString address;
    bool start() {
        daemon.start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--print-address=1"});
        if (!daemon.waitForStarted() || !daemon.waitForReadyRead(10000))
            return false;
        address = QString::fromLatin1(daemon.readLine().trimmed());
        return !address.isEmpty();
    }
    ~PrivateBus() {
        if (daemon.state() != QProcess::NotRunning) {
            daemon.terminate();
            daemon.waitForFinished(5000);
        }
    }
};

double clockMs() {
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

// A frame without pictures waits on the bus; a second launch hands it the
// picture. Milliseconds from the second launch's start to the frame's paint
// of the picture, or -1.
double handOver(const QString& picture, QProcessEnvironment env, const QString& bus) {
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus);
    QProcess frame;
    frame.setProcessEnvironment(env);
    frame.start(QStringLiteral(KORVANE_BINARY), {});
    bool serving = false;
    {
        QDBusConnection connection = QDBusConnection::connectToBus(bus, QStringLiteral("bench"));
        for (QDeadlineTimer limit(30000); !serving && !limit.hasExpired(); QThread::msleep(20))
            serving =
                connection.interface()->isServiceRegistered(QStringLiteral("com.quorvell.Korvane"));
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("bench"));
    double ms = -1;
    if (serving) {
        // The frame has finished its own start before the next launch comes.
        QThread::msleep(500);
        QProcess second;
        second.setProcessEnvironment(env);
        const double started = clockMs();
        second.start(QStringLiteral(KORVANE_BINARY), {picture});
        const bool handed = second.waitForFinished(30000) && second.exitCode() == 0 &&
                            !second.readAllStandardOutput().contains("first_paint");
        if (handed && frame.waitForFinished(30000)) {
            const QByteArray out = frame.readAllStandardOutput();
            const qsizetype at = out.indexOf("first_paint_clock_ms ");
            if (at >= 0)
                ms = out.mid(at + 21).split('\n').first().toDouble() - started;
        }
    }
    if (frame.state() != QProcess::NotRunning) {
        frame.kill();
        frame.waitForFinished();
    }
    return ms;
}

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
    Stages stages;
    for (int i = 0; i < kLaunches; ++i) {
        const double b = launch(QStringLiteral(BARE_QT_BINARY), {}, env);
        const double h =
            launch(QStringLiteral(KORVANE_BINARY), {"--new-instance", hd}, env, &stages);
        const double g = launch(QStringLiteral(KORVANE_BINARY), {"--new-instance", big}, env);
        if (b < 0 || h < 0 || g < 0) {
            std::fprintf(stderr, "bench_launch: a launch did not report its first paint\n");
            return 1;
        }
        bare.push_back(b);
        hdMs.push_back(h);
        bigMs.push_back(g);
    }
    // The hand-over to a running frame, on a bus of its own.
    PrivateBus bus;
    std::vector<double> second;
    if (bus.start()) {
        for (int i = 0; i < kLaunches; ++i)
            second.push_back(handOver(hd, env, bus.address));
    }
    if (second.empty() || *std::min_element(second.begin(), second.end()) < 0) {
        std::fprintf(stderr, "bench_launch: a hand-over to the running frame failed\n");
        return 1;
    }
    std::printf("second_launch_paint_1080p_ms %.1f ms\n", median(second));
    std::printf("second_launch_paint_1080p_vs_bare_qt_ratio %.3f ratio\n",
                median(second) / median(bare));
    for (const auto& [name, times] : stages) {
        std::printf("launch_1080p_stage_%s_ms %.1f ms\n", name.constData(), median(times.first));
        std::printf("launch_1080p_stage_%s_cpu_ms %.1f ms\n", name.constData(),
                    median(times.second));
    }
    std::printf("launch_paint_bare_qt_ms %.1f ms\n", median(bare));
    std::printf("launch_paint_1080p_ms %.1f ms\n", median(hdMs));
    std::printf("launch_paint_24mp_ms %.1f ms\n", median(bigMs));
    std::printf("launch_paint_1080p_vs_bare_qt_ratio %.3f ratio\n", median(hdMs) / median(bare));
    std::printf("launch_paint_24mp_vs_bare_qt_ratio %.3f ratio\n", median(bigMs) / median(bare));
    return 0;
}
