// The orders of a sorted list: names with numbers by value, capture times
// across sub-seconds, time zones and missing dates; the EXIF date read
// straight from a JPEG (written by exiv2's own tool), and the store that
// remembers it per file.
#include "platform/exifdate.h"
#include "slides/capturetimes.h"
#include "slides/pictureorder.h"
#include "support/testsupport.h"

#include <QBuffer>
#include <QProcess>
#include <QtTest>

#include <sys/stat.h>

// One photo of a captureTimes row. The EXIF fields are kept as raw text because exifDateTime()
// parses them; modified becomes the stamp's fallback time. The metatype declaration below lets a
// list of these travel through a test column.
struct Shot {
    QString name;
    QByteArray date, subSeconds, offset; // EXIF text; empty date: none
    QString modified;                    // ISO 8601 with offset
};
Q_DECLARE_METATYPE(Shot)

namespace {

// Encodes in memory, so no file is needed. The result starts with the two bytes FF D8, which
// farExif() splits off, and has no EXIF date, which the rows and tests without a date count on.
QByteArray jpegBytes() {
    QImage img(16, 16, QImage::Format_RGB32);
    img.fill(Qt::darkCyan);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "jpeg", 90);
    return out;
}

// Each command becomes one argument with -M in front, so the spaces inside a date need no quoting.
// False when the tool cannot be started, takes longer than 30 seconds or ends with an error code.
bool exiv2Set(const QString& path, const QStringList& commands) {
    QStringList args;
    for (const QString& c : commands)
        args << QStringLiteral("-M") + c;
    QProcess p;
    p.start(QStringLiteral("exiv2"), args << path);
    return p.waitForFinished(30000) && p.exitCode() == 0;
}

// High byte first, to match the MM byte order farExif() declares: 0x8769 gives 87 69. Bits above
// the sixteenth are dropped without notice, so lengths passed here must stay below 65536.
void p16(QByteArray& b, quint32 v) {
    b.append(char(v >> 8)).append(char(v & 0xff));
}
// The high half goes first; the comma operator guarantees that order.
void p32(QByteArray& b, quint32 v) {
    p16(b, v >> 16), p16(b, v & 0xffff);
}

// A JPEG whose EXIF block puts its Exif directory `padding` bytes in, and an
// APP2 segment of `before` bytes ahead of the block: what a reader that looks
// only at the first kilobytes would miss.
QByteArray farExif(int before, int padding, const QByteArray& date) {
    // The byte order mark, the number 42 and the offset of the first directory, which is 8, right
    // behind this header. The length is given because the text contains zero bytes and would
    // otherwise end at the first.
    QByteArray tiff("MM\0\x2a\0\0\0\x08", 8);
    p16(tiff, 1);
    // The first directory starts at 8 and takes 2 bytes of count, 12 of entry and 4 of next
    // offset, so it ends at 26. The entry points past the padding: with 20000 bytes of it, to
    // 20026.
    p16(tiff, 0x8769), p16(tiff, 4), p32(tiff, 1), p32(tiff, quint32(26 + padding));
    p32(tiff, 0);
    tiff += QByteArray(padding, '\0');
    // The date text follows the second directory, which is again 2 + 12 + 4 bytes long. Without
    // padding that directory starts at 26 and the text at 44.
    const quint32 strings = quint32(tiff.size() + 2 + 12 + 4);
    p16(tiff, 1);
    // The count of 20 is the 19 characters of a full EXIF date and the zero byte appended below; a
    // date of another length would not fit it.
    p16(tiff, 0x9003), p16(tiff, 2), p32(tiff, 20), p32(tiff, strings);
    p32(tiff, 0);
    tiff += date + QByteArray(1, '\0');
    // Offsets inside the block count from the MM header, not from this six-byte prefix, so the
    // prefix is added only after they have been computed.
    const QByteArray body = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray app1("\xFF\xE1", 2);
    // A segment's length counts its own two bytes but not the marker. With 20000 bytes of padding
    // the body is 20070 bytes and the length 20072, well inside 16 bits.
    p16(app1, quint32(body.size() + 2));
    QByteArray app2("\xFF\xE2", 2);
    p16(app2, quint32(before + 2));
    app2 += QByteArray(before, 'x');
    const QByteArray jpeg = jpegBytes();
    // The segments go directly behind the two-byte start marker, the filler first, and the rest of
    // the picture follows unchanged, so the file stays a complete JPEG.
    return jpeg.left(2) + (before > 0 ? app2 : QByteArray()) + app1 + body + jpeg.mid(2);
}

// ReadWrite keeps the content, where WriteOnly alone would empty the file. Call it after the last
// write, because writing sets the modification time anew.
bool setMtime(const QString& path, const QDateTime& when) {
    QFile file(path);
    return file.open(QIODevice::ReadWrite) &&
           file.setFileTime(when, QFileDevice::FileModificationTime);
}

} // namespace

// Each table of rows pairs an input order or text with the result expected. The folder is shared
// by the whole run, so tests that write files have to use different names.
class TestPictureOrder : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void names_data() {
        QTest::addColumn<QStringList>("given");
        QTest::addColumn<QStringList>("expected");
        // Compared as plain text, IMG_10 and IMG_100 would come before IMG_2.
        QTest::newRow("numbers by value")
            << QStringList{"/p/IMG_10.jpg", "/p/IMG_2.jpg", "/p/IMG_1.jpg", "/p/IMG_100.jpg"}
            << QStringList{"/p/IMG_1.jpg", "/p/IMG_2.jpg", "/p/IMG_10.jpg", "/p/IMG_100.jpg"};
        // The first number that differs decides: 9 before 10, although b10 follows it. Between the
        // two names with a10 the second number does, 1 before 2.
        QTest::newRow("numbers inside names")
            << QStringList{"/p/a10b2.jpg", "/p/a9b10.jpg", "/p/a10b1.jpg"}
            << QStringList{"/p/a9b10.jpg", "/p/a10b1.jpg", "/p/a10b2.jpg"};
        QTest::newRow("case ignored") << QStringList{"/p/b.jpg", "/p/A.jpg", "/p/C.jpg"}
                                      << QStringList{"/p/A.jpg", "/p/b.jpg", "/p/C.jpg"};
        // Whole paths compared would put /a/b1.jpg first. The given order is already right and has
        // to stay.
        QTest::newRow("name before folder")
            << QStringList{"/z/a1.jpg", "/a/b1.jpg"} << QStringList{"/z/a1.jpg", "/a/b1.jpg"};
        // Numbers in the folder count by value too, so d9 comes before d10.
        QTest::newRow("same name by folder")
            << QStringList{"/d10/x.jpg", "/d9/x.jpg"} << QStringList{"/d9/x.jpg", "/d10/x.jpg"};
        // In the German collation an umlaut sorts with its letter; in the C
        // locale by its code point, after every ASCII letter.
        if (QLocale().language() == QLocale::German)
            QTest::newRow("locale") << QStringList{"/p/Zebra 2.jpg", "/p/Äpfel 10.jpg"}
                                    << QStringList{"/p/Äpfel 10.jpg", "/p/Zebra 2.jpg"};
        else
            QTest::newRow("code points") << QStringList{"/p/Äpfel 10.jpg", "/p/Zebra 2.jpg"}
                                         << QStringList{"/p/Zebra 2.jpg", "/p/Äpfel 10.jpg"};
    }
    void names() {
        QFETCH(QStringList, given);
        QFETCH(QStringList, expected);
        QStringList sorted = given;
        sortByName(sorted);
        QCOMPARE(sorted, expected);
        // Each one put back goes where it was.
        for (qsizetype i = 0; i < expected.size(); ++i) {
            // Takes one entry out and asks where it belongs among the rest. The answer must be its
            // old index, which ties namePosition() to the same order as sortByName(); it is
            // unambiguous because no row holds a path twice.
            QStringList without = expected;
            without.removeAt(i);
            QCOMPARE(namePosition(without, expected[i]), i);
        }
    }

    void captureTimes_data() {
        QTest::addColumn<QList<Shot>>("shots");
        QTest::addColumn<QStringList>("expected");
        const QString noon = QStringLiteral("2024-05-01T12:00:00Z");
        // Sub-second digits are a decimal fraction: "5" is 500 ms, "25" is 250 ms and none is 0.
        // Read as whole numbers, 5 would come before 25 and the first two would change places.
        QTest::newRow("sub-seconds") << QList<Shot>{{"a.jpg", "2024:05:01 14:00:00", "5", "+02:00", noon},
                                                    {"b.jpg", "2024:05:01 14:00:00", "25", "+02:00", noon},
                                                    {"c.jpg", "2024:05:01 14:00:00", "", "+02:00", noon}}
                                     << QStringList{"c.jpg", "b.jpg", "a.jpg"};
        // The undated a.jpg takes its modification time, 12:30, and falls between the dated 12:00
        // and 13:00. The date of blanks and colons in d.jpg counts as missing, so its 11:00 puts
        // it first.
        QTest::newRow("missing dates by modification time")
            << QList<Shot>{{"a.jpg", "", "", "", "2024-05-01T12:30:00Z"},
                           {"b.jpg", "2024:05:01 12:00:00", "", "+00:00", noon},
                           {"c.jpg", "2024:05:01 13:00:00", "", "+00:00", noon},
                           {"d.jpg", "    :  :     :  :  ", "", "", "2024-05-01T11:00:00Z"}}
            << QStringList{"d.jpg", "b.jpg", "a.jpg", "c.jpg"};
        // One camera on Berlin summer time, one on New York's: by their
        // clocks alone New York's would come first.
        QTest::newRow("two cameras with offsets")
            << QList<Shot>{{"berlin1.jpg", "2024:05:01 14:00:00", "", "+02:00", noon},
                           {"newyork.jpg", "2024:05:01 08:30:00", "", "-04:00", noon},
                           {"berlin2.jpg", "2024:05:01 14:45:00", "", "+02:00", noon}}
            << QStringList{"berlin1.jpg", "newyork.jpg", "berlin2.jpg"};
        // All three stand at 12:00 UTC, the last by its modification time, so the names decide,
        // with their numbers by value: 9, 10, 11.
        QTest::newRow("ties by name") << QList<Shot>{{"IMG_10.jpg", "2024:05:01 12:00:00", "", "+00:00", noon},
                                                     {"IMG_9.jpg", "2024:05:01 12:00:00", "", "+00:00", noon},
                                                     {"IMG_11.jpg", "", "", "", noon}}
                                      << QStringList{"IMG_9.jpg", "IMG_10.jpg", "IMG_11.jpg"};
    }
    void captureTimes() {
        QFETCH(QList<Shot>, shots);
        QFETCH(QStringList, expected);
        QStringList paths;
        QList<CaptureStamp> stamps;
        // stamps[i] belongs to paths[i]. The checks below look stamps up through paths, so both
        // must keep the order given; only the copy called sorted is reordered.
        for (const Shot& s : shots) {
            paths << QStringLiteral("/p/") + s.name;
            stamps << CaptureStamp{exifDateTime(s.date, s.subSeconds, s.offset),
                                   QDateTime::fromString(s.modified, Qt::ISODate).toMSecsSinceEpoch()};
            // A capture date is expected unless the text is empty or starts with a blank. The
            // empty test comes first so that the first character is not read from an empty text.
            // Trimming alone would not catch the blank date, whose colons remain.
            QCOMPARE(stamps.last().captured.isValid(), !s.date.trimmed().isEmpty() && s.date[0] != ' ');
        }
        QStringList sorted = paths;
        sortByCaptureTime(sorted, stamps);
        // Cuts the three characters of "/p/" off again, since the expected lists hold bare names.
        for (QString& p : sorted)
            p = p.mid(3);
        QCOMPARE(sorted, expected);
        // Each one put back goes where it was.
        for (qsizetype i = 0; i < expected.size(); ++i) {
            const qsizetype at = paths.indexOf(QStringLiteral("/p/") + expected[i]);
            QStringList others;
            QList<CaptureStamp> otherStamps;
            // Builds the list without entry i in its sorted order, each stamp beside its path,
            // because captureTimePosition() takes the two as parallel lists.
            for (const QString& name : expected)
                if (name != expected[i]) {
                    others << QStringLiteral("/p/") + name;
                    otherStamps << stamps[paths.indexOf(QStringLiteral("/p/") + name)];
                }
            QCOMPARE(captureTimePosition(otherStamps, others, paths[at], stamps[at]), i);
        }
    }

    void exifText_data() {
        QTest::addColumn<QByteArray>("date");
        QTest::addColumn<QByteArray>("subSeconds");
        QTest::addColumn<QByteArray>("offset");
        QTest::addColumn<QString>("expected"); // ISO with milliseconds; empty: invalid
        // The expected text keeps the +05:30 and the camera's own clock time; a conversion to UTC
        // would fail here.
        QTest::newRow("offset") << QByteArray("2023:12:31 23:59:58") << QByteArray("")
                                << QByteArray("+05:30") << "2023-12-31T23:59:58.000+05:30";
        QTest::newRow("tenths") << QByteArray("2023:01:02 03:04:05") << QByteArray("7")
                                << QByteArray("-08:00") << "2023-01-02T03:04:05.700-08:00";
        // Digits past the third are cut, so 123456 microseconds give 123 ms, and the trailing
        // space does no harm. An offset of zero is printed as Z.
        QTest::newRow("microseconds") << QByteArray("2023:01:02 03:04:05") << QByteArray("123456 ")
                                      << QByteArray("+00:00") << "2023-01-02T03:04:05.123Z";
        QTest::newRow("bad month") << QByteArray("2023:13:02 03:04:05") << QByteArray()
                                   << QByteArray() << "";
        QTest::newRow("blank") << QByteArray("    :  :     :  :  ") << QByteArray() << QByteArray()
                               << "";
        // A date without a time of day is no capture time at all, rather than midnight.
        QTest::newRow("short") << QByteArray("2023:01:02") << QByteArray() << QByteArray() << "";
    }
    void exifText() {
        QFETCH(QByteArray, date);
        QFETCH(QByteArray, subSeconds);
        QFETCH(QByteArray, offset);
        QFETCH(QString, expected);
        // An invalid result is checked apart, since there is nothing to print. For the others the
        // ISO text covers clock time, milliseconds and offset in one comparison.
        const QDateTime when = exifDateTime(date, subSeconds, offset);
        if (expected.isEmpty()) {
            QVERIFY(!when.isValid());
            return;
        }
        QCOMPARE(when.toString(Qt::ISODateWithMs), expected);
    }

    // Written by exiv2's tool or exiftool, read back by ours, however far into the file
    // the date lies.
    void readFromJpeg_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("exiv2"); // its -M commands, or an exiftool command line
        QTest::addColumn<QString>("expected");
        // The sub-second text 25 has to come back as 250 ms, together with the offset it was
        // stored with.
        QTest::newRow("exiv2, all three")
            << jpegBytes()
            << QStringList{"set Exif.Photo.DateTimeOriginal 2024:05:01 14:00:00",
                           "set Exif.Photo.SubSecTimeOriginal 25",
                           "set Exif.Photo.OffsetTimeOriginal +02:00"}
            << "2024-05-01T14:00:00.250+02:00";
        // The first word of the list, exiftool, makes readFromJpeg() run it as a command line
        // instead of passing -M commands to exiv2. The other byte order and the extra texts give a
        // layout farExif() does not produce.
        QTest::newRow("exiftool, little-endian, camera make first")
            << jpegBytes()
            << QStringList{"exiftool", "-overwrite_original", "-ExifByteOrder=Little-endian",
                           "-Make=Korvane", "-Model=Test Camera With A Long Name",
                           "-DateTimeOriginal=2021:02:03 04:05:06", "-OffsetTimeOriginal=-03:00"}
            << "2021-02-03T04:05:06.000-03:00";
        QTest::newRow("exiv2, no date") << jpegBytes()
                                        << QStringList{"set Exif.Image.Make Korvane"} << "";
        // farExif() writes no offset, so the time is taken as local. The expected text comes from
        // a local QDateTime as well and thus holds in whatever time zone the test runs.
        QTest::newRow("directory past 8 KB")
            << farExif(0, 20000, "2020:01:01 00:00:01") << QStringList{}
            << QDateTime(QDate(2020, 1, 1), QTime(0, 0, 1)).toString(Qt::ISODateWithMs);
        QTest::newRow("block past 8 KB")
            << farExif(30000, 0, "2020:01:01 00:00:02") << QStringList{}
            << QDateTime(QDate(2020, 1, 1), QTime(0, 0, 2)).toString(Qt::ISODateWithMs);
        QTest::newRow("not a JPEG") << QByteArray("GIF89a not a JPEG at all") << QStringList{}
                                    << "";
    }
    void readFromJpeg() {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, exiv2);
        QFETCH(QString, expected);
        // The row's name becomes the file name, so row names must be unique and free of slashes.
        const QString path = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()) + ".jpg");
        QVERIFY(writeFile(path, bytes));
        if (!exiv2.isEmpty() && exiv2[0] == "exiftool") {
            QProcess p;
            p.start(exiv2[0], exiv2.mid(1) << path);
            QVERIFY(p.waitForFinished(30000) && p.exitCode() == 0);
        } else if (!exiv2.isEmpty()) {
            QVERIFY(exiv2Set(path, exiv2));
        }
        const JpegCaptureTime read = readJpegCaptureTime(path);
        QVERIFY(read.regular);
        QCOMPARE(read.jpeg, bytes.startsWith("\xFF\xD8"));
        // Compared with the file as it is now, not with the bytes given, because the tools have
        // rewritten it and changed its length.
        QCOMPARE(read.size, QFileInfo(path).size());
        const QDateTime when = read.captured;
        // An invalid time becomes an empty text, which is what the rows without a date expect.
        QCOMPARE(when.isValid() ? when.toString(Qt::ISODateWithMs) : QString(), expected);
    }

    // Remembered per file: an unchanged file (size and modification time)
    // is not read again, also after the store is loaded from its file; a
    // changed one is.
    void storeRemembersUnchangedFiles() {
        CaptureTimes& times = CaptureTimes::shared();
        const QString path = m_dir.filePath(QStringLiteral("remembered.jpg"));
        QVERIFY(writeFile(path, jpegBytes()));
        QVERIFY(exiv2Set(path, {"set Exif.Photo.DateTimeOriginal 2019:07:07 07:07:07",
                                "set Exif.Photo.OffsetTimeOriginal +01:00"}));
        // A fixed time, so that exactly the same one can be put back after the content has
        // changed.
        const QDateTime modified(QDate(2022, 2, 2), QTime(2, 2, 2), Qt::UTC);
        QVERIFY(setMtime(path, modified));
        // The file exists; what is missing is its date. Its stamp must still carry the
        // modification time.
        const QString missing = m_dir.filePath(QStringLiteral("no date.jpg"));
        QVERIFY(writeFile(missing, jpegBytes()));
        QVERIFY(setMtime(missing, modified));

        QList<CaptureStamp> first = times.stamps({path, missing});
        QCOMPARE(first[0].captured.toString(Qt::ISODate), QStringLiteral("2019-07-07T07:07:07+01:00"));
        QVERIFY(!first[1].captured.isValid());
        QCOMPARE(first[1].modifiedMs, modified.toMSecsSinceEpoch());
        // Saving has to come before forget(): the next question expects the old date, which by
        // then is no longer in the picture.
        QVERIFY(times.save());
        QVERIFY(QFileInfo::exists(CaptureTimes::storeFile()));
        times.forget();

        // Another date of the same length, the time put back: not read.
        QByteArray bytes = readFile(path);
        // Replacing text that is not there would change nothing, and the checks below would then
        // prove nothing. The equal length keeps the file size, and with it the offsets inside the
        // EXIF block.
        QVERIFY(bytes.contains("2019:07:07 07:07:07"));
        bytes.replace("2019:07:07 07:07:07", "2018:08:08 08:08:08");
        QVERIFY(writeFile(path, bytes));
        QVERIFY(setMtime(path, modified));
        QCOMPARE(times.stamps({path})[0].captured.toString(Qt::ISODate),
                 QStringLiteral("2019-07-07T07:07:07+01:00"));

        // Touched: read again.
        QVERIFY(setMtime(path, modified.addSecs(1)));
        QCOMPARE(times.stamps({path})[0].captured.date(), QDate(2018, 8, 8));
    }
};

KORVANE_TEST_MAIN(TestPictureOrder)
#include "test_pictureorder.moc"
