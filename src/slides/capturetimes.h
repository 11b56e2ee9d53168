#pragma once

#include "platform/exifdate.h"
#include "slides/pictureorder.h"

#include <QHash>
#include <QMutex>
#include <QString>
#include <optional>

// When each picture was taken, remembered per file (its path, size and
// modification time) in the program's data folder, so that a folder sorted
// by capture time once sorts again without reading its files.
class CaptureTimes {
public:
    static CaptureTimes& shared();

    // Each path's stamp: remembered when the file is unchanged, else read
    // from it (JPEG EXIF directly, other formats through the metadata
    // reader). Reads files: worker threads only.
    QList<CaptureStamp> stamps(const QStringList& paths);
    // The stamp of one file, the same way.
    CaptureStamp stamp(const QString& path);
    // What is remembered of each path, without reading or checking its file
    // (an empty stamp when nothing is). Any thread.
    QList<CaptureStamp> remembered(const QStringList& paths);
    // Writes what was learnt since the last save; false when the file could
    // not be written (the stamps stay in memory).
    bool save();

    // Where the store is kept.
    static QString storeFile();
    // Forgets what it holds in memory; the next use loads the file again.
    void forget();

private:
    struct Entry {
        qint64 size = -1;
        qint64 mtimeNs = 0;
        qint64 capturedMs = 0;
        qint32 offsetSeconds = 0;
        quint8 kind = 0; // 0 none, 1 local time, 2 with its offset
    };
    void loadLocked();
    static Entry read(const QString& path, const JpegCaptureTime& read);
    static CaptureStamp stampOf(const Entry& e);

    QMutex m_mutex;
    QHash<QString, Entry> m_entries;
    bool m_loaded = false;
    bool m_dirty = false;
};
