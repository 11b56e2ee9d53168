#pragma once

#include "platform/decoder.h"

#include <QDateTime>
#include <QImage>
#include <QMutex>
#include <QString>
#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <utility>
#include <vector>

// One picture on its way from the file to the screen. A worker thread writes
// its rows and publishes how many are final (release); painting reads the
// count (acquire) and only the rows below it. A valid need (the displayed
// size in device pixels) lets the decoder give fewer pixels than the
// picture's real size (a camera RAW file's preview or half-size sensor), as
// long as they cover need.
class DecodedPicture : public PictureSink {
public:
    // decodeBytes: what the decode holds at its height (see bytes()); by
    // default the header's size at 4 bytes a pixel.
    DecodedPicture(QString path, QSize headerSize, QSize need = {}, qint64 decodeBytes = -1);

    const QString& path() const { return m_path; }
    // The size to show: the decoded picture's once it is there, before that
    // the header's (0 x 0 when the header tells nothing). A reduced picture
    // keeps the header's: its real size.
    QSize size() const;
    // The size of the pixels decoded or being decoded (the header's before
    // the decoder has begun).
    QSize pixelSize() const;
    // Invalid when the real size was asked for.
    QSize need() const { return m_need; }
    QSize headerSize() const { return m_headerSize; }
    // Whether the picture has, or will have, pixels enough for a display of
    // the given size (invalid: the real size).
    bool serves(QSize need) const;
    bool finished() const { return m_finished.load(std::memory_order_acquire); }
    // How many rows from the top are final.
    int rowsReady() const { return m_rows.load(std::memory_order_acquire); }
    // The whole picture once finished; null when it did not decode.
    QImage result() const;
    // Once finished, what is wrong with the picture in words for the user
    // ("damaged: 120 of 480 rows decoded", "not a picture", "file not
    // found", ...); empty when it is whole, and while it decodes.
    QString trouble() const;
    // The rows final so far, over the decoder's buffer (no copy).
    QImage publishedRows() const;
    // A smaller picture shown stretched over the whole until the final
    // pixels come (an embedded thumbnail); null when none.
    QImage preview() const;
    // Rectangles of the decoder's buffer final so far beside the rows, in
    // the order they came; from the first-th on.
    std::vector<QRect> regionsDone(size_t first = 0) const;
    // The decoder's buffer, to be read only within the rectangles done.
    QImage buffer() const;
    // Grows whenever a preview or a rectangle is published.
    int progress() const { return m_progress.load(std::memory_order_acquire); }
    // The memory the picture takes once decoded; until then what its decode
    // holds at its height (the decoder's buffers beside the picture).
    qint64 bytes() const;
    // Calls wake once the picture is finished (at once when it already is),
    // so the user-interface thread need not wait for its next look. wake runs
    // on the decoding thread under the picture's lock: it may only post an
    // event. A watcher stops watching before it goes.
    void watch(const void* watcher, std::function<void()> wake) const;
    void unwatch(const void* watcher) const;

    // The decoding side; tests drive it by hand to play a slow decoder.
    void begin(const QImage& buffer) override;
    void rowsDone(int rows) override;
    bool abandoned() const override { return m_abandoned.load(std::memory_order_relaxed); }
    void damaged(int decoded, int height) override;
    void preview(const QImage& picture) override;
    void regionDone(const QRect& rect) override;
    int priority() const override { return m_priority.load(std::memory_order_relaxed); }
    // The picture is wanted now, not ahead: what its decode still starts
    // goes before reading ahead.
    void setPriority(int priority) const { m_priority.store(priority, std::memory_order_relaxed); }
    void finish(const QImage& picture, const QString& trouble = {});
    void abandon() { m_abandoned.store(true, std::memory_order_relaxed); }
    // Decodes the file into this picture; never throws.
    void decode() noexcept;

private:
    const QString m_path;
    const QSize m_headerSize;
    const QSize m_need;
    const qint64 m_decodeBytes;
    mutable QMutex m_mutex;
    QImage m_buffer; // guarded by m_mutex
    QImage m_result; // guarded by m_mutex
    QString m_trouble; // guarded by m_mutex
    // What the decoder said of a damaged file; the decoding thread's own.
    int m_damagedRows = -1;
    int m_damagedHeight = 0;
    QImage m_preview; // guarded by m_mutex
    std::vector<QRect> m_regions; // guarded by m_mutex
    std::atomic<int> m_progress{0};
    mutable std::atomic<int> m_priority{0};
    mutable std::vector<std::pair<const void*, std::function<void()>>> m_watchers; // m_mutex
    std::atomic<int> m_rows{0};
    std::atomic<bool> m_finished{false};
    std::atomic<bool> m_abandoned{false};
};

// Held by the user-interface thread only. When the last handle to a
// picture goes, its decode is abandoned.
using PictureHandle = std::shared_ptr<const DecodedPicture>;

// Pictures decoded or being decoded, for every window of the program, keyed
// by path, file size and modification time, so a file changed on disk is
// never served stale. One memory budget for all of them: the least recently
// used go first, never one a window shows. Used from the user-interface
// thread only; the decoding runs on worker threads.
class PictureCache {
public:
    explicit PictureCache(qint64 budgetBytes = defaultBudget());
    ~PictureCache();
    PictureCache(const PictureCache&) = delete;
    PictureCache& operator=(const PictureCache&) = delete;

    static PictureCache& shared();
    // The whole program's memory: a share of physical memory, at most 1 GB;
    // pictures get it less what the rest of the program needs.
    static qint64 programBudget();
    static qint64 defaultBudget();

    // The displayed size, in device pixels, for a picture of a real size;
    // invalid for the real size.
    using NeedFor = std::function<QSize(QSize real)>;
    // Starts decoding path ahead unless it is held already or what its
    // decode holds would not fit the budget beside the pictures shown and the
    // decodes under way.
    void prefetch(const QString& path, const NeedFor& needFor = {});
    // The picture to show for path, at once: held, being decoded, or a new
    // decode just started. Never waits for pixels. A picture held with fewer
    // pixels than needFor asks is decoded again.
    PictureHandle take(const QString& path, const NeedFor& needFor = {});

    // How the last take() was served, for tests and benchmarks.
    enum class Served { Decoded, Cached, Waited };
    Served lastServed() const { return m_lastServed; }
    // Whether a current decode of path has finished.
    bool isReady(const QString& path) const;
    int entryCount() const { return int(m_entries.size()); }
    qint64 budget() const { return m_budget; }
    // Tests try the budget's rules on small pictures.
    void setBudget(qint64 bytes) { m_budget = bytes; }
    qint64 bytesHeld() const;
    // What the pictures that windows hold take or will take.
    qint64 shownBytes() const;
    // Lets the least recently used pictures no window holds go until the
    // rest fits the budget.
    void trim();

    // A file that is gone or renamed: nothing stays under a path that no
    // longer names it; a renamed file's picture follows it.
    void forget(const QString& path);
    void rename(const QString& oldPath, const QString& newPath);
    // Lets every picture go that no window shows (their decodes stop).
    void clear();

    // Decodes a file into the form the picture view paints fastest; a file
    // that does not decode, for whatever reason, gives a null image.
    static QImage decodeForDisplay(const QString& path, PictureSink* sink = nullptr,
                                   QSize need = {}) noexcept;

    // Most entries kept, however small they are.
    static constexpr int kMaxEntries = 32;

private:
    struct Key {
        QString path;
        qint64 size = -1;
        QDateTime modified;
        bool operator==(const Key&) const = default;
    };
    struct Entry {
        Key key;
        PictureHandle picture;
        bool shown() const { return picture.use_count() > 1; }
    };
    static Key keyOf(const QString& path);
    std::list<Entry>::iterator find(const QString& path);
    PictureHandle start(const QString& path, int priority, const NeedFor& needFor,
                        const DecodeFootprint& footprint);
    // What is not let go to make room: the pictures shown and the decodes
    // under way, whose memory stays taken until they stop.
    qint64 pinnedBytes() const;

    std::list<Entry> m_entries; // most recently used first
    qint64 m_budget;
    Served m_lastServed = Served::Decoded;
};
