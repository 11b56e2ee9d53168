// "Sort by" in the frame: the three orders a folder opens in, the open
// windows re-sorted at once on their pictures, the choice remembered.
#include "shell/UImgView.h"
#include "shell/app.h"
#include "slides/UMDISlide.h"
#include "support/testsupport.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QProcess>
#include <QSettings>

namespace {

// Opens the settings anew on each call, so a test sees what was stored and not a value held by the
// frame. A missing key gives an empty string.
QString stored(const QString& name) {
    QSettings s(QStringLiteral("Quorvell"), QStringLiteral("Korvane"));
    return s.value(name).toString();
}

// The file has to be open for setFileTime() to work. ReadWrite keeps its contents, where WriteOnly
// alone would truncate the picture.
bool setMtime(const QString& path, const QDateTime& when) {
    QFile file(path);
    return file.open(QIODevice::ReadWrite) &&
           file.setFileTime(when, QFileDevice::FileModificationTime);
}

// Gives an empty string for an index outside the list, so a comparison fails cleanly instead of
// tripping the list's bounds assertion.
QString current(const TFrmSlide* w) {
    return w->SlideIndex >= 0 && w->SlideIndex < w->SlideList.size() ? w->SlideList[w->SlideIndex]
                                                                     : QString();
}

} // namespace

class TestSortOrders : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_folder;
    // The expected lists as full paths, filled once in initTestCase() and only read afterwards.
    QStringList byPath, byName, byCapture;

    QString path(const QString& name) const { return m_folder + u'/' + name; }
    QStringList paths(const QStringList& names) const {
        QStringList out;
        for (const QString& n : names)
            out << path(n);
        return out;
    }
    // The frame must be created before Form1 is used. A failed QVERIFY here returns from this
    // helper only, not from the calling test.
    void start(const QStringList& args = {}) {
        createMainWindows(args);
        Form1->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form1));
        QCoreApplication::processEvents();
    }

private slots:
    void initTestCase() {
        m_folder = m_dir.filePath(QStringLiteral("shots"));
        QVERIFY(QDir().mkpath(m_folder));
        // Capture times (UTC): IMG_10 at 9:00, img_1 none (its file from
        // 9:30), IMG_2 at 10:00 (11:00 on a camera an hour ahead), IMG_3 at
        // 10:30.
        struct Shot {
            const char* name;
            const char* date;
            const char* offset;
        };
        // IMG_2 checks that the offset counts: 11:00 at +01:00 is 10:00 UTC, ahead of IMG_3 at
        // 10:30. Read without its offset, it would come last.
        for (const Shot& s : {Shot{"IMG_10.jpg", "2024:01:01 09:00:00", "+00:00"},
                              Shot{"img_1.jpg", nullptr, nullptr},
                              Shot{"IMG_2.jpg", "2024:01:01 11:00:00", "+01:00"},
                              Shot{"IMG_3.jpg", "2024:01:01 10:30:00", "+00:00"}}) {
            const QString file = path(QString::fromLatin1(s.name));
            QVERIFY(writePicture(file, 12, 8, Qt::blue, "jpg"));
            // img_1 gets no capture tag, so its place in the capture order can only come from the
            // file time.
            if (s.date) {
                QProcess p;
                p.start(QStringLiteral("exiv2"),
                        {QStringLiteral("-Mset Exif.Photo.DateTimeOriginal ") + s.date,
                         QStringLiteral("-Mset Exif.Photo.OffsetTimeOriginal ") + s.offset, file});
                QVERIFY(p.waitForFinished(30000) && p.exitCode() == 0);
            }
            // Must follow the exiv2 run, which rewrites the file and so changes its time. All four
            // files get the same 9:30, so sorting on file times alone could not produce the
            // capture order.
            QVERIFY(setMtime(file, QDateTime(QDate(2024, 1, 1), QTime(9, 30), Qt::UTC)));
        }
        // Case is ignored, or img_1 would sort after the upper-case names. Compared character by
        // character, "1." comes before "10" because the dot sorts below the digit, and "10" comes
        // before "2".
        byPath = paths({"img_1.jpg", "IMG_10.jpg", "IMG_2.jpg", "IMG_3.jpg"});
        // Here the digits count as whole numbers: 1, 2, 3, 10.
        byName = paths({"img_1.jpg", "IMG_2.jpg", "IMG_3.jpg", "IMG_10.jpg"});
        // In UTC: 9:00, then 9:30 from the file time, 10:00 and 10:30.
        byCapture = paths({"IMG_10.jpg", "img_1.jpg", "IMG_2.jpg", "IMG_3.jpg"});
    }
    void cleanup() { destroyMainWindows(); }

    void menuItems() {
        start();
        auto* menu = Form1->findChild<QMenu*>(QStringLiteral("SortBy1"));
        QVERIFY(menu);
        QCOMPARE(menu->title(), QStringLiteral("Sort &by"));
        QVERIFY(Form1->SlideShow1->actions().contains(menu->menuAction()));
        const QList<QAction*> items = menu->actions();
        QCOMPARE(items.size(), 3);
        const QStringList names{"SortByPath1", "SortByName1", "SortByCaptureTime1"};
        const QStringList texts{"&Path", "&Name, numbers in order", "&Capture time"};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(items[i]->objectName(), names[i]);
            QCOMPARE(items[i]->text(), texts[i]);
            QVERIFY(items[i]->isCheckable());
            QVERIFY(items[i]->actionGroup() && items[i]->actionGroup()->isExclusive());
        }
        QVERIFY(Form1->SortByPath1->isChecked());
    }

    void folderOpensInOrder_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("setting");
        QTest::addColumn<int>("expected"); // 0 path, 1 name, 2 capture time
        QTest::newRow("path") << "SortByPath1" << "Path" << 0;
        QTest::newRow("name") << "SortByName1" << "Name" << 1;
        QTest::newRow("capture time") << "SortByCaptureTime1" << "Capture time" << 2;
    }
    void folderOpensInOrder() {
        QFETCH(QString, item);
        QFETCH(QString, setting);
        QFETCH(int, expected);
        start();
        Form1->findChild<QAction*>(item)->trigger();
        QCOMPARE(stored(QStringLiteral("Sort By")), setting);
        Form1->openPaths({m_folder});
        TFrmSlide* w = Form1->activeSlide();
        QVERIFY(w);
        // The number from the data row picks one of the three lists.
        const QStringList want = QList<QStringList>{byPath, byName, byCapture}[expected];
        // Capture times come from the workers.
        QTRY_COMPARE_WITH_TIMEOUT(w->SlideList, want, 30000);
        QCOMPARE(w->SlideIndex, 0);
        QTRY_VERIFY(w->windowTitle().startsWith(want.first()));

        // The choice outlives the frame.
        destroyMainWindows();
        start();
        QVERIFY(Form1->findChild<QAction*>(item)->isChecked());
        Form1->openPaths({m_folder});
        QTRY_COMPARE_WITH_TIMEOUT(Form1->activeSlide()->SlideList, want, 30000);
        // The stored choice outlives cleanup(), so Path is put back for the tests that start after
        // this one.
        Form1->SortByPath1->trigger();
    }

    void choosingReordersOpenWindows() {
        start();
        Form1->SortByPath1->trigger();
        Form1->openPaths({m_folder});
        TFrmSlide* sorted = Form1->activeSlide();
        QCOMPARE(sorted->SlideList, byPath);
        // A window opened with "Sort List" off keeps its listing order.
        Form1->SortList1->setChecked(false);
        Form1->openPaths({m_folder});
        TFrmSlide* listed = Form1->activeSlide();
        // Taken as found, since the test presumes no particular listing order.
        const QStringList listing = listed->SlideList;
        // Sorting is on again before any order is chosen, so the second window can stay unsorted
        // only by what it kept from its opening.
        Form1->SortList1->setChecked(true);
        Form1->activateSlide(sorted);

        // Two steps go from img_1 over IMG_10 to IMG_2, index 2 by path. By name the same picture
        // is at index 1, so keeping it means moving the index.
        sorted->SBNextClick();
        sorted->SBNextClick();
        QCOMPARE(current(sorted), path("IMG_2.jpg"));

        Form1->SortByName1->trigger();
        QCOMPARE(sorted->SlideList, byName);
        QCOMPARE(current(sorted), path("IMG_2.jpg"));
        QTRY_VERIFY(sorted->windowTitle().startsWith(path("IMG_2.jpg")));

        Form1->SortByCaptureTime1->trigger();
        // Polled, unlike the path and name orders, which need nothing read from the pictures and
        // are compared at once.
        QTRY_COMPARE_WITH_TIMEOUT(sorted->SlideList, byCapture, 30000);
        QCOMPARE(current(sorted), path("IMG_2.jpg"));
        QCOMPARE(sorted->SlideIndex, 2);
        QCOMPARE(listed->SlideList, listing);

        // Back to paths, on the same picture.
        Form1->SortByPath1->trigger();
        QCOMPARE(sorted->SlideList, byPath);
        QCOMPARE(current(sorted), path("IMG_2.jpg"));
    }
};

KORVANE_TEST_MAIN(TestSortOrders)
#include "test_sortorders.moc"
