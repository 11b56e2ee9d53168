/*
 * Serves a list of paths as rows whose thumbnails and badges are read on a limited number of
 * workers. want() and refresh() put jobs in a shared queue, runOne() reads one on a worker, and
 * the result is posted to the user-interface thread, where arrived() caches it and reports the row
 * as changed. The entries, the cache and the two sets of paths are used on that thread only; the
 * waiting jobs and the worker count are shared under the queue's mutex. A path stays in
 * m_requested until its result arrives or a later want() drops its job, so it is not queued twice.
 */
#include "overview/thumbnailmodel.h"

#include "common/workers.h"
#include "files/companions.h"
#include "platform/photometa.h"
#include "platform/thumbnails.h"

#include <QCoreApplication>
#include <QMutex>
#include <QPointer>
#include <deque>

namespace {

// Below every picture decode (the picture cache's are 0 and 1): a picture
// the user asked for never waits behind a grid of thumbnails.
constexpr int kThumbnailPriority = -1;

// Enough for several screens of thumbnails at either size.
constexpr int kCacheKilobytes = 64 * 1024;

bool isSidecar(const QString& suffix) {
    return suffix.compare(u"xmp", Qt::CaseInsensitive) == 0 ||
           suffix.compare(u"pp3", Qt::CaseInsensitive) == 0 ||
           suffix.compare(u"dop", Qt::CaseInsensitive) == 0;
}

// In capitals, as the badge shows it: "/a/img.cr2" gives "CR2". A dot in a folder's name, or one
// that begins the file name, as in "/a/.hidden", gives an empty string.
QString suffixOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    const qsizetype dot = path.lastIndexOf(u'.');
    return dot > slash + 1 ? path.mid(dot + 1).toUpper() : QString();
}

QString fileNameOf(const QString& path) {
    return path.mid(path.lastIndexOf(u'/') + 1);
}

// The badges in words, for the tooltip and for screen readers, such as "3 of 5 stars, twin CR2";
// empty when there are none.
QString badgeWords(const ThumbFacts& facts) {
    QStringList words;
    if (facts.rating < 0)
        words << QStringLiteral("rejected");
    else if (facts.rating > 0)
        words << QStringLiteral("%1 of 5 stars").arg(facts.rating);
    if (!facts.twin.isEmpty())
        words << QStringLiteral("twin %1").arg(facts.twin);
    if (!facts.sidecar.isEmpty())
        words << QStringLiteral("sidecar %1").arg(facts.sidecar);
    return words.join(QStringLiteral(", "));
}

} // namespace

// The shared cache is tried before a thumbnail is made. What was read before an exception is kept,
// so a failure while reading the rating still leaves the thumbnail.
ThumbFacts readThumbFacts(const QString& path, int sizePx, bool metaOnly) {
    ThumbFacts facts;
    // Nothing may leave a worker's job; what failed is told in the grid.
    try {
        if (!metaOnly) {
            QImage thumbnail = cachedThumbnail(path, sizePx);
            if (thumbnail.isNull())
                thumbnail = makeThumbnail(path, sizePx, &facts.why);
            // Made but kept out of the shared cache: still shown, nothing to tell.
            if (!thumbnail.isNull())
                facts.why.clear();
            // Painted as it is, with no conversion on the user's thread.
            if (!thumbnail.isNull())
                thumbnail = std::move(thumbnail).convertToFormat(
                    thumbnail.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                : QImage::Format_RGB32);
            facts.thumbnail = std::move(thumbnail);
        }
        facts.rating = readRating(path);
        for (const GroupMember& companion : findCompanions(path)) {
            const QString suffix = suffixOf(companion.from);
            // The first companion of each kind gives the badge; later ones of that kind change
            // nothing.
            QString& badge = isSidecar(suffix) ? facts.sidecar : facts.twin;
            if (badge.isEmpty())
                badge = suffix;
        }
    } catch (const std::exception& e) {
        // A reason already given by makeThumbnail() says more about the picture and is not
        // overwritten.
        if (facts.why.isEmpty())
            facts.why = QString::fromLocal8Bit(e.what());
    } catch (...) {
        if (facts.why.isEmpty())
            facts.why = QStringLiteral("The picture could not be read.");
    }
    return facts;
}

// The jobs not yet begun, shared with the workers; a worker takes the first,
// reads it and hands itself back to the pool for the next, so that a picture
// decode asked for meanwhile goes first.
struct ThumbnailModel::Queue {
    // Guards pending and running.
    QMutex mutex;
    std::deque<Job> pending;
    // Workers started and not yet finished with the queue, including one between two jobs.
    int running = 0;
    // Read on the user-interface thread only.
    QPointer<ThumbnailModel> model;
};

ThumbnailModel::ThumbnailModel(int sizePx, QObject* parent)
    : QAbstractListModel(parent), m_size(sizePx), m_cache(kCacheKilobytes),
      m_queue(std::make_shared<Queue>()) {
    m_queue->model = this;
}

// Does not wait for the workers. They share ownership of the queue, find it empty after their
// present job and stop; a result still on its way meets a null model pointer.
ThumbnailModel::~ThumbnailModel() {
    QMutexLocker lock(&m_queue->mutex);
    m_queue->pending.clear();
}

int ThumbnailModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant ThumbnailModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    const QString& path = m_entries[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        return fileNameOf(path);
    case PathRole:
        return path;
    case CurrentRole:
        return index.row() == m_current;
    case LoadedRole:
        return m_cache.contains(path);
    default:
        break;
    }
    // Looking an entry up also marks it as recently used, so thumbnails being painted are the last
    // to be dropped. The pointer belongs to the cache and holds only until the cache changes.
    const ThumbFacts* facts = m_cache.object(path);
    switch (role) {
    case Qt::DecorationRole:
        return facts && !facts->thumbnail.isNull() ? QVariant(facts->thumbnail) : QVariant();
    case RatingRole:
        return facts ? facts->rating : 0;
    case TwinRole:
        return facts ? facts->twin : QString();
    case SidecarRole:
        return facts ? facts->sidecar : QString();
    case WhyRole:
        return facts ? facts->why : QString();
    case Qt::ToolTipRole: {
        QStringList lines{path};
        if (facts && !badgeWords(*facts).isEmpty())
            lines << badgeWords(*facts);
        if (facts && !facts->why.isEmpty())
            lines << facts->why;
        return lines.join(u'\n');
    }
    case Qt::AccessibleDescriptionRole:
        return facts ? badgeWords(*facts) : QString();
    default:
        return {};
    }
}

void ThumbnailModel::follow(const QStringList& entries) {
    // An unchanged list is the same shared one: no comparing of its entries.
    if (entries == m_entries)
        return;
    // Only the stretch between the common start and the common end is changed. From a, b, c, d to
    // a, d the head is 1 and the tail 1, so 2 rows go and none come: rows 1 and 2 are removed, and
    // a current row of 3 becomes 1.
    const qsizetype before = m_entries.size();
    const qsizetype after = entries.size();
    const qsizetype shorter = qMin(before, after);
    qsizetype head = 0;
    while (head < shorter && m_entries[head] == entries[head])
        ++head;
    qsizetype tail = 0;
    // The limit keeps the tail from counting entries the head already holds: from a, a to a the
    // head is 1, the tail 0, and one row goes.
    while (tail < shorter - head && m_entries[before - 1 - tail] == entries[after - 1 - tail])
        ++tail;
    const qsizetype gone = before - head - tail;
    const qsizetype come = after - head - tail;
    // A name in the changed stretch may now stand for another file, so what is known under it is
    // not relied on.
    for (qsizetype i = head; i < after - tail; ++i)
        forget(entries[i]);
    if (gone == come) {
        // Renamed in place: the rows stay, and so does the selection.
        m_entries = entries;
        if (gone > 0)
            Q_EMIT dataChanged(index(int(head)), index(int(head + gone - 1)));
        return;
    }
    if (gone > 0) {
        beginRemoveRows({}, int(head), int(head + gone - 1));
        m_entries.remove(head, gone);
        // A current row behind the removed ones moves up with its entry; one among them becomes -1
        // until setCurrentRow() is called.
        if (m_current >= head + gone)
            m_current -= int(gone);
        else if (m_current >= head)
            m_current = -1;
        endRemoveRows();
    }
    if (come > 0) {
        beginInsertRows({}, int(head), int(head + come - 1));
        // Head and tail agree by now, so taking the whole list adds just the announced rows.
        m_entries = entries;
        if (m_current >= head)
            m_current += int(come);
        endInsertRows();
    }
    // Shared again with the window's list, so the next look costs nothing.
    m_entries = entries;
}

void ThumbnailModel::forget(const QString& path) {
    // A job under way cannot be called back, so its result is marked to be thrown away on arrival.
    if (m_requested.contains(path))
        m_stale.insert(path);
    else
        m_cache.remove(path);
}

void ThumbnailModel::setCurrentRow(int row) {
    if (row == m_current)
        return;
    const int old = m_current;
    m_current = row;
    // Both rows need repainting, the one losing the mark and the one gaining it. Either may be -1
    // or lie past the end of a list that has shrunk.
    for (int r : {old, row})
        if (r >= 0 && r < m_entries.size())
            Q_EMIT dataChanged(index(r), index(r), {CurrentRole});
}

void ThumbnailModel::want(const QList<int>& rows) {
    QList<Job> jobs;
    jobs.reserve(rows.size());
    for (int row : rows)
        if (row >= 0 && row < m_entries.size())
            jobs << Job{m_entries[row], row, false};
    enqueue(jobs, true);
}

void ThumbnailModel::refresh(const QString& path) {
    // Without a cached entry there are no badges to renew; the first reading will fetch them with
    // the thumbnail.
    if (!m_cache.contains(path) || m_requested.contains(path))
        return;
    enqueue({Job{path, rowOf(path, 0), true}}, false);
}

void ThumbnailModel::enqueue(const QList<Job>& jobs, bool replace) {
    int toStart = 0;
    {
        QMutexLocker lock(&m_queue->mutex);
        std::deque<Job>& pending = m_queue->pending;
        if (replace) {
            // Dropped jobs will deliver nothing, so their paths must be free to be asked for
            // again. Jobs a worker has already taken are not in this list and stay requested.
            for (const Job& old : pending) {
                m_requested.remove(old.path);
                m_stale.remove(old.path);
            }
            pending.clear();
        }
        std::deque<Job> fresh;
        for (const Job& job : jobs) {
            // Skips a path named twice and one whose facts are cached, except when only its badges
            // are to be read again.
            if (m_requested.contains(job.path) || (!job.metaOnly && m_cache.contains(job.path)))
                continue;
            m_requested.insert(job.path);
            fresh.push_back(job);
        }
        // Replacing: in the order asked; a refresh goes before what waits.
        pending.insert(replace ? pending.end() : pending.begin(), fresh.begin(), fresh.end());
        // No more workers than there are jobs or free places: with 20 waiting, 4 allowed and 1
        // running, 3 are started. They are counted before the lock is released, so the places are
        // taken at once.
        toStart = qMin(int(pending.size()), workerCount() - m_queue->running);
        m_queue->running += qMax(0, toStart);
    }
    for (int i = 0; i < toStart; ++i)
        startWorker([queue = m_queue, size = m_size] { runOne(queue, size); }, kThumbnailPriority);
}

void ThumbnailModel::runOne(std::shared_ptr<Queue> queue, int sizePx) {
    Job job;
    {
        QMutexLocker lock(&queue->mutex);
        if (queue->pending.empty()) {
            // Counted down under the same lock as the test for an empty queue, so a job added just
            // afterwards finds the place free and gets a worker.
            --queue->running;
            return;
        }
        job = std::move(queue->pending.front());
        queue->pending.pop_front();
    }
    // Read without the lock; otherwise the user's thread would wait in enqueue() for a whole
    // decode.
    ThumbFacts facts = readThumbFacts(job.path, sizePx, job.metaOnly);
    // Posted to the application object, because the model may be deleted while the worker reads.
    // The model pointer is looked at only once the call runs on the user's thread.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [queue, job, facts = std::move(facts)] {
            if (ThumbnailModel* model = queue->model)
                model->arrived(job, facts);
        },
        Qt::QueuedConnection);
    // The place in the running count passes to the next call, which gives it up if nothing is
    // waiting.
    startWorker([queue, sizePx] { runOne(queue, sizePx); }, kThumbnailPriority);
}

void ThumbnailModel::arrived(const Job& job, const ThumbFacts& facts) {
    m_requested.remove(job.path);
    // The file behind the name changed after the job was asked for, so the facts may describe the
    // old one.
    if (m_stale.remove(job.path)) {
        // Dropped; the repaint asks for it again.
        m_cache.remove(job.path);
        const int row = rowOf(job.path, job.row);
        if (row >= 0)
            Q_EMIT dataChanged(index(row), index(row));
        if (m_requested.isEmpty())
            Q_EMIT settled();
        return;
    }
    auto* kept = new ThumbFacts(facts);
    // Such a job brings no thumbnail, so the one in the cache is carried over before the entry is
    // replaced.
    if (job.metaOnly) {
        if (const ThumbFacts* before = m_cache.object(job.path)) {
            kept->thumbnail = before->thumbnail;
            kept->why = before->why;
        }
    }
    // The cost is in kilobytes: 256 x 256 pixels of 4 bytes cost 256, so about 256 of them fit in
    // the cache. An entry without an image still costs 1, which bounds the number of failures kept
    // too.
    const qsizetype bytes = kept->thumbnail.sizeInBytes();
    // The cache takes ownership and may delete the entry at once, so it is not used after this.
    m_cache.insert(job.path, kept, int(qMax<qsizetype>(1, bytes / 1024)));
    const int row = rowOf(job.path, job.row);
    if (row >= 0)
        Q_EMIT dataChanged(index(row), index(row));
    if (m_requested.isEmpty())
        Q_EMIT settled();
}

// Rows move as the list changes while a thumbnail is made: the row it was
// asked for first, then its neighbourhood, then the whole list.
int ThumbnailModel::rowOf(const QString& path, int hint) const {
    if (hint >= 0 && hint < m_entries.size() && m_entries[hint] == path)
        return hint;
    // With a hint of 1000, rows 756 to 1255 are searched before the whole list. The result is -1
    // when the path has left it.
    const qsizetype from = qMax(0, hint - 256);
    const qsizetype to = qMin(m_entries.size(), qsizetype(hint) + 256);
    for (qsizetype i = from; i < to; ++i)
        if (m_entries[i] == path)
            return int(i);
    return int(m_entries.indexOf(path));
}
