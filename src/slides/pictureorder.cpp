/*
 * Sorts picture paths by name or by moment taken, finds where one more path belongs in such a
 * list, and turns the order setting into text and back. Both sorts build each path's key once,
 * sort the keys or their indices, then rebuild the list from the result. The position functions
 * share the sorts' comparisons, so their answer holds only for a list already in that order. Each
 * call that compares names builds its collator from the current default locale.
 */
#include "slides/pictureorder.h"

#include <QCollator>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <numeric>
#include <vector>

namespace {

// The locale's collation with numbers by value. Qt's collator compares
// code points in the C locale, numbers included, so there the numbers are
// compared here.
class NaturalOrder {
public:
    NaturalOrder() : m_locale(QLocale()), m_collator(m_locale) {
        // Decides once which comparison serves this object; the collator settings below matter
        // only when this is false.
        m_plain = m_locale.language() == QLocale::C;
        m_collator.setCaseSensitivity(Qt::CaseInsensitive);
        m_collator.setNumericMode(true);
    }
    int compare(const QString& a, const QString& b) const {
        return m_plain ? plainCompare(a, b) : m_collator.compare(a, b);
    }

private:
    // Runs of digits by value (then the one with fewer leading zeros
    // first), everything else by code point.
    static int plainCompare(const QString& a, const QString& b) {
        qsizetype i = 0, j = 0;
        while (i < a.size() && j < b.size()) {
            if (a[i].isDigit() && b[j].isDigit()) {
                const qsizetype si = i, sj = j;
                while (i < a.size() && a[i].isDigit())
                    ++i;
                while (j < b.size() && b[j].isDigit())
                    ++j;
                qsizetype zi = si, zj = sj;
                // Stops before the run's last digit, so "000" keeps one "0" and never becomes
                // empty.
                while (zi < i - 1 && a[zi] == u'0')
                    ++zi;
                while (zj < j - 1 && b[zj] == u'0')
                    ++zj;
                const QStringView na = QStringView(a).sliced(zi, i - zi);
                const QStringView nb = QStringView(b).sliced(zj, j - zj);
                // With leading zeros gone, the longer run is the larger number (10 after 9). No
                // conversion to an integer, so long runs cannot overflow.
                if (na.size() != nb.size())
                    return na.size() < nb.size() ? -1 : 1;
                if (const int c = na.compare(nb))
                    return c;
                // Settles equal values at once, before the text behind them is seen: "a1z" goes
                // before "a01b".
                if ((zi - si) != (zj - sj))
                    return (zi - si) < (zj - sj) ? -1 : 1;
                // Both indices already stand past their runs.
                continue;
            }
            if (a[i] != b[j])
                return a[i] < b[j] ? -1 : 1;
            ++i, ++j;
        }
        // At least one string is used up here; the one with text left goes later, so "img" against
        // "img_2" gives 0 - 1 = -1.
        return (i < a.size()) - (j < b.size());
    }

    QLocale m_locale;
    QCollator m_collator;
    bool m_plain = false;
};

// File name and folder, split once per path.
struct NameKey {
    QString name, folder;
};

// Folds case here because plainCompare tells case apart. "/a/B.jpg" gives "b.jpg" and "/a/";
// without a slash the index is -1, so the whole path is the name and the folder is empty.
NameKey nameKey(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    return {path.mid(slash + 1).toCaseFolded(), path.left(slash + 1).toCaseFolded()};
}

// Negative, zero or positive, as strcmp.
int compareNames(const NaturalOrder& collator, const NameKey& a, const NameKey& b) {
    if (const int byName = collator.compare(a.name, b.name))
        return byName;
    if (const int byFolder = collator.compare(a.folder, b.folder))
        return byFolder;
    return 0;
}

} // namespace

QString pictureOrderSetting(PictureOrder order) {
    switch (order) {
    case PictureOrder::Name: return QStringLiteral("Name");
    case PictureOrder::CaptureTime: return QStringLiteral("Capture time");
    case PictureOrder::Path: break;
    }
    return QStringLiteral("Path");
}

PictureOrder pictureOrderFromSetting(const QString& value) {
    // Path is not tried, being the fallback anyway.
    for (PictureOrder order : {PictureOrder::Name, PictureOrder::CaptureTime})
        if (value.compare(pictureOrderSetting(order), Qt::CaseInsensitive) == 0)
            return order;
    return PictureOrder::Path;
}

void sortByName(QStringList& paths) {
    if (paths.size() < 2)
        return;
    const NaturalOrder collator;
    std::vector<NameKey> keys;
    keys.reserve(size_t(paths.size()));
    for (const QString& path : paths)
        keys.push_back(nameKey(path));
    // Sorts indices, so keys and paths stay in step without being moved.
    std::vector<qsizetype> order(size_t(paths.size()));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        return compareNames(collator, keys[size_t(a)], keys[size_t(b)]) < 0;
    });
    QStringList sorted;
    sorted.reserve(paths.size());
    for (qsizetype i : order)
        sorted << paths[i];
    paths = std::move(sorted);
}

// Returns the first place whose name sorts strictly later, so a path goes behind its equals; an
// empty list gives 0.
qsizetype namePosition(const QStringList& paths, const QString& path) {
    const NaturalOrder collator;
    const NameKey key = nameKey(path);
    for (qsizetype i = 0; i < paths.size(); ++i)
        if (compareNames(collator, key, nameKey(paths[i])) < 0)
            return i;
    return paths.size();
}

qint64 captureInstant(const CaptureStamp& stamp) {
    return stamp.captured.isValid() ? stamp.captured.toMSecsSinceEpoch() : stamp.modifiedMs;
}

// Leaves the list untouched when the counts differ. The stamps are not reordered, so afterwards
// they no longer match paths by index.
void sortByCaptureTime(QStringList& paths, const QList<CaptureStamp>& stamps) {
    if (paths.size() < 2 || stamps.size() != paths.size())
        return;
    const NaturalOrder collator;
    struct Keyed {
        qint64 instant;
        NameKey name;
        qsizetype index;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(size_t(paths.size()));
    for (qsizetype i = 0; i < paths.size(); ++i)
        keyed.push_back({captureInstant(stamps[i]), nameKey(paths[i]), i});
    std::stable_sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
        if (a.instant != b.instant)
            return a.instant < b.instant;
        return compareNames(collator, a.name, b.name) < 0;
    });
    QStringList sorted;
    sorted.reserve(paths.size());
    for (const Keyed& k : keyed)
        sorted << paths[k.index];
    paths = std::move(sorted);
}

// Needs stamps in the same order as the sorted paths. If none sorts later, or the stamps run out
// first, the answer is the end of the list.
qsizetype captureTimePosition(const QList<CaptureStamp>& stamps, const QStringList& paths,
                              const QString& path, const CaptureStamp& stamp) {
    const NaturalOrder collator;
    const qint64 instant = captureInstant(stamp);
    const NameKey key = nameKey(path);
    for (qsizetype i = 0; i < paths.size() && i < stamps.size(); ++i) {
        const qint64 other = captureInstant(stamps[i]);
        if (instant < other ||
            (instant == other && compareNames(collator, key, nameKey(paths[i])) < 0))
            return i;
    }
    return paths.size();
}
