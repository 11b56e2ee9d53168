#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

// When a photo was taken, read straight from a JPEG's EXIF block: only the
// bytes up to its DateTimeOriginal, for sorting thousands of files at a
// time. Other formats go through the full metadata reader (photometa).

// EXIF's own text as one moment: dateTime "YYYY:MM:DD HH:MM:SS", subSeconds
// the decimal digits of the fraction ("5" is half a second), offset
// "+HH:MM" or "-HH:MM". Without an offset the moment is in local time.
// Invalid when the date is absent or blank (all spaces or colons).
QDateTime exifDateTime(const QByteArray& dateTime, const QByteArray& subSeconds = {},
                       const QByteArray& offset = {});

// DateTimeOriginal of the EXIF block in a JPEG's first bytes, with its
// sub-seconds and offset; invalid when absent. *more tells how many bytes
// from the start would hold the whole EXIF block when these are too few.
QDateTime jpegCaptureTime(const uchar* data, qint64 size, qint64* more = nullptr);

// The same from a file, reading no more of it than the EXIF block, with
// what the open file tells of itself on the way.
struct JpegCaptureTime {
    bool regular = false; // opened, and a regular file
    bool jpeg = false;
    qint64 size = -1;
    qint64 mtimeNs = 0; // modification time, ns since the epoch
    QDateTime captured; // invalid when it tells none
};
JpegCaptureTime readJpegCaptureTime(const QString& path);

// The same for many files of one folder, each named within it: the folder
// is looked up once, not again for every file.
class FolderCaptureTimes {
public:
    explicit FolderCaptureTimes(const QString& folder);
    ~FolderCaptureTimes();
    FolderCaptureTimes(const FolderCaptureTimes&) = delete;
    FolderCaptureTimes& operator=(const FolderCaptureTimes&) = delete;

    JpegCaptureTime read(const QString& fileName) const;
    // Size and modification time only (regular false when it is no file).
    JpegCaptureTime stat(const QString& fileName) const;

private:
    int m_folder = -1;
};
