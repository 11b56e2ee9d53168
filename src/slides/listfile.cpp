#include "slides/listfile.h"

#include "common/errors.h"
#include "common/pathparts.h"
#include "platform/regularfile.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <utility>


QStringList splitListFile(const QByteArray& bytes) {
    // Decoding the text once is much faster than line by line; CR, LF and
    // character 26 are single bytes in the local 8-bit encodings we meet.
    const qsizetype eof = bytes.indexOf(char(26));
    const QString text = QString::fromLocal8Bit(eof < 0 ? bytes : bytes.left(eof));
    QStringList lines;
    lines.reserve(text.count(u'\n') + text.count(u'\r') / 2 + 1);
    const QChar* data = text.constData();
    const qsizetype size = text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = data[i].unicode();
        if (c == u'\r' || c == u'\n') {
            lines << QString(data + start, i - start);
            if (c == u'\r' && i + 1 < size && data[i + 1] == u'\n')
                ++i;
            start = i + 1;
        }
    }
    // A last line without a line end still counts.
    if (start < size)
        lines << QString(data + start, size - start);
    return lines;
}

namespace {

// Far more lines than anyone sorts by hand; a list beyond it is a mistake
// (a picture named .txt, a log), not worth all the memory it would take.
constexpr qint64 kMaxListFileBytes = 64LL * 1024 * 1024;

[[noreturn]] void cannotRead(const QString& path, const QString& why) {
    throw InputOutputError(QStringLiteral("Cannot read the list file \"%1\": %2").arg(path, why));
}

// Only a regular file is a list: a FIFO would block until a writer comes and
// a device such as /dev/zero never ends.
void openListFile(QFile& file, const QString& path) {
    QString why;
    switch (openRegularFile(file, path, &why)) {
    case OpenedFile::Regular:
        return;
    case OpenedFile::CannotOpen:
        throw InputOutputError(
            QStringLiteral("Cannot open the list file \"%1\": %2").arg(path, why));
    case OpenedFile::NotRegular:
        cannotRead(path, why);
    }
}

} // namespace

QStringList readListFile(const QString& path) {
    QFile file;
    openListFile(file, path);
    const QString tooLarge = QStringLiteral("it is larger than %1 MB").arg(kMaxListFileBytes >> 20);
    if (file.size() > kMaxListFileBytes)
        cannotRead(path, tooLarge);
    // The file may grow while we read it: never take more than the cap.
    QByteArray bytes;
    bytes.reserve(file.size());
    char chunk[65536];
    qint64 n;
    while ((n = file.read(chunk, sizeof chunk)) > 0) {
        if (bytes.size() + n > kMaxListFileBytes)
            cannotRead(path, tooLarge);
        bytes.append(chunk, n);
    }
    if (n < 0)
        cannotRead(path, file.errorString());
    return splitListFile(bytes);
}

bool isListFile(const QString& path) {
    const QString ext = extractFileExt(path).toUpper();
    return ext == QLatin1String(".TXT") || ext == QLatin1String(".PLT");
}

OpenPathKind openPathKind(const QString& path) {
    if (QFileInfo(path).isDir())
        return OpenPathKind::Folder;
    return isListFile(path) ? OpenPathKind::ListFile : OpenPathKind::Picture;
}

namespace {

// Sorts paths by their keys; the two halves sort on two threads, as a long
// list is worth it, then merge.
template <class Key, class Less>
void sortByKeys(QStringList& paths, std::vector<std::pair<Key, qsizetype>>& keyed, Less less) {
    auto byKey = [&](const auto& a, const auto& b) { return less(a.first, b.first); };
    const auto middle = keyed.begin() + std::ptrdiff_t(keyed.size() / 2);
    if (keyed.size() >= 100000) {
        QFuture<void> firstHalf =
            QtConcurrent::run([&] { std::sort(keyed.begin(), middle, byKey); });
        std::sort(middle, keyed.end(), byKey);
        firstHalf.waitForFinished();
        std::inplace_merge(keyed.begin(), middle, keyed.end(), byKey);
    } else {
        std::sort(keyed.begin(), keyed.end(), byKey);
    }
    QStringList sorted;
    sorted.reserve(paths.size());
    for (const auto& k : keyed)
        sorted << paths[k.second];
    paths = std::move(sorted);
}

} // namespace

void sortPathList(QStringList& paths) {
    if (paths.size() < 2)
        return;
    // One key per path, computed once. Folding case first keeps the order
    // case-insensitive also where the collator's own keys ignore the case
    // setting (the C locale, where code point order is the collation).
    const QLocale locale = QLocale::system();
    if (locale.language() == QLocale::C) {
        std::vector<std::pair<QString, qsizetype>> keyed;
        keyed.reserve(size_t(paths.size()));
        for (qsizetype i = 0; i < paths.size(); ++i)
            keyed.emplace_back(paths[i].toCaseFolded(), i);
        sortByKeys(paths, keyed, std::less<QString>());
        return;
    }
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::vector<std::pair<QCollatorSortKey, qsizetype>> keyed;
    keyed.reserve(size_t(paths.size()));
    for (qsizetype i = 0; i < paths.size(); ++i)
        keyed.emplace_back(collator.sortKey(paths[i].toCaseFolded()), i);
    sortByKeys(paths, keyed, [](const QCollatorSortKey& a, const QCollatorSortKey& b) {
        return a.compare(b) < 0;
    });
}

qsizetype sortedPosition(const QStringList& paths, const QString& path) {
    // The keys sortPathList compares, one path at a time.
    const QString folded = path.toCaseFolded();
    const QLocale locale = QLocale::system();
    if (locale.language() == QLocale::C) {
        for (qsizetype i = 0; i < paths.size(); ++i)
            if (folded < paths[i].toCaseFolded())
                return i;
        return paths.size();
    }
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    for (qsizetype i = 0; i < paths.size(); ++i)
        if (collator.compare(folded, paths[i].toCaseFolded()) < 0)
            return i;
    return paths.size();
}

QString listedPath(const QString& path, const QString& base) {
    if (path.isEmpty())
        return path;
    const QDir dir(base.isEmpty() ? QDir::currentPath() : base);
    return QDir::cleanPath(dir.absoluteFilePath(path));
}
