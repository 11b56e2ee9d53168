// A folder of 10,000 camera-like JPEGs opened sorted by capture time, the
// first time (nothing remembered) and again, against `find | sort` on the
// same folder; and the date read by our EXIF reader against the full
// metadata reader.
#include "benchreport.h"
#include "platform/exifdate.h"
#include "platform/photometa.h"
#include "shell/UImgView.h"
#include "shell/app.h"
#include "slides/UMDISlide.h"
#include "slides/capturetimes.h"
#include "slides/picturecache.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <vector>

namespace {

using bench::median;
using bench::print;

[[noreturn]] void fail(const char* why) {
    bench::fail("bench_orders", why);
}

void p16(QByteArray& b, quint32 v) {
    b.append(char(v >> 8)).append(char(v & 0xff));
}
void p32(QByteArray& b, quint32 v) {
    p16(b, v >> 16), p16(b, v & 0xffff);
}

// As a camera writes it: IFD0 with make and model, the Exif directory with
// the date, its sub-seconds and offset, then IFD1's thumbnail (6 KB here)
// at the end of the block, before the picture.
QByteArray cameraJpeg(const QByteArray& picture, const QByteArray& date) {
    QByteArray tiff("MM\0\x2a\0\0\0\x08", 8);
    // IFD0: Make, Model, ExifIFD pointer.
    const quint32 ifd0End = 8 + 2 + 3 * 12 + 4;
    const QByteArray make("Korvane\0", 8), model("Bench Camera\0\0\0\0", 16);
    const quint32 makeAt = ifd0End, modelAt = makeAt + 8, exifAt = modelAt + 16;
    p16(tiff, 3);
    p16(tiff, 0x010F), p16(tiff, 2), p32(tiff, 8), p32(tiff, makeAt);
    p16(tiff, 0x0110), p16(tiff, 2), p32(tiff, 16), p32(tiff, modelAt);
    p16(tiff, 0x8769), p16(tiff, 4), p32(tiff, 1), p32(tiff, exifAt);
    const quint32 exifEnd = exifAt + 2 + 3 * 12 + 4;
    const quint32 ifd1At = exifEnd + 20 + 8;
    p32(tiff, ifd1At);
    tiff += make + model;
    p16(tiff, 3);
    p16(tiff, 0x9003), p16(tiff, 2), p32(tiff, 20), p32(tiff, exifEnd);
    p16(tiff, 0x9011), p16(tiff, 2), p32(tiff, 7), p32(tiff, exifEnd + 20);
    p16(tiff, 0x9291), p16(tiff, 2), p32(tiff, 3), tiff.append("42\0\0", 4);
    p32(tiff, 0);
    tiff += date + QByteArray(1, '\0') + QByteArray("+02:00\0\0", 8);
    const QByteArray thumb = picture.left(2) + QByteArray(6 * 1024, '\x55') + picture.right(2);
    const quint32 thumbAt = ifd1At + 2 + 2 * 12 + 4;
    p16(tiff, 2);
    p16(tiff, 0x0201), p16(tiff, 4), p32(tiff, 1), p32(tiff, thumbAt);
    p16(tiff, 0x0202), p16(tiff, 4), p32(tiff, 1), p32(tiff, quint32(thumb.size()));
    p32(tiff, 0);
    tiff += thumb;
    const QByteArray body = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray app1("\xFF\xE1", 2);
    p16(app1, quint32(body.size() + 2));
    return picture.left(2) + app1 + body + picture.mid(2);
}

void closeAll() {
    Form1->CloseAll1Click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    PictureCache::shared().clear();
}

// Opens the folder and returns the milliseconds until its window lists it
// earliest first.
double openUntilSorted(const QString& folder, const QString& earliest, qsizetype count) {
    QElapsedTimer t;
    t.start();
    Form1->openPaths({folder});
    TFrmSlide* w = Form1->activeSlide();
    if (!w)
        fail("no window opened");
    // Waits without spinning: the two cores are the workers'.
    QTimer giveUp;
    giveUp.start(120000);
    while (w->SlideList.size() != count || w->SlideList.first() != earliest) {
        if (!giveUp.isActive())
            fail("the folder was not sorted by capture time");
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return double(t.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir data;
    // Our own data folder: the first sort finds nothing remembered.
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("shots"));
    QDir().mkpath(folder);

    QImage small(64, 48, QImage::Format_RGB32);
    small.fill(Qt::darkGreen);
    QByteArray picture;
    QBuffer buffer(&picture);
    buffer.open(QIODevice::WriteOnly);
    small.save(&buffer, "JPEG", 90);
    // Names and capture times in different orders: taken a second apart,
    // backwards against their numbers.
    constexpr int kFiles = 10000;
    const QDateTime start(QDate(2024, 6, 1), QTime(8, 0));
    QString earliest;
    for (int i = 0; i < kFiles; ++i) {
        const QString name = folder + QStringLiteral("/IMG_%1.jpg").arg(i, 5, 10, QLatin1Char('0'));
        const QByteArray date =
            start.addSecs(kFiles - i).toString(QStringLiteral("yyyy:MM:dd HH:mm:ss")).toLatin1();
        QFile f(name);
        if (!f.open(QIODevice::WriteOnly) || f.write(cameraJpeg(picture, date)) <= 0)
            fail("cannot fill the folder");
        if (i == kFiles - 1)
            earliest = name;
    }

    createMainWindows();
    Form1->resize(1280, 800);
    Form1->show();
    Form1->SortByCaptureTime1->trigger();
    std::vector<double> first, again, tools;
    for (int i = 0; i < 5; ++i) {
        CaptureTimes::shared().forget();
        QFile::remove(CaptureTimes::storeFile());
        first.push_back(openUntilSorted(folder, earliest, kFiles));
        closeAll();
        // Until the store is written, a second opening could not find it.
        while (!QFile::exists(CaptureTimes::storeFile()))
            QThread::msleep(5);
        CaptureTimes::shared().forget();
        again.push_back(openUntilSorted(folder, earliest, kFiles));
        closeAll();
        QElapsedTimer t;
        t.start();
        QProcess p;
        p.setStandardOutputFile(QProcess::nullDevice());
        p.start(QStringLiteral("sh"),
                {QStringLiteral("-c"), QStringLiteral("find \"$0\" -maxdepth 1 -type f | sort -f"),
                 folder});
        p.waitForFinished(-1);
        tools.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    print("capture_time_sort_10k_ms", median(first), "ms");
    print("capture_time_sort_10k_remembered_ms", median(again), "ms");
    print("find_sort_10k_ms", median(tools), "ms");
    print("capture_time_sort_10k_vs_find_sort_ratio", median(first) / median(tools), "ratio");
    Form1->SortByPath1->trigger();
    destroyMainWindows();

    // One file's date: ours against the full metadata reader (exiv2), over
    // the same 1,000 files.
    QStringList sample;
    for (int i = 0; i < 1000; ++i)
        sample << folder + QStringLiteral("/IMG_%1.jpg").arg(i * 10, 5, 10, QLatin1Char('0'));
    readPhotoFacts(sample.first()); // its module loaded
    std::vector<double> ours, exiv2;
    for (int round = 0; round < 3; ++round) {
        QElapsedTimer t;
        t.start();
        for (const QString& path : sample)
            if (!readJpegCaptureTime(path).captured.isValid())
                fail("our reader found no date");
        ours.push_back(double(t.nsecsElapsed()) / 1e3 / double(sample.size()));
        t.restart();
        for (const QString& path : sample)
            if (!readPhotoFacts(path).captured.isValid())
                fail("the metadata reader found no date");
        exiv2.push_back(double(t.nsecsElapsed()) / 1e3 / double(sample.size()));
    }
    print("exif_date_own_reader_us", median(ours), "us");
    print("exif_date_photo_facts_us", median(exiv2), "us");
    return 0;
}
