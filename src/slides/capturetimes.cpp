/*
 * Answers when pictures were taken from a table keyed by path, and reads a file only when its
 * entry is missing or no longer matches its size and modification time. stamps() copies the known
 * entries under m_mutex, checks and reads the files without the lock, then locks again to store
 * what it read. The table is loaded by the first stamps() call and written back only by save(),
 * which must keep the field order loadLocked() expects.
 */
#include "slides/capturetimes.h"

#include "platform/exifdate.h"
#include "platform/photometa.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

#include <memory>
#include <optional>
#include <vector>

namespace {

constexpr quint32 kMagic = 0x4b564354; // "KVCT"
// Raise this when a stored field is added, dropped or reordered, or the loader would take old
// bytes for the new fields.
constexpr quint32 kVersion = 1;
// Beyond this the oldest knowledge is not worth its load time.
constexpr qsizetype kMaxEntries = 500000;

} // namespace

CaptureTimes& CaptureTimes::shared() {
    static CaptureTimes times;
    return times;
}

QString CaptureTimes::storeFile() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
           QStringLiteral("/capture-times.bin");
}

void CaptureTimes::forget() {
    QMutexLocker lock(&m_mutex);
    m_entries.clear();
    m_loaded = false;
    m_dirty = false;
}

// The caller must hold m_mutex already; it is not recursive, so locking it again here would hang.
void CaptureTimes::loadLocked() {
    if (m_loaded)
        return;
    // Set before the file is tried: a missing or refused store leaves the table empty and is not
    // opened again until forget().
    m_loaded = true;
    QFile file(storeFile());
    if (!file.open(QIODevice::ReadOnly))
        return;
    QDataStream in(&file);
    in.setVersion(QDataStream::Qt_6_0);
    quint32 magic = 0, version = 0;
    qint64 count = 0;
    in >> magic >> version >> count;
    // Another layout or a damaged file: started afresh, as nothing is lost
    // but time.
    if (magic != kMagic || version != kVersion || count < 0 || count > kMaxEntries)
        return;
    // Filled aside and taken over only when whole: with a count of 10 but data for 4, the fifth
    // read spoils the stream's status, the loop ends and nothing is kept.
    QHash<QString, Entry> entries;
    entries.reserve(qsizetype(count));
    for (qint64 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        QString path;
        Entry e;
        in >> path >> e.size >> e.mtimeNs >> e.capturedMs >> e.offsetSeconds >> e.kind;
        entries.insert(path, e);
    }
    if (in.status() == QDataStream::Ok)
        m_entries = std::move(entries);
}

bool CaptureTimes::save() {
    QMutexLocker lock(&m_mutex);
    if (!m_dirty)
        return true;
    QDir().mkpath(QFileInfo(storeFile()).path());
    // Written beside the old store, which commit() replaces; a failure before that leaves the old
    // one as it was.
    QSaveFile file(storeFile());
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QDataStream out(&file);
    out.setVersion(QDataStream::Qt_6_0);
    // The loader refuses a larger count, so the excess is left out: of 500001 entries, the one the
    // hash reaches last is not written.
    const qsizetype count = std::min(m_entries.size(), kMaxEntries);
    out << kMagic << kVersion << qint64(count);
    qsizetype written = 0;
    for (auto it = m_entries.cbegin(); it != m_entries.cend() && written < count; ++it, ++written)
        out << it.key() << it->size << it->mtimeNs << it->capturedMs << it->offsetSeconds
            << it->kind;
    if (out.status() != QDataStream::Ok || !file.commit())
        return false;
    // Reached only after a successful commit, so a failed save is tried again by the next call.
    m_dirty = false;
    return true;
}

// Learns size and modification time from the file opened, so that a file
// seen for the first time costs no stat of its own.
CaptureTimes::Entry CaptureTimes::read(const QString& path, const JpegCaptureTime& read) {
    Entry e;
    if (!read.regular)
        return e; // gone, or no file: size -1, never taken as known
    e.size = read.size;
    e.mtimeNs = read.mtimeNs;
    const QDateTime captured = read.jpeg ? read.captured : readPhotoFacts(path).captured;
    if (captured.isValid()) {
        e.capturedMs = captured.toMSecsSinceEpoch();
        // A capture time of 12:00 at +02:00 is kept as the instant 10:00 UTC with 7200 seconds,
        // from which stampOf() builds 12:00 +02:00 again.
        if (captured.timeSpec() == Qt::OffsetFromUTC || captured.timeSpec() == Qt::UTC) {
            e.kind = 2;
            e.offsetSeconds = captured.offsetFromUtc();
        } else {
            e.kind = 1;
        }
    }
    return e;
}

CaptureStamp CaptureTimes::stampOf(const Entry& e) {
    CaptureStamp s;
    s.modifiedMs = e.mtimeNs / 1000000;
    if (e.kind == 2)
        s.captured = QDateTime::fromMSecsSinceEpoch(e.capturedMs, Qt::OffsetFromUTC,
                                                    e.offsetSeconds);
    else if (e.kind == 1)
        s.captured = QDateTime::fromMSecsSinceEpoch(e.capturedMs);
    return s;
}

QList<CaptureStamp> CaptureTimes::remembered(const QStringList& paths) {
    QList<CaptureStamp> result(paths.size());
    // Does not load the store: until stamps() has done so, these stamps stay empty.
    QMutexLocker lock(&m_mutex);
    for (qsizetype i = 0; i < paths.size(); ++i)
        if (const auto it = m_entries.constFind(paths[i]); it != m_entries.cend())
            result[i] = stampOf(*it);
    return result;
}

CaptureStamp CaptureTimes::stamp(const QString& path) {
    return stamps(QStringList{path}).value(0);
}

QList<CaptureStamp> CaptureTimes::stamps(const QStringList& paths) {
    QList<CaptureStamp> result(paths.size());
    // What is remembered, checked against the file; the rest is read.
    std::vector<std::optional<Entry>> known(size_t(paths.size()));
    {
        QMutexLocker lock(&m_mutex);
        loadLocked();
        for (qsizetype i = 0; i < paths.size(); ++i)
            if (const auto it = m_entries.constFind(paths[i]); it != m_entries.cend())
                known[size_t(i)] = *it;
    }
    std::vector<std::pair<qsizetype, Entry>> learnt;
    // Lists hold a folder's files together: each folder is looked up once.
    std::unique_ptr<FolderCaptureTimes> folder;
    // A view into the strings of paths, which outlive the loop, so comparing folders copies
    // nothing.
    QStringView folderPath;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const QString& path = paths[i];
        const qsizetype slash = path.lastIndexOf(u'/');
        // For "/a.jpg" the slash is at 0; taking at least one character gives the folder "/" and
        // not an empty one.
        const QStringView within = QStringView(path).left(std::max<qsizetype>(slash, 1));
        if (!folder || within != folderPath) {
            folder = std::make_unique<FolderCaptureTimes>(within.toString());
            folderPath = within;
        }
        const QString name = path.mid(slash + 1);
        if (const std::optional<Entry>& k = known[size_t(i)]) {
            const JpegCaptureTime now = folder->stat(name);
            if (now.regular && now.size == k->size && now.mtimeNs == k->mtimeNs) {
                result[i] = stampOf(*k);
                continue;
            }
        }
        const Entry e = read(path, folder->read(name));
        result[i] = stampOf(e);
        // A file that is gone keeps an empty stamp: it sorts first, and the
        // list drops it anyway.
        if (e.size >= 0)
            learnt.emplace_back(i, e);
    }
    if (learnt.empty())
        return result;
    QMutexLocker lock(&m_mutex);
    for (const auto& [i, e] : learnt)
        m_entries.insert(paths[i], e);
    m_dirty = true;
    return result;
}
