#pragma once

#include <QDateTime>
#include <QFuture>
#include <QImage>
#include <QString>
#include <list>

// Pictures decoded ahead in a worker thread, keyed by path, file size and
// modification time, so a file changed on disk is never served stale.
// Holds at most maxEntries pictures and maxBytes of pixels.
class PictureCache {
public:
    PictureCache(int maxEntries = 3, qint64 maxBytes = 512LL * 1024 * 1024);
    ~PictureCache();
    PictureCache(const PictureCache&) = delete;
    PictureCache& operator=(const PictureCache&) = delete;

    // Starts decoding path in the background unless it is cached already.
    void prefetch(const QString& path);
    // The decoded picture: from the cache when current (waiting for a decode
    // under way), decoded here otherwise. Never decodes one file twice.
    QImage take(const QString& path);

    // How the last take() was served, for tests and benchmarks.
    enum class Served { Decoded, Cached, Waited };
    Served lastServed() const { return m_lastServed; }
    // A file was renamed or moved: its picture follows it, and nothing is
    // served under the old path any more.
    void rename(const QString& oldPath, const QString& newPath);
    // A file is gone: its picture goes too.
    void forget(const QString& path);

    // Whether a current decode of path has finished.
    bool isReady(const QString& path) const;
    int entryCount() const { return int(m_entries.size()); }

    // Decodes a file into the form the picture view paints fastest.
    static QImage decodeForDisplay(const QString& path);

private:
    struct Key {
        QString path;
        qint64 size = -1;
        QDateTime modified;
        bool operator==(const Key&) const = default;
    };
    struct Entry {
        Key key;
        QFuture<QImage> future;
    };
    static Key keyOf(const QString& path);
    void trim();

    std::list<Entry> m_entries; // most recently used first
    int m_maxEntries;
    qint64 m_maxBytes;
    Served m_lastServed = Served::Decoded;
};
