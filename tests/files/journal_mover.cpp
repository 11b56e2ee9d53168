// Moves files through the program's file operations and its journal, to be
// killed midway by test_recovery.
//
//   journal_mover JOURNAL at N FROM TO...   dies by SIGKILL at the Nth step
//                                            point of the moves FROM -> TO
//   journal_mover JOURNAL cycle DIR1 DIR2 NAME...
//                                            moves the names back and forth
//                                            until killed; prints "ready"
#include "files/fileoperations.h"
#include "files/journal.h"
#include "platform/fileops.h"

#include <QCoreApplication>
#include <csignal>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 5)
        return 2;
    FileOperations ops(args[1]);
    if (args[2] == QLatin1String("at")) {
        const int killAt = args[3].toInt();
        int points = 0;
        const auto point = [&] {
            if (++points == killAt)
                std::raise(SIGKILL);
        };
        Journal::setTestHook([&](const char*) { point(); });
        setBeforePublishHook([&](const QString&) { point(); });
        setAfterPublishHook([&](const QString&) { point(); });
        for (int i = 4; i + 1 < args.size(); i += 2)
            if (!ops.transfer(false, args[i], args[i + 1]).ok())
                return 3;
        return 0;
    }
    const QString dirs[2] = {args[3], args[4]};
    bool told = false;
    for (int round = 0;; ++round) {
        for (int i = 5; i < args.size(); ++i) {
            const QString from = dirs[round % 2] + u'/' + args[i];
            const QString to = dirs[(round + 1) % 2] + u'/' + args[i];
            if (!ops.transfer(false, from, to).ok())
                return 3;
            if (!told) {
                std::puts("ready");
                std::fflush(stdout);
                told = true;
            }
        }
    }
}
