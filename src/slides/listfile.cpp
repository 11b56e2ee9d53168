#include "slides/listfile.h"

#include "common/errors.h"
#include "common/pathparts.h"

#include <QCollator>
#include <QFile>
#include <QLocale>
#include <algorithm>
#include <numeric>

QStringList splitListFile(const QByteArray& bytes) {
    QStringList lines;
    const char* data = bytes.constData();
    const qsizetype size = bytes.size();
    qsizetype start = 0;
    qsizetype i = 0;
    for (; i < size; ++i) {
        const char c = data[i];
        if (c == 26)
            break;
        if (c == '\r' || c == '\n') {
            lines << QString::fromLocal8Bit(data + start, i - start);
            if (c == '\r' && i + 1 < size && data[i + 1] == '\n')
                ++i;
            start = i + 1;
        }
    }
    // A last line without a line end still counts.
    if (start < i)
        lines << QString::fromLocal8Bit(data + start, i - start);
    return lines;
}

QStringList readListFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw InputOutputError(
            QStringLiteral("Cannot open the list file \"%1\": %2").arg(path, file.errorString()));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw InputOutputError(
            QStringLiteral("Cannot read the list file \"%1\": %2").arg(path, file.errorString()));
    return splitListFile(bytes);
}

bool isListFile(const QString& path) {
    const QString ext = extractFileExt(path).toUpper();
    return ext == QLatin1String(".TXT") || ext == QLatin1String(".PLT");
}

void sortPathList(QStringList& paths) {
    if (paths.size() < 2)
        return;
    // Sort keys are computed once per path. Folding case first keeps the
    // order case-insensitive also where the collator's own keys ignore the
    // case setting (the C locale).
    QCollator collator(QLocale::system());
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::vector<QCollatorSortKey> keys;
    keys.reserve(size_t(paths.size()));
    for (const QString& p : std::as_const(paths))
        keys.push_back(collator.sortKey(p.toCaseFolded()));
    std::vector<qsizetype> order(size_t(paths.size()));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        return keys[size_t(a)].compare(keys[size_t(b)]) < 0;
    });
    QStringList sorted;
    sorted.reserve(paths.size());
    for (qsizetype i : order)
        sorted << paths[i];
    paths = std::move(sorted);
}
