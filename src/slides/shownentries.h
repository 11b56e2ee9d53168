#pragma once

#include "slides/ratingfilter.h"

#include <QStringList>
#include <vector>

// Which entries of a window's list its rating filter lets through; stepping
// goes only to those. An entry whose rating is not read yet counts as shown
// until it is known. Indexes are the list's; -1 means none.
class ShownEntries {
public:
    RatingFilter filter() const { return m_filter; }
    void setFilter(RatingFilter filter);
    bool filters() const { return m_filter != RatingFilter::All; }

    bool shows(const QStringList& list, qsizetype index) const;
    qsizetype count(const QStringList& list) const;
    // The place of index among those shown, from 0; for a hidden one, the
    // place of the next one shown.
    qsizetype position(const QStringList& list, qsizetype index) const;
    // The next shown after index, from the start again when loop.
    qsizetype next(const QStringList& list, qsizetype index, bool loop) const;
    qsizetype previous(const QStringList& list, qsizetype index) const;
    qsizetype first(const QStringList& list) const;
    qsizetype last(const QStringList& list) const;
    // The n-th one shown, from 0.
    qsizetype nth(const QStringList& list, qsizetype n) const;
    // The entries whose rating is still to be read, from index on and then
    // from the start.
    QStringList unread(const QStringList& list, qsizetype index) const;
    bool anyUnread(const QStringList& list) const;

private:
    // Recounted when the list, a rating or the filter changed: any change
    // to the list detaches it from the copy kept here.
    void recount(const QStringList& list) const;

    RatingFilter m_filter = RatingFilter::All;
    mutable QStringList m_counted;
    mutable quint64 m_generation = 0;
    mutable bool m_valid = false;
    mutable std::vector<qsizetype> m_shown;
    mutable qsizetype m_unread = 0;
};
