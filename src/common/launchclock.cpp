#include "common/launchclock.h"

#include <QCoreApplication>
#include <QFile>
#include <QMetaObject>
#include <cstdio>
#include <cstdlib>

#ifdef Q_OS_LINUX
#include <ctime>
#include <unistd.h>
#endif

double msSinceProcessStart() {
#ifdef Q_OS_LINUX
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // Field 22 (start time, clock ticks after boot) counts from the one
    // after the command name, which may itself hold blanks.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 20)
        return -1;
    const double started = fields[19].toDouble() * 1000.0 / double(sysconf(_SC_CLK_TCK));
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6 - started;
#else
    return -1;
#endif
}

void reportFirstPicturePaint() {
    static const bool wanted = std::getenv("KORVANE_REPORT_FIRST_PAINT") != nullptr;
    static bool reported = false;
    if (!wanted || reported)
        return;
    reported = true;
    std::printf("first_paint_ms %.1f\n", msSinceProcessStart());
#ifdef Q_OS_LINUX
    // The same moment on the clock every process shares, for a benchmark
    // that times a paint from another process's start (a hand-over).
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    std::printf("first_paint_clock_ms %.1f\n",
                double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6);
#endif
    std::fflush(stdout);
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                              Qt::QueuedConnection);
}

namespace {

// The calling thread's processor time: unlike the clock on the wall, hardly
// moved by other programs on a busy machine.
double mainThreadCpuMs() {
#ifdef Q_OS_LINUX
    timespec used{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
    return double(used.tv_sec) * 1000.0 + double(used.tv_nsec) / 1e6;
#else
    return -1;
#endif
}

} // namespace

void markLaunchStage(const char* name) {
    static const bool wanted = std::getenv("KORVANE_REPORT_FIRST_PAINT") != nullptr;
    if (wanted)
        std::printf("launch_stage_ms %s %.1f %.1f\n", name, msSinceProcessStart(),
                    mainThreadCpuMs());
}
