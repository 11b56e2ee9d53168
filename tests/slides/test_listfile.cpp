/*
 * Checks list files at two levels: cutting raw bytes into lines, and reading a path, which must
 * end in lines or in an InputOutputError. The table-driven tests pair a _data method, which fills
 * the rows, with the method of the same name, which runs once for each row. Cases that touch the
 * disk make their own QTemporaryDir, so nothing is shared and order does not matter. Recognising a
 * list by its name and sorting paths are checked on strings alone.
 */
#include "common/errors.h"
#include "slides/listfile.h"
#include "support/testsupport.h"

#include <sys/stat.h>

class TestListFile : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void splitsLines_data();
    void splitsLines();
    void recognisesListFiles_data();
    void recognisesListFiles();
    void unreadableFileIsAnInputOutputError();
    void onlyRegularFilesUpToTheCap_data();
    void onlyRegularFilesUpToTheCap();
    void sortsIgnoringCase();
};

void TestListFile::splitsLines_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("CR LF") << QByteArray("a.jpg\r\nb.jpg\r\n") << QStringList{"a.jpg", "b.jpg"};
    QTest::newRow("LF") << QByteArray("a.jpg\nb.jpg\n") << QStringList{"a.jpg", "b.jpg"};
    QTest::newRow("CR") << QByteArray("a.jpg\rb.jpg\r") << QStringList{"a.jpg", "b.jpg"};
    QTest::newRow("no last line end")
        << QByteArray("a.jpg\nb.jpg") << QStringList{"a.jpg", "b.jpg"};
    // The ends here are CR LF, CR LF and LF, which gives "a", two empty lines and "b". Counting CR
    // and LF apart would give more empty lines.
    QTest::newRow("empty lines kept")
        << QByteArray("a\r\n\r\n\nb") << QStringList{"a", "", "", "b"};
    QTest::newRow("LF CR is two ends") << QByteArray("a\n\rb") << QStringList{"a", "", "b"};
    QTest::newRow("blanks kept") << QByteArray(" a.jpg \t\n") << QStringList{" a.jpg \t"};
    // "b" counts as a full line though char 26 comes before its line end; "c" is dropped.
    QTest::newRow("char 26 ends the file")
        << QByteArray("a\r\nb\x1a\r\nc\r\n") << QStringList{"a", "b"};
    // The literal is in two pieces because a hex escape takes every hex digit after it, and the
    // "a" would become part of it. With nothing before char 26 the result is no lines, not one
    // empty line.
    QTest::newRow("char 26 first") << QByteArray("\x1a"
                                                 "a\n")
                                   << QStringList{};
    QTest::newRow("empty file") << QByteArray() << QStringList{};
    QTest::newRow("utf-8 name") << QByteArray("/p/\xc3\xa9t\xc3\xa9.jpg\n")
                                << QStringList{"/p/été.jpg"};
    // A nested list is returned as a plain line; it is not opened and expanded here.
    QTest::newRow("list names a list") << QByteArray("other.plt\n") << QStringList{"other.plt"};
}

void TestListFile::splitsLines() {
    QFETCH(QByteArray, bytes);
    QTEST(splitListFile(bytes), "lines");
    QTemporaryDir dir;
    QFile f(dir.filePath("list.txt"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    // Closing writes out the buffered bytes. Without it the read below could find an empty file.
    f.close();
    QTEST(readListFile(f.fileName()), "lines");
}

void TestListFile::recognisesListFiles_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("isList");
    QTest::newRow(".txt") << "/a/show.txt" << true;
    QTest::newRow(".TXT") << "/a/show.TXT" << true;
    QTest::newRow(".Plt") << "/a/show.Plt" << true;
    QTest::newRow(".plt") << "show.plt" << true;
    // The whole extension must match, not just its beginning.
    QTest::newRow(".TXT2") << "/a/show.TXT2" << false;
    QTest::newRow(".jpg") << "/a/show.jpg" << false;
    QTest::newRow("dot in folder only") << "/a.txt/show" << false;
    QTest::newRow("no extension") << "/a/txt" << false;
}

void TestListFile::recognisesListFiles() {
    QFETCH(QString, path);
    QTEST(isListFile(path), "isList");
}

void TestListFile::unreadableFileIsAnInputOutputError() {
    QTemporaryDir dir;
    QVERIFY_THROWS_EXCEPTION(InputOutputError, readListFile(dir.filePath("missing.txt")));
    // A folder named like a list file cannot be read either.
    QVERIFY(QDir(dir.path()).mkdir("folder.txt"));
    QVERIFY_THROWS_EXCEPTION(InputOutputError, readListFile(dir.filePath("folder.txt")));
}

void TestListFile::onlyRegularFilesUpToTheCap_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("FIFO") << "fifo"
                          << "not a regular file";
    // The check has to follow the link to the device behind it. A test of size alone would not do,
    // as a device reports no useful size and reading this one never ends.
    QTest::newRow("link to /dev/zero") << "zero"
                                       << "not a regular file";
    QTest::newRow("one byte over 64 MB") << "big"
                                         << "larger than 64 MB";
}

// Each of these would block or eat memory if read: they must fail at once
// with an input/output error that says why.
void TestListFile::onlyRegularFilesUpToTheCap() {
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString path = dir.filePath(kind + ".plt");
    if (kind == "fifo") {
        // No one opens the other end, so a plain blocking open for reading would wait for ever.
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (kind == "zero") {
        QVERIFY(QFile::link("/dev/zero", path));
    } else {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.resize(64LL * 1024 * 1024 + 1)); // sparse: no disk taken
    }
    try {
        readListFile(path);
        // QFAIL leaves the method, so a read that succeeds cannot pass. The try block is used
        // because the message must be looked at too.
        QFAIL("no error");
    } catch (const InputOutputError& e) {
        QVERIFY2(e.message().contains(path) && e.message().contains(reason),
                 qPrintable(e.message()));
    }
}

void TestListFile::sortsIgnoringCase() {
    // Plain character order would put the capitals first. Ignoring case, "a.jpg" still comes
    // before "A1.jpg", because the dot sorts before the digit.
    QStringList paths{"/p/b.jpg", "/p/C.jpg", "/p/a.jpg", "/p/B2.jpg", "/p/A1.jpg", "/p/c0.jpg"};
    sortPathList(paths);
    QCOMPARE(paths, (QStringList{"/p/a.jpg", "/p/A1.jpg", "/p/b.jpg", "/p/B2.jpg", "/p/C.jpg",
                                 "/p/c0.jpg"}));
}

KORVANE_TEST_MAIN(TestListFile)
#include "test_listfile.moc"
