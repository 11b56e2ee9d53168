/*
 * Answers stepping questions by binary search over the ascending list indexes that pass the rating
 * filter. With the filter at All, the stepping queries use the list alone; otherwise they first
 * call recount, which rebuilds the cached indexes only when they are out of date. The cache is
 * mutable, so even a const query may write to it.
 */
#include "slides/shownentries.h"

#include "slides/photoreads.h"

#include <algorithm>

void ShownEntries::setFilter(RatingFilter filter) {
    m_filter = filter;
    // The check in recount does not compare the filter, so a new one has to void the cache here.
    m_valid = false;
}

void ShownEntries::recount(const QStringList& list) const {
    const PhotoReads& reads = PhotoReads::shared();
    if (m_valid && m_counted.isSharedWith(list) && m_counted.size() == list.size() &&
        m_generation == reads.generation())
        return;
    // Holding this copy keeps the data shared, so a later edit of the caller's list detaches it
    // and isSharedWith turns false.
    m_counted = list;
    m_generation = reads.generation();
    m_valid = true;
    m_shown.clear();
    m_unread = 0;
    for (qsizetype i = 0; i < list.size(); ++i) {
        const std::optional<int> rating = reads.rating(list[i]);
        if (!rating)
            ++m_unread;
        // Indexes go in ascending, which the binary searches below depend on.
        if (!rating || ratingPasses(m_filter, *rating))
            m_shown.push_back(i);
    }
}

bool ShownEntries::shows(const QStringList& list, qsizetype index) const {
    if (index < 0 || index >= list.size())
        return false;
    if (!filters())
        return true;
    recount(list);
    return std::binary_search(m_shown.begin(), m_shown.end(), index);
}

qsizetype ShownEntries::count(const QStringList& list) const {
    if (!filters())
        return list.size();
    recount(list);
    return qsizetype(m_shown.size());
}

qsizetype ShownEntries::position(const QStringList& list, qsizetype index) const {
    if (!filters())
        return index;
    recount(list);
    // Counts the shown indexes below this one: with 1 and 4 shown, index 2 and index 4 both give
    // 1.
    return std::lower_bound(m_shown.begin(), m_shown.end(), index) - m_shown.begin();
}

qsizetype ShownEntries::next(const QStringList& list, qsizetype index, bool loop) const {
    if (!filters()) {
        if (index < list.size() - 1)
            return index + 1;
        return loop && !list.isEmpty() ? 0 : -1;
    }
    recount(list);
    // The index need not be shown itself: with 1 and 4 shown, 2 gives 4, and 4 gives 1 with loop
    // or -1 without.
    const auto it = std::upper_bound(m_shown.begin(), m_shown.end(), index);
    if (it != m_shown.end())
        return *it;
    return loop && !m_shown.empty() ? m_shown.front() : -1;
}

qsizetype ShownEntries::previous(const QStringList& list, qsizetype index) const {
    if (!filters())
        return index > 0 ? index - 1 : -1;
    recount(list);
    // Stepping back does not wrap: with 1 and 4 shown, 4 gives 1, and 1 gives -1.
    const auto it = std::lower_bound(m_shown.begin(), m_shown.end(), index);
    return it == m_shown.begin() ? -1 : *(it - 1);
}

qsizetype ShownEntries::first(const QStringList& list) const {
    if (!filters())
        return list.isEmpty() ? -1 : 0;
    recount(list);
    return m_shown.empty() ? -1 : m_shown.front();
}

qsizetype ShownEntries::last(const QStringList& list) const {
    if (!filters())
        return list.size() - 1;
    recount(list);
    return m_shown.empty() ? -1 : m_shown.back();
}

qsizetype ShownEntries::nth(const QStringList& list, qsizetype n) const {
    if (!filters())
        return n;
    recount(list);
    return n >= 0 && n < qsizetype(m_shown.size()) ? m_shown[size_t(n)] : -1;
}

QStringList ShownEntries::unread(const QStringList& list, qsizetype index) const {
    const PhotoReads& reads = PhotoReads::shared();
    QStringList result;
    // In a list of five, index 3 gives the order 3, 4, 0, 1, 2, and index 5 wraps to 0. An empty
    // list never reaches the modulo.
    const qsizetype start = qBound<qsizetype>(0, index, list.size());
    for (qsizetype k = 0; k < list.size(); ++k) {
        const QString& path = list[(start + k) % list.size()];
        if (!reads.rating(path))
            result << path;
    }
    return result;
}

bool ShownEntries::anyUnread(const QStringList& list) const {
    if (!filters())
        return false;
    recount(list);
    return m_unread > 0;
}
