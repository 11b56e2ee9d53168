#include "shell/busname.h"
#include "shell/handover.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// A child whose output comes through a pipe, as dbus-launch's does: the
// read end and the process, noted as the launcher notes them.
struct Lookup {
    int readEnd = -1;
    pid_t pid = 0;

    bool start(const QByteArray& script) {
        int out[2];
        if (::pipe(out) != 0)
            return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addclose(&actions, out[1]);
        QByteArray sh = "sh", c = "-c", body = script;
        char* args[] = {sh.data(), c.data(), body.data(), nullptr};
        const int failed = ::posix_spawn(&pid, "/bin/sh", &actions, nullptr, args, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        readEnd = out[0];
        if (failed == 0)
            qputenv(busname::kDisplayBusLookup,
                    QByteArray::number(readEnd) + ' ' + QByteArray::number(pid));
        return failed == 0;
    }
    bool readEndOpen() const { return ::fcntl(readEnd, F_GETFD) >= 0; }
    // Whether someone reaped the process already. Never signals it: once
    // reaped, its number may belong to another process.
    bool reaped() const {
        errno = 0;
        return ::waitpid(pid, nullptr, WNOHANG) < 0 && errno == ECHILD;
    }
    // A lookup left running: still ours to stop, reap and close.
    void stop() {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        ::close(readEnd);
    }
};

QString machineId() {
    for (const char* path : {"/var/lib/dbus/machine-id", "/etc/machine-id"}) {
        QFile file{QString::fromLatin1(path)};
        if (file.open(QIODevice::ReadOnly))
            return QString::fromLatin1(file.readAll().trimmed());
    }
    return {};
}

} // namespace

// Without a session bus, the launcher asks dbus-launch for the display's bus
// and the frame takes the answer.
class TestDisplayBus : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void lookupAnswer_data();
    void lookupAnswer();
    void slowLookupIsNotWaitedFor();
    void notesThatAreNotALookup_data();
    void notesThatAreNotALookup();
    void launcherLooksUpTheDisplaysBus();
};

void TestDisplayBus::lookupAnswer_data() {
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QByteArray>("address");
    // dbus-launch's binary answer: the address, a NUL, its pid and window id.
    QTest::newRow("answer") << QByteArray("printf 'unix:path=/tmp/b,guid=7\\000PIDWINDOWID'")
                            << QByteArray("unix:path=/tmp/b,guid=7");
    QTest::newRow("failed") << QByteArray("printf 'unix:path=/tmp/b\\000PIDW'; exit 1")
                            << QByteArray();
    QTest::newRow("no NUL") << QByteArray("printf 'unix:path=/tmp/b'") << QByteArray();
    QTest::newRow("empty address") << QByteArray("printf '\\000PIDW'") << QByteArray();
    QTest::newRow("nothing") << QByteArray("exit 0") << QByteArray();
}

void TestDisplayBus::lookupAnswer() {
    QFETCH(QByteArray, script);
    QFETCH(QByteArray, address);
    Lookup lookup;
    QVERIFY(lookup.start(script));
    QCOMPARE(takeDisplayBusLookup(30000), address);
    QVERIFY(!qEnvironmentVariableIsSet(busname::kDisplayBusLookup));
    QVERIFY(!lookup.readEndOpen());
    QVERIFY2(lookup.reaped(), "the lookup's process was left unreaped");
}

void TestDisplayBus::slowLookupIsNotWaitedFor() {
    Lookup lookup;
    QVERIFY(lookup.start("exec sleep 30"));
    QCOMPARE(takeDisplayBusLookup(50), QByteArray());
    QVERIFY(!qEnvironmentVariableIsSet(busname::kDisplayBusLookup));
    // Left open for a late answer, but not to what the frame starts.
    QVERIFY(lookup.readEndOpen());
    QCOMPARE(::fcntl(lookup.readEnd, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
    QVERIFY(!lookup.reaped());
    lookup.stop();
}

void TestDisplayBus::notesThatAreNotALookup_data() {
    QTest::addColumn<QByteArray>("note");
    QTest::newRow("words") << QByteArray("pipe child");
    QTest::newRow("one number") << QByteArray("7");
    QTest::newRow("standard output") << QByteArray("1 1");
    QTest::newRow("regular file") << QByteArray("FILE 1");
}

void TestDisplayBus::notesThatAreNotALookup() {
    QFETCH(QByteArray, note);
    QFile file(QDir::temp().filePath(QStringLiteral("korvane-displaybus-note")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    note.replace("FILE", QByteArray::number(file.handle()));
    qputenv(busname::kDisplayBusLookup, note);
    QCOMPARE(takeDisplayBusLookup(30000), QByteArray());
    QVERIFY(!qEnvironmentVariableIsSet(busname::kDisplayBusLookup));
    // A descriptor that is not the lookup's pipe is left alone.
    QVERIFY(::fcntl(file.handle(), F_GETFD) >= 0);
    QVERIFY(::fcntl(1, F_GETFD) >= 0);
    file.remove();
}

void TestDisplayBus::launcherLooksUpTheDisplaysBus() {
    if (qEnvironmentVariableIsEmpty("DISPLAY") ||
        !QFile::exists(QStringLiteral("/usr/bin/dbus-launch")))
        QSKIP("needs an X server and dbus-launch");
    // The display's bus as libdbus would find it.
    QProcess direct;
    direct.start(QStringLiteral("/usr/bin/dbus-launch"),
                 {QStringLiteral("--autolaunch"), machineId(), QStringLiteral("--binary-syntax"),
                  QStringLiteral("--close-stderr")});
    QVERIFY(direct.waitForFinished(30000));
    const QByteArray expected = direct.readAllStandardOutput().split('\0').first();
    QVERIFY2(expected.startsWith("unix:"), expected.constData());

    // A copy of the launcher with the probe as the frame it starts.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString launcher = dir.filePath(QStringLiteral("korvane"));
    QVERIFY(QFile::copy(QStringLiteral(KORVANE_BINARY), launcher));
    QVERIFY(QFile(launcher).setPermissions(QFile::ReadOwner | QFile::ExeOwner));
    QVERIFY(QFile::link(QStringLiteral(DISPLAY_BUS_PROBE),
                        dir.filePath(QStringLiteral("korvane-frame"))));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("runtime")));

    const auto probe = [&](const QMap<QString, QString>& set) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.filePath(QStringLiteral("runtime")));
        for (auto it = set.begin(); it != set.end(); ++it)
            env.insert(it.key(), it.value());
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(launcher, {QStringLiteral("--new-instance"), QStringLiteral("x.jpg")});
        return p.waitForFinished(30000) ? p.readAllStandardOutput() : QByteArray("hung");
    };
    QCOMPARE(probe({}), "noted 1\naddress " + expected + "\nnote_gone 1\nnothing_to_reap 1\n");
    // With a session bus there is nothing to look up.
    QCOMPARE(
        probe({{QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nowhere")}}),
        QByteArray("noted 0\naddress \nnote_gone 1\nnothing_to_reap 1\n"));
}

QTEST_GUILESS_MAIN(TestDisplayBus)
#include "test_displaybus.moc"
