/*
 * Keeps ratings and photo facts in tables by path and fills them with one background read at a
 * time. wantRatings() and wantFacts() note a request and call pump(), which starts a job if none
 * runs. The worker leaves its results in two lists and queues takeResults(), which files them and
 * pumps again. m_lock guards only those two lists; everything else is unguarded and must be used
 * on the object's own thread.
 */
#include "slides/photoreads.h"

#include "common/workers.h"

namespace {

// Below the decodes of pictures shown (1) and read ahead (0).
constexpr int kReadPriority = -1;
// Ratings read in one job: short enough to free the worker soon.
constexpr qsizetype kRatingBatch = 16;
// Facts kept; stepping back finds the recent ones.
constexpr qsizetype kFactsKept = 512;
// Results arriving 0, 100 and 200 ms after the timer starts are told by one signal at 250 ms, as a
// running timer is not restarted.
constexpr int kTellMs = 250;

} // namespace

PhotoReads& PhotoReads::shared() {
    // Never destroyed: a worker may still hand results over at exit.
    static PhotoReads* reads = new PhotoReads;
    return *reads;
}

PhotoReads::PhotoReads() {
    m_tell.setSingleShot(true);
    m_tell.setInterval(kTellMs);
    connect(&m_tell, &QTimer::timeout, this, &PhotoReads::ratingsChanged);
}

std::optional<int> PhotoReads::rating(const QString& path) const {
    const auto it = m_ratings.constFind(path);
    if (it == m_ratings.constEnd())
        return std::nullopt;
    return *it;
}

void PhotoReads::setRating(const QString& path, int rating) {
    m_ratings.insert(path, rating);
    // Facts already held carry a rating of their own, which must follow or facts() and rating()
    // would disagree.
    if (auto it = m_facts.find(path); it != m_facts.end()) {
        it->rating = rating;
        it->hasRating = true;
    }
    ++m_generation;
    tellRatings(true);
}

// What was known under the new name belonged to the file replaced there: it is overwritten, or
// dropped when nothing is known of the old name. No signal is sent; only the generation tells of
// the change.
void PhotoReads::rename(const QString& from, const QString& to) {
    bool changed = false;
    if (const auto it = m_ratings.constFind(from); it != m_ratings.constEnd()) {
        const int r = *it;
        m_ratings.erase(it);
        m_ratings.insert(to, r);
        changed = true;
    } else if (m_ratings.remove(to)) {
        changed = true;
    }
    if (const auto it = m_facts.constFind(from); it != m_facts.constEnd()) {
        const PhotoFacts f = *it;
        m_facts.erase(it);
        m_facts.insert(to, f);
    } else {
        m_facts.remove(to);
    }
    if (changed)
        ++m_generation;
}

void PhotoReads::wantRatings(QObject* owner, const QStringList& paths) {
    cancelRatings(owner);
    m_wanted << Wanted{owner, paths, 0};
    pump();
}

void PhotoReads::cancelRatings(const QObject* owner) {
    // Lists whose owner has been destroyed go too, as their QPointer is null by then. A batch
    // already with the worker is not stopped.
    m_wanted.removeIf([owner](const Wanted& w) { return w.owner == owner || !w.owner; });
}

bool PhotoReads::readingRatings(const QObject* owner) const {
    for (const Wanted& w : m_wanted)
        if (w.owner == owner)
            return true;
    return false;
}

std::optional<PhotoFacts> PhotoReads::facts(const QString& path) const {
    const auto it = m_facts.constFind(path);
    if (it == m_facts.constEnd())
        return std::nullopt;
    return *it;
}

void PhotoReads::wantFacts(const QString& path) {
    m_factsWanted = path;
    pump();
}

// Starts the next read when none runs: the facts asked for, else the next
// batch of ratings not known yet.
void PhotoReads::pump() {
    if (m_busy)
        return;
    // Facts already held are not read again and bring no factsRead(), so a caller should ask
    // facts() first.
    QString factsPath = std::exchange(m_factsWanted, QString());
    if (m_facts.contains(factsPath))
        factsPath.clear();
    QStringList batch;
    if (factsPath.isEmpty()) {
        // Known ratings are passed over without filling the batch. A list of 40 unknown paths goes
        // out as 16, 16 and 8, with next keeping the place; a list with nothing left to read gives
        // way to the following one.
        while (!m_wanted.isEmpty() && batch.isEmpty()) {
            Wanted& w = m_wanted.first();
            while (w.owner && w.next < w.paths.size() && batch.size() < kRatingBatch) {
                const QString& path = w.paths[w.next++];
                if (!m_ratings.contains(path) && !batch.contains(path))
                    batch << path;
            }
            if (!w.owner || w.next >= w.paths.size())
                m_wanted.removeFirst();
        }
        if (batch.isEmpty())
            return;
    }
    m_busy = true;
    m_ratingsBusy = !batch.isEmpty();
    startWorker(
        [this, factsPath, batch] {
            // Whatever happens, the results are taken, or no read would start again.
            try {
                if (!factsPath.isEmpty()) {
                    const PhotoFacts facts = readPhotoFacts(factsPath);
                    const QMutexLocker lock(&m_lock);
                    m_factsRead << qMakePair(factsPath, facts);
                } else {
                    QList<QPair<QString, int>> read;
                    for (const QString& path : batch)
                        read << qMakePair(path, readRating(path));
                    const QMutexLocker lock(&m_lock);
                    m_ratingsRead << read;
                }
            } catch (...) {
            }
            QMetaObject::invokeMethod(this, "takeResults", Qt::QueuedConnection);
        },
        kReadPriority);
}

void PhotoReads::takeResults() {
    QList<QPair<QString, int>> ratings;
    QList<QPair<QString, PhotoFacts>> facts;
    {
        const QMutexLocker lock(&m_lock);
        ratings.swap(m_ratingsRead);
        facts.swap(m_factsRead);
    }
    // Cleared before pump() below, which returns at once while a read is marked as running.
    m_busy = false;
    m_ratingsBusy = false;
    bool learnt = false;
    for (const auto& [path, rating] : ratings) {
        // A rating given meanwhile is newer than the one read.
        if (!m_ratings.contains(path)) {
            m_ratings.insert(path, rating);
            learnt = true;
        }
    }
    for (auto& [path, read] : facts) {
        // The whole table is emptied at the limit: with 512 held, the next result leaves just
        // itself.
        if (m_facts.size() >= kFactsKept)
            m_facts.clear();
        // A known rating wins over the one in the facts just read, since setRating() may have run
        // during the read.
        if (const auto known = m_ratings.constFind(path); known != m_ratings.constEnd()) {
            read.rating = *known;
        } else if (read.readable) {
            m_ratings.insert(path, read.rating);
            learnt = true;
        }
        m_facts.insert(path, read);
    }
    if (learnt)
        ++m_generation;
    // Goes before the telling: it sets m_ratingsBusy and shortens m_wanted, which show whether
    // these were the last ratings.
    pump();
    // While more are read, a few times a second; the last ones at once.
    if (learnt || m_tell.isActive())
        tellRatings(!m_ratingsBusy && m_wanted.isEmpty());
    // Told last, when the tables are up to date, so a slot can call facts() straight away.
    for (const auto& [path, read] : facts)
        Q_EMIT factsRead(path);
}

void PhotoReads::tellRatings(bool now) {
    if (now) {
        // Drops the signal still pending, as the one sent here covers it.
        m_tell.stop();
        Q_EMIT ratingsChanged();
    } else if (!m_tell.isActive()) {
        m_tell.start();
    }
}
