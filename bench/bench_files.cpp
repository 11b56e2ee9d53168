// Free-name suggestion in a large folder and moves across file systems.
#include "files/freename.h"
#include "platform/fileops.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

namespace {

void report(const char* name, double value, const char* unit) {
    std::printf("%s %.3f %s\n", name, value, unit);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    constexpr int entries = 10000;
    for (int i = 0; i < entries; ++i) {
        QFile f(folder.filePath(QStringLiteral("IMG_%1.jpg").arg(i, 5, 10, QLatin1Char('0'))));
        if (!f.open(QIODevice::WriteOnly))
            return 1;
    }
    const QString typed = folder.filePath(QStringLiteral("IMG_00042.jpg"));
    constexpr int rounds = 20;
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < rounds; ++i)
        if (SuggestFreeName(typed).path.isEmpty())
            return 1;
    report("freename_suggest_10000_entries", double(t.nsecsElapsed()) / rounds / 1e6, "ms");

    // /dev/shm is a file system of its own on most machines; the figure is
    // then the copy, sync and publish path of a move.
    QTemporaryDir shm(QStringLiteral("/dev/shm/bench-files-XXXXXX"));
    const QString source = folder.filePath(QStringLiteral("big.bin"));
    {
        QFile f(source);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        const QByteArray block(1 << 20, 'x');
        for (int i = 0; i < 64; ++i)
            f.write(block);
    }
    if (shm.isValid()) {
        t.restart();
        const FileOpResult r = moveFile(source, shm.filePath(QStringLiteral("big.bin")));
        if (!r.ok())
            return 1;
        report("fileops_move_other_fs_64mb", 64.0 / (double(t.nsecsElapsed()) / 1e9), "MB/s");
    }
    return 0;
}
