#pragma once

#include <QDateTime>
#include <QList>
#include <QStringList>

// The orders a sorted list can take, and their rules. No files are read
// here: capture times come in as stamps.
enum class PictureOrder { Path, Name, CaptureTime };

// As the settings store it ("Path", "Name", "Capture time"); an unknown
// value reads as Path.
QString pictureOrderSetting(PictureOrder order);
PictureOrder pictureOrderFromSetting(const QString& value);

// By file name in the user's locale, numbers by their value (IMG_2 before
// IMG_10), case-insensitive; equal names by their folders, the same way.
void sortByName(QStringList& paths);
// Where path goes into a list sorted that way.
qsizetype namePosition(const QStringList& paths, const QString& path);

// When a picture was taken, as far as known.
struct CaptureStamp {
    QDateTime captured;   // from its EXIF; invalid when it tells none
    qint64 modifiedMs = 0; // its file's modification time, ms since the epoch
};
// The moment the order compares: the capture time, else the modification
// time.
qint64 captureInstant(const CaptureStamp& stamp);

// Earliest first, moments compared across time zones where the photos tell
// their offsets; equal moments in name order. stamps[i] belongs to paths[i].
void sortByCaptureTime(QStringList& paths, const QList<CaptureStamp>& stamps);
// Where a path with this stamp goes into a list sorted that way, the list's
// own stamps given beside it.
qsizetype captureTimePosition(const QList<CaptureStamp>& stamps, const QStringList& paths,
                              const QString& path, const CaptureStamp& stamp);
