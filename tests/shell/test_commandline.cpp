/*
 * Feeds argument lists to parseCommandLine() and checks how it sorts them into an action, files,
 * arguments passed on to Qt and an error text; the help text and the sorting of dropped URLs are
 * checked as well. What an argument means can depend on which files exist, so initTestCase() first
 * creates a few in a temporary folder and makes that the working folder for the whole run. The
 * tables list arguments without the program name, and the test functions put "korvane" in front,
 * as in argv.
 */
#include "shell/openrequest.h"
#include "support/testsupport.h"

#include <QDir>
#include <QUrl>

// The command line: which arguments are files, in which order, and which
// ask for the help, the version or are refused.
class TestCommandLine : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void parse_data();
    void parse();
    void qtSeesOnlyItsOwnOptions_data();
    void qtSeesOnlyItsOwnOptions();
    void refusalNamesTheOption();
    void helpListsOurOptionsOnly();
    void newInstance_data();
    void newInstance();
    void dropsKeepLocalFilesOnly();

private:
    // Lives as long as the test object, so it is removed only after cleanupTestCase() has left the
    // folder.
    QTemporaryDir m_dir;
    QString m_previousDir;
};

using Action = CommandLine::Action;
// Lets the enum be a column type in the data tables, for addColumn and QFETCH.
Q_DECLARE_METATYPE(CommandLine::Action)

void TestCommandLine::initTestCase() {
    // Relative names are looked up in the working folder, as a shell hands
    // them over.
    m_previousDir = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_dir.path()));
    // Opening for writing is enough to create each file, and it closes at the end of each round.
    // The names with a dash look like options: "-x.jpg" resembles none that exists, while
    // "-platform" and "-reverse" are also options of Qt.
    for (const char* name : {"-x.jpg", "a.jpg", "b.jpg", "-platform", "-reverse"}) {
        QFile f(QString::fromLatin1(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
}

void TestCommandLine::cleanupTestCase() {
    // Steps out of the temporary folder before m_dir deletes it.
    QDir::setCurrent(m_previousDir);
}

void TestCommandLine::parse_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<Action>("action");
    QTest::addColumn<QStringList>("files");
    const QStringList none;
    QTest::newRow("nothing") << none << Action::Open << none;
    // Names without a leading dash are taken as they come: not sorted, not made absolute, and not
    // dropped when nothing exists under them.
    QTest::newRow("plain files keep their order")
        << QStringList{"b.jpg", "/no/such/z.png", "a.jpg", "show.plt", "pics"} << Action::Open
        << QStringList{"b.jpg", "/no/such/z.png", "a.jpg", "show.plt", "pics"};
    // Only the first "--" is a separator and disappears; the second one is already a file name,
    // like the option names around it.
    QTest::newRow("after -- everything is a file")
        << QStringList{"a.jpg", "--", "-y.jpg", "--version", "--", "-h"} << Action::Open
        << QStringList{"a.jpg", "-y.jpg", "--version", "--", "-h"};
    // This row and the next differ in one thing: "-x.jpg" was created in initTestCase() and
    // "-y.jpg" was not. An unknown option counts as a file only if that file exists.
    QTest::newRow("existing file named like an option")
        << QStringList{"b.jpg", "-x.jpg", "a.jpg"} << Action::Open
        << QStringList{"b.jpg", "-x.jpg", "a.jpg"};
    QTest::newRow("missing file named like an option")
        << QStringList{"a.jpg", "-y.jpg"} << Action::Error << none;
    QTest::newRow("lone dash is a file") << QStringList{"-"} << Action::Open << QStringList{"-"};
    QTest::newRow("--version") << QStringList{"--version"} << Action::Version << none;
    QTest::newRow("-v") << QStringList{"-v"} << Action::Version << none;
    // The files named before the option are still reported, although the action is no longer to
    // open them.
    QTest::newRow("version after files")
        << QStringList{"a.jpg", "--version"} << Action::Version << QStringList{"a.jpg"};
    QTest::newRow("--help") << QStringList{"--help"} << Action::Help << none;
    QTest::newRow("-h") << QStringList{"-h"} << Action::Help << none;
    QTest::newRow("--help-all is none of ours")
        << QStringList{"--help-all"} << Action::Error << none;
    // "-style" takes the next argument as its value, "--platform=offscreen" carries its own, and
    // "-reverse" has none, so "b.jpg" after it is a file again. A file called "-reverse" does
    // exist here, but Qt's option wins.
    QTest::newRow("Qt's options and their values are not files")
        << QStringList{"-style", "fusion", "a.jpg", "--platform=offscreen", "-reverse", "b.jpg"}
        << Action::Open << QStringList{"a.jpg", "b.jpg"};
}

void TestCommandLine::parse() {
    QFETCH(QStringList, args);
    QFETCH(Action, action);
    QFETCH(QStringList, files);
    const CommandLine parsed = parseCommandLine(QStringList{"korvane"} + args);
    QCOMPARE(parsed.action, action);
    // After an error the file list is left open; nothing is promised about it.
    if (action != Action::Error)
        QCOMPARE(parsed.files, files);
    // The error text is set exactly when the action is Error, so either can be used to detect a
    // refusal.
    QCOMPARE(parsed.error.isEmpty(), action != Action::Error);
}

void TestCommandLine::qtSeesOnlyItsOwnOptions_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("qt");
    QTest::addColumn<QStringList>("files");
    // The program name stays in front, as Qt expects in argv, and a separate value such as
    // "fusion" has to travel with its option.
    QTest::newRow("options with values, among files")
        << QStringList{"-style", "fusion", "a.jpg", "--platform=offscreen", "-reverse", "b.jpg"}
        << QStringList{"korvane", "-style", "fusion", "--platform=offscreen", "-reverse"}
        << QStringList{"a.jpg", "b.jpg"};
    // Files named like Qt's options: Qt must never see them.
    QTest::newRow("after --") << QStringList{"--", "-platform", "a.jpg", "-reverse"}
                              << QStringList{"korvane"}
                              << QStringList{"-platform", "a.jpg", "-reverse"};
    // The separator decides, not the name: the part before it may go to Qt, the part after it
    // never does.
    QTest::newRow("before and after --")
        << QStringList{"-reverse", "--", "-platform", "b.jpg"} << QStringList{"korvane", "-reverse"}
        << QStringList{"-platform", "b.jpg"};
    QTest::newRow("our own options")
        << QStringList{"a.jpg"} << QStringList{"korvane"} << QStringList{"a.jpg"};
}

void TestCommandLine::qtSeesOnlyItsOwnOptions() {
    QFETCH(QStringList, args);
    const CommandLine parsed = parseCommandLine(QStringList{"korvane"} + args);
    QCOMPARE(parsed.action, Action::Open);
    // QTEST compares with the named column of the current row, so no QFETCH is needed for it.
    QTEST(parsed.files, "files");
    QTEST(parsed.qtArguments, "qt");
}

void TestCommandLine::refusalNamesTheOption() {
    const CommandLine parsed = parseCommandLine({"korvane", "--frobnicate"});
    QCOMPARE(parsed.action, Action::Error);
    // Looks for the bare name, which leaves the wording and the dashes of the message free.
    QVERIFY2(parsed.error.contains("frobnicate"), qPrintable(parsed.error));
}

void TestCommandLine::helpListsOurOptionsOnly() {
    const QString help = commandLineHelp();
    QVERIFY(help.contains("--version"));
    QVERIFY(help.contains("--help"));
    QVERIFY(help.contains("--new-instance"));
    QVERIFY(help.contains("[file|folder...]"));
    QVERIFY2(!help.contains("platform"), qPrintable(help));
    // Qt's --help-all would promise a list of Qt's options we cannot print.
    QVERIFY2(!help.contains("help-all"), qPrintable(help));
}

void TestCommandLine::newInstance_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("newInstance");
    QTest::addColumn<QStringList>("files");
    QTest::newRow("asked for, among files")
        << QStringList{"a.jpg", "--new-instance", "b.jpg"} << true << QStringList{"a.jpg", "b.jpg"};
    QTest::newRow("not asked for") << QStringList{"a.jpg"} << false << QStringList{"a.jpg"};
    // After the separator even the program's own option is a file name and must not set the flag.
    QTest::newRow("after -- it is a file")
        << QStringList{"--", "--new-instance"} << false << QStringList{"--new-instance"};
}

void TestCommandLine::newInstance() {
    QFETCH(QStringList, args);
    const CommandLine parsed = parseCommandLine(QStringList{"korvane"} + args);
    QCOMPARE(parsed.action, Action::Open);
    QTEST(parsed.newInstance, "newInstance");
    QTEST(parsed.files, "files");
    // Never Qt's to read.
    QCOMPARE(parsed.qtArguments, QStringList{"korvane"});
}

void TestCommandLine::dropsKeepLocalFilesOnly() {
    const QList<QUrl> urls{QUrl::fromLocalFile("/pics/a b.jpg"), QUrl("https://example.org/c.jpg"),
                           QUrl("sftp://host/d.jpg"), QUrl::fromLocalFile("/pics/show.plt"),
                           QUrl("file:///pics/%C3%A9.png")};
    // Paths come back decoded and in the order of the URLs: the space is kept, and %C3%A9 becomes
    // the single letter é.
    QCOMPARE(localDropPaths(urls),
             (QStringList{"/pics/a b.jpg", "/pics/show.plt", QString::fromUtf8("/pics/é.png")}));
    // The counterpart of the call above: the URLs it passed over, in full, so that each dropped
    // URL here turns up in exactly one of the two lists.
    QCOMPARE(nonLocalDropUrls(urls),
             (QStringList{"https://example.org/c.jpg", "sftp://host/d.jpg"}));
    QVERIFY(localDropPaths({QUrl("https://example.org/c.jpg")}).isEmpty());
    // A file URL names a host: only this machine's files are ours to open.
    const QList<QUrl> hosts{QUrl("file://otherhost/pics/a.jpg"),
                            QUrl("file://localhost/pics/b.jpg"),
                            QUrl("file://LOCALHOST/pics/c.jpg")};
    // "localhost" in either case means this machine, just like no host at all; another host makes
    // even a file URL non-local.
    QCOMPARE(localDropPaths(hosts), (QStringList{"/pics/b.jpg", "/pics/c.jpg"}));
    QCOMPARE(nonLocalDropUrls(hosts), QStringList{"file://otherhost/pics/a.jpg"});
}

KORVANE_TEST_MAIN(TestCommandLine)
#include "test_commandline.moc"
