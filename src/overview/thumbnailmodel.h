#pragma once

#include <QAbstractListModel>
#include <QCache>
#include <QImage>
#include <QSet>
#include <QStringList>
#include <memory>

// What the overview shows of one picture besides its name, all read on the
// workers: its thumbnail and its badges.
struct ThumbFacts {
    QImage thumbnail; // null when none could be made; `why` tells
    QString why;
    int rating = 0;     // -1 rejected, 0 none, 1..5 stars
    QString twin;       // the RAW/JPEG twin's extension ("CR2"), empty when none
    QString sidecar;    // the first sidecar's extension ("XMP"), empty when none
};

// Reads them for one file; a worker's job. metaOnly leaves the thumbnail.
ThumbFacts readThumbFacts(const QString& path, int sizePx, bool metaOnly = false);

// A picture window's entries as the overview's grid shows them. data()
// never touches the disk: thumbnails and badges are made on the workers for
// the rows asked for by want() and kept in a cache of bounded size.
class ThumbnailModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        PathRole = Qt::UserRole + 1,
        LoadedRole,  // bool: thumbnail and badges have arrived
        RatingRole,  // int, -1 .. 5
        TwinRole,    // QString
        SidecarRole, // QString
        CurrentRole, // bool: the picture window's current entry
        WhyRole,     // QString: why no thumbnail could be made
    };

    // sizePx: the thumbnails' size in device pixels (128 or 256).
    explicit ThumbnailModel(int sizePx, QObject* parent = nullptr);
    ~ThumbnailModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    int thumbnailSize() const { return m_size; }
    const QStringList& entries() const { return m_entries; }
    // Takes the list as it is now: the rows between what stayed the same at
    // both ends are renamed, removed or inserted.
    void follow(const QStringList& entries);
    void setCurrentRow(int row);
    int currentRow() const { return m_current; }
    // The rows on screen, then those a screen ahead: only these are made,
    // in this order; what was asked for before and not begun is forgotten.
    void want(const QList<int>& rows);
    // The badges of path are read again (its rating or companions changed).
    void refresh(const QString& path);
    // Thumbnails asked for that have not arrived.
    // A file that (re)enters the list under this name is looked at anew.
    void forget(const QString& path);
    int outstanding() const { return int(m_requested.size()); }

Q_SIGNALS:
    // Everything asked for has arrived.
    void settled();

private:
    struct Job {
        QString path;
        int row = 0;
        bool metaOnly = false;
    };
    struct Queue;
    static void runOne(std::shared_ptr<Queue> queue, int sizePx);
    void enqueue(const QList<Job>& jobs, bool replace);
    void arrived(const Job& job, const ThumbFacts& facts);
    int rowOf(const QString& path, int hint) const;

    const int m_size;
    QStringList m_entries;
    int m_current = -1;
    mutable QCache<QString, ThumbFacts> m_cache;
    QSet<QString> m_requested;
    // Asked for before the file came back under its name (an undo, a
    // rename): what arrives for it may describe another file, or none.
    QSet<QString> m_stale;
    std::shared_ptr<Queue> m_queue;
};
