#pragma once

#include <QDeadlineTimer>
#include <QMap>
#include <QProcess>
#include <QTest>

// Runs the program as a second launch while this process keeps serving its
// own frame, which must answer while the launch waits. Should the launch
// start a frame of its own, that frame ends at its first paint. Its exit
// code, or -1 when it crashed or had to be stopped.
inline int servedLaunch(const QString& program, const QStringList& args,
                        const QMap<QString, QString>& environment,
                        const QString& workingDir = QString(), QByteArray* out = nullptr) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (auto it = environment.begin(); it != environment.end(); ++it)
        env.insert(it.key(), it.value());
    env.insert(QStringLiteral("KORVANE_REPORT_FIRST_PAINT"), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    if (!workingDir.isEmpty())
        p.setWorkingDirectory(workingDir);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(program, args);
    for (QDeadlineTimer limit(60000); p.state() != QProcess::NotRunning && !limit.hasExpired();)
        QTest::qWait(10);
    if (out)
        *out = p.readAllStandardOutput();
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished();
        return -1;
    }
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}
