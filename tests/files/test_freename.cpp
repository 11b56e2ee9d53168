/*
 * Checks how a free file name is suggested when the wanted one is taken, from the bottom up:
 * splitting off the trailing digits, adding one to a number kept as text, then whole suggestions.
 * One table of cases runs twice, first against a made-up listing with Windows separators and then
 * against real files in a temporary folder. The last test adds companion files on a mounted volume
 * that ignores case, and is skipped where no such volume can be mounted.
 */
#include "files/companions.h"
#include "files/freename.h"
#include "support/testsupport.h"

#include "caseblindvolume.h"

#include <QDir>
#include <QFileInfo>

class TestFreeName : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void trailingNumber_data();
    void trailingNumber();
    void incrementsDecimalText_data();
    void incrementsDecimalText();
    void suggestion_data();
    // Qt Test takes a test's rows from the slot with its name plus _data, so these forwarders give
    // both suggestion tests the same table. suggestion_data is not run as a test, because slots
    // ending in _data are passed over.
    void suggestionWithWindowsSeparators_data() { suggestion_data(); }
    void suggestionWithWindowsSeparators();
    void suggestionInRealFolder_data() { suggestion_data(); }
    void suggestionInRealFolder();
    void missingFolderCountsNoEntries();
    void windowsDriveWithoutFolder();
    void freeOnCaseBlindVolume_data();
    void freeOnCaseBlindVolume();
};

void TestFreeName::trailingNumber_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::addColumn<qsizetype>("start");
    QTest::newRow("empty") << ""
                           << "0" << qsizetype(0);
    // Without trailing digits the value is "0" and start is the length of the name, so the part
    // before start is still the whole name.
    QTest::newRow("no digits") << "abc"
                               << "0" << qsizetype(3);
    QTest::newRow("one digit") << "img7"
                               << "7" << qsizetype(3);
    // The value loses its zeros but start points at the first of them, so the width can still be
    // had: 8 characters less 4 gives 4 digits.
    QTest::newRow("leading zeros") << "scan0042"
                                   << "42" << qsizetype(4);
    QTest::newRow("only zeros") << "a000"
                                << "0" << qsizetype(1);
    QTest::newRow("all digits") << "123"
                                << "123" << qsizetype(0);
    // Digits count at the very end alone; the b after the 1 makes this a name without a number.
    QTest::newRow("digits inside") << "a1b"
                                   << "0" << qsizetype(3);
    QTest::newRow("camera name") << "20231224123456"
                                 << "20231224123456" << qsizetype(0);
    // These 24 digits fit no 64-bit integer, which is why values are compared and counted as text.
    QTest::newRow("past 64 bits") << "x123456789012345678901234"
                                  << "123456789012345678901234" << qsizetype(1);
    // Only ASCII digits count; an Arabic-Indic digit is a letter here.
    QTest::newRow("non-ascii digit") << QString::fromUtf8("p\u0661") << "0" << qsizetype(2);
}

void TestFreeName::trailingNumber() {
    QFETCH(QString, name);
    const TrailingDigits t = TrailingNumber(name);
    QTEST(t.value, "value");
    QTEST(t.start, "start");
}

void TestFreeName::incrementsDecimalText_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("next");
    QTest::newRow("0") << "0"
                       << "1";
    QTest::newRow("9") << "9"
                       << "10";
    // The carry passes both nines: they turn to 0 and the 2 before them to 3.
    QTest::newRow("1299") << "1299"
                          << "1300";
    QTest::newRow("int max") << "2147483647"
                             << "2147483648";
    QTest::newRow("camera") << "20231224123456"
                            << "20231224123457";
    // Here the carry runs off the front, so 20 digits become 21.
    QTest::newRow("all nines") << "99999999999999999999"
                               << "100000000000000000000";
}

void TestFreeName::incrementsDecimalText() {
    QFETCH(QString, value);
    QTEST(incrementDecimal(value), "next");
}

// Entries ending in "/" are folders. selStart counts from the file name.
void TestFreeName::suggestion_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("suggested");
    QTest::addColumn<int>("selStart");
    // selLength is the width of the digits as typed, not of the new number: img7 turning into
    // img13 gives 1, and a name without digits gives 0.
    QTest::addColumn<int>("selLength");
    // A name without a number gets one three digits wide, starting at 001.
    QTest::newRow("holiday") << "holiday.jpg" << QStringList{"holiday.jpg"} << "holiday001.jpg" << 7
                             << 0;
    // The highest number among the matching entries decides: 12 beats the typed 7, so 13 comes
    // next. imgx.jpg has no number and changes nothing.
    QTest::newRow("img7 with img12")
        << "img7.jpg" << QStringList{"img7.jpg", "img12.jpg", "imgx.jpg", "img3.png"} << "img13.jpg"
        << 3 << 1;
    // The typed width of four is kept, so 42 + 1 is written 0043.
    QTest::newRow("scan padded") << "scan0042.jpg" << QStringList{"scan0042.jpg", "scan0007.jpg"}
                                 << "scan0043.jpg" << 4 << 4;
    // A number of nothing but zeros is treated like none at all: the result is 001, not 1 in the
    // typed width.
    QTest::newRow("a0 gives 001") << "a0.jpg" << QStringList{"a0.jpg"} << "a001.jpg" << 1 << 1;
    QTest::newRow("zeros only everywhere")
        << "x0.jpg" << QStringList{"x0.jpg", "x000.jpg"} << "x001.jpg" << 1 << 1;
    // With no extension typed, an entry with one still counts: shot9.png leads to shot10. other20
    // has another stem and is left out.
    QTest::newRow("no extension") << "shot5" << QStringList{"shot5", "shot9.png", "other20"}
                                  << "shot10" << 4 << 1;
    QTest::newRow("case ignored") << "Img2.JPG" << QStringList{"Img2.JPG", "IMG30.jpg"}
                                  << "Img31.JPG" << 3 << 1;
    // The stem need only begin the entry's name: catalog77 begins with cat and ends in 77, so 78
    // is next.
    QTest::newRow("star spans letters")
        << "cat5.jpg" << QStringList{"cat5.jpg", "catalog77.jpg"} << "cat78.jpg" << 3 << 1;
    QTest::newRow("number grows past width")
        << "n99.jpg" << QStringList{"n99.jpg"} << "n100.jpg" << 1 << 2;
    // The stem is empty here, so 9.jpg and 800.jpg are compared too, and both are lower than the
    // camera numbers.
    QTest::newRow("camera 14 digits")
        << "20231224123456.jpg"
        << QStringList{"20231224123456.jpg", "20231224123499.jpg", "9.jpg", "800.jpg"}
        << "20231224123500.jpg" << 0 << 14;
    QTest::newRow("past 64 bits") << "p99999999999999999999.jpg"
                                  << QStringList{"p99999999999999999999.jpg", "p5.jpg"}
                                  << "p100000000000000000000.jpg" << 1 << 20;
    QTest::newRow("folder entry counts")
        << "trip1.jpg" << QStringList{"trip1.jpg", "trip40.jpg/"} << "trip41.jpg" << 4 << 1;
    // The run in a real folder needs a listing that includes hidden files for this row; without
    // .pic8.jpg the answer would be .pic2.jpg.
    QTest::newRow("hidden entry counts")
        << ".pic1.jpg" << QStringList{".pic1.jpg", ".pic8.jpg"} << ".pic9.jpg" << 4 << 1;
    // As text "7" sorts after "50"; compared by value 50 stays the highest and gives 51.
    QTest::newRow("lower entry keeps typed number")
        << "b50.jpg" << QStringList{"b50.jpg", "b7.jpg"} << "b51.jpg" << 1 << 2;
}

void TestFreeName::suggestionWithWindowsSeparators() {
    QFETCH(QString, typed);
    QFETCH(QStringList, entries);
    QFETCH(QString, suggested);
    QFETCH(int, selStart);
    const QString folder = QStringLiteral("C:\\pics\\");
    QStringList names;
    for (const QString& e : entries)
        names << (e.endsWith(u'/') ? e.chopped(1) : e);
    QString listed;
    // The lister stands in for the disk, so Windows paths can be tried on any system, and it notes
    // which folder it was asked for.
    const FreeNameSuggestion s =
        SuggestFreeName(folder + typed, PathStyle::Windows, [&](const QString& dir) {
            listed = dir;
            return names;
        });
    QCOMPARE(listed, folder);
    QCOMPARE(s.path, folder + suggested);
    // The selection counts from the start of the whole path: "C:\pics\" has 8 characters, so for
    // img7.jpg it starts at 8 + 3 = 11.
    QCOMPARE(s.selStart, int(folder.size()) + selStart);
    QTEST(s.selLength, "selLength");
}

void TestFreeName::suggestionInRealFolder() {
    QFETCH(QString, typed);
    QFETCH(QStringList, entries);
    QFETCH(QString, suggested);
    QFETCH(int, selStart);
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    QDir dir(tmp.path());
    for (const QString& e : entries) {
        if (e.endsWith(u'/')) {
            QVERIFY(dir.mkdir(e.chopped(1)));
        } else {
            QFile f(dir.filePath(e));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
    }
    const QString folder = tmp.path() + u'/';
    // No lister is given, so the folder made above is really read.
    const FreeNameSuggestion s = SuggestFreeName(folder + typed, PathStyle::Posix);
    QCOMPARE(s.path, folder + suggested);
    QCOMPARE(s.selStart, int(folder.size()) + selStart);
    QTEST(s.selLength, "selLength");
}

void TestFreeName::missingFolderCountsNoEntries() {
    QTemporaryDir tmp;
    const QString typed = tmp.path() + QStringLiteral("/gone/img7.jpg");
    // The typed name counts even when nothing can be listed, so 7 still leads to 8.
    QCOMPARE(SuggestFreeName(typed, PathStyle::Posix).path,
             tmp.path() + QStringLiteral("/gone/img8.jpg"));
}

// A "\" is a letter on Linux and a separator on Windows; ":" ends a drive.
void TestFreeName::windowsDriveWithoutFolder() {
    QString listed;
    auto lister = [&](const QString& dir) {
        listed = dir;
        return QStringList{QStringLiteral("pic3.png"), QStringLiteral("PIC9.PNG")};
    };
    FreeNameSuggestion s =
        SuggestFreeName(QStringLiteral("D:pic3.png"), PathStyle::Windows, lister);
    // The folder is passed on as "D:" with no separator added, since on Windows "D:\" would mean
    // the root of the drive instead of its current folder.
    QCOMPARE(listed, QStringLiteral("D:"));
    QCOMPARE(s.path, QStringLiteral("D:pic10.png"));
    QCOMPARE(s.selStart, 5);

    // Under Posix the whole of a\pic3.png is the file name. Neither listed entry begins with
    // a\pic, so PIC9.PNG does not count and the typed 3 gives 4.
    s = SuggestFreeName(QStringLiteral("/x/a\\pic3.png"), PathStyle::Posix, lister);
    QCOMPARE(listed, QStringLiteral("/x/"));
    QCOMPARE(s.path, QStringLiteral("/x/a\\pic4.png"));
}

void TestFreeName::freeOnCaseBlindVolume_data() {
    QTest::addColumn<QString>("volume");
    QTest::addColumn<QStringList>("group");
    QTest::addColumn<QStringList>("taken");
    QTest::addColumn<QString>("suggested");
    for (const char* kind : {"exfat", "vfat"}) {
        QTest::addRow("%s: taken in another case", kind)
            << kind << QStringList{"img_7.jpg"} << QStringList{"IMG_7.JPG", "Img_8.Jpg"}
            << "img_9.jpg";
        // Each of 001, 002 and 003 is blocked by a different member's extension, so 004 is the
        // first free for all three. a009.png does not count, as no member of the group is a .png.
        QTest::addRow("%s: a companion's name taken in another case", kind)
            << kind << QStringList{"a001.CR2", "a001.jpg", "A001.XMP"}
            << QStringList{"a001.cr2", "A002.xmp", "a003.JPG", "a009.png"} << "a004.CR2";
    }
}

// The picture, with its companions as found beside it, moves into a folder
// where its name is taken: the number suggested is free for every member in
// every case, which on such a volume is what free means.
void TestFreeName::freeOnCaseBlindVolume() {
    QFETCH(QString, volume);
    QFETCH(QStringList, group);
    QFETCH(QStringList, taken);
    QFETCH(QString, suggested);
    const CaseBlindVolume stick(volume);
    if (!stick.mounted())
        QSKIP(qPrintable(stick.error()));
    // The group and the taken names need folders of their own: on this volume a001.CR2 and
    // a001.cr2 would be one file.
    const QString from = stick.path() + QStringLiteral("/from/");
    const QString to = stick.path() + QStringLiteral("/to/");
    QVERIFY(QDir().mkpath(from) && QDir().mkpath(to));
    for (const QString& name : group)
        QVERIFY(writeFile(from + name, {}));
    for (const QString& name : taken)
        QVERIFY(writeFile(to + name, {}));
    QStringList tails;
    for (const GroupMember& c : findCompanions(from + group[0]))
        tails << companionTail(group[0], extractFileName(c.from));
    // Every member but the picture must be found, A001.XMP with its other case included; a missed
    // one would leave its name out of the suggestion.
    QCOMPARE(tails.size(), group.size() - 1);
    const FreeNameSuggestion s =
        SuggestFreeName(to + group[0], PathStyle::Posix, listFolderEntries, tails);
    QCOMPARE(s.path, to + suggested);
    const QString base = s.path.left(s.path.lastIndexOf(u'.'));
    // The volume itself is asked whether each name exists, so a name taken in another case fails
    // here too.
    for (const QString& tail : QStringList{extractFileExt(s.path)} + tails)
        QVERIFY2(!QFileInfo::exists(base + tail), qPrintable(base + tail));
}

// The class is declared in a .cpp, so the moc output for it has to be included after it.
KORVANE_TEST_MAIN(TestFreeName)
#include "test_freename.moc"
