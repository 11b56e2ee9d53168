/*
 * Suggests a name for a taken path by counting past the highest number in use, rather than by
 * probing for gaps. SuggestFreeName splits the path into stem, trailing digits and extension,
 * lists the stem's folder through the given lister, and keeps the largest number among matching
 * entries. Numbers stay decimal text throughout, so comparing and incrementing work on characters.
 */
#include "files/freename.h"

#include <QDir>

namespace {

bool isAsciiDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

} // namespace

TrailingDigits TrailingNumber(const QString& name) {
    qsizetype start = name.size();
    while (start > 0 && isAsciiDigit(name[start - 1]))
        --start;
    qsizetype first = start;
    // Stops before the last digit so that a run of zeros keeps one: "IMG_0042" gives "42",
    // "IMG_000" gives "0".
    while (first < name.size() - 1 && name[first] == u'0')
        ++first;
    TrailingDigits result;
    result.start = start;
    result.value = first < name.size() ? name.mid(first) : QStringLiteral("0");
    return result;
}

int compareDecimal(const QString& a, const QString& b) {
    // Without leading zeros the longer text is the larger number; a padded value would break this.
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}

QString incrementDecimal(const QString& value) {
    QString result = value;
    for (qsizetype i = result.size() - 1; i >= 0; --i) {
        if (result[i] != u'9') {
            result[i] = QChar(result[i].unicode() + 1);
            return result;
        }
        result[i] = u'0';
    }
    // Reached only when every digit was 9 and has carried: "999" became "000", giving "1000".
    return QLatin1Char('1') + result;
}

bool matchesStemPattern(const QString& name, const QString& prefix, const QString& suffix) {
    // The length test keeps prefix and suffix from sharing characters in a short name.
    return name.size() >= prefix.size() + suffix.size() &&
           name.startsWith(prefix, Qt::CaseInsensitive) &&
           name.endsWith(suffix, Qt::CaseInsensitive);
}

QStringList listFolderEntries(const QString& folder) {
    const QDir dir(folder.isEmpty() ? QStringLiteral(".") : folder);
    // Hidden and system entries occupy names too, so omitting them could yield a taken number.
    return dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDir::Unsorted);
}

FreeNameSuggestion SuggestFreeName(const QString& path, PathStyle style,
                                   const FolderLister& lister, const QStringList& companionTails) {
    const QString ext = extractFileExt(path, style);
    const QString base = path.left(path.size() - ext.size());
    const TrailingDigits typed = TrailingNumber(base);
    const qsizetype width = base.size() - typed.start;
    const QString stem = base.left(typed.start);

    QString hi = typed.value;
    const QString prefix = extractFileName(stem, style);
    for (const QString& entry : lister(extractFilePath(stem, style))) {
        if (matchesStemPattern(entry, prefix, ext)) {
            const QString entryExt = extractFileExt(entry, style);
            const QString n = TrailingNumber(entry.left(entry.size() - entryExt.size())).value;
            if (compareDecimal(n, hi) > 0)
                hi = n;
        }
        for (const QString& tail : companionTails) {
            if (!matchesStemPattern(entry, prefix, tail))
                continue;
            const QString n = TrailingNumber(entry.left(entry.size() - tail.size())).value;
            if (compareDecimal(n, hi) > 0)
                hi = n;
        }
    }

    QString number = hi == QLatin1String("0") ? QStringLiteral("001") : incrementDecimal(hi);
    // Keeps the typed padding: "IMG_0042" with 57 the highest becomes "IMG_0058"; a longer number
    // is never cut.
    if (width > number.size())
        number.prepend(QString(width - number.size(), u'0'));
    return {stem + number + ext, int(typed.start), int(width)};
}
