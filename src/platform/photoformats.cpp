#include "platform/photoformats.h"

namespace {

const QStringList& rawSuffixes() {
    static const QStringList suffixes{"cr2", "cr3", "crw", "nef", "nrw", "arw", "srf", "sr2",
                                      "raf", "orf", "rw2", "pef", "dng", "srw", "rwl", "3fr",
                                      "iiq", "erf", "mrw", "kdc", "dcr", "mos", "mef"};
    return suffixes;
}

} // namespace

const QStringList& photoNamePatterns() {
    static const QStringList patterns = [] {
        QStringList all;
        for (const char* suffix : {"heic", "heif", "hif", "avif", "jxl"})
            all << QStringLiteral("*.") + QLatin1String(suffix);
        for (const QString& suffix : rawSuffixes())
            all << QStringLiteral("*.") + suffix;
        return all;
    }();
    return patterns;
}

bool isCameraRawName(const QString& fileName) {
    const qsizetype dot = fileName.lastIndexOf(u'.');
    if (dot < 0)
        return false;
    return rawSuffixes().contains(fileName.mid(dot + 1), Qt::CaseInsensitive);
}
