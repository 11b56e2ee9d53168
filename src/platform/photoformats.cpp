/*
 * Keeps a single list of camera RAW extensions, from which both the name patterns and the RAW name
 * test are drawn, so an extension added there reaches both.
 */
#include "platform/photoformats.h"

const QStringList& cameraRawSuffixes() {
    static const QStringList suffixes{"cr2", "cr3", "crw", "nef", "nrw", "arw", "srf", "sr2",
                                      "raf", "orf", "rw2", "pef", "dng", "srw", "rwl", "3fr",
                                      "iiq", "erf", "mrw", "kdc", "dcr", "mos", "mef"};
    return suffixes;
}

const QStringList& photoNamePatterns() {
    static const QStringList patterns = [] {
        QStringList all;
        for (const char* suffix : {"heic", "heif", "hif", "avif", "jxl"})
            all << QStringLiteral("*.") + QLatin1String(suffix);
        for (const QString& suffix : cameraRawSuffixes())
            all << QStringLiteral("*.") + suffix;
        return all;
    }();
    return patterns;
}

bool isCameraRawName(const QString& fileName) {
    const qsizetype dot = fileName.lastIndexOf(u'.');
    if (dot < 0)
        return false;
    // "IMG.CR2" is compared as "CR2"; a name ending in a dot leaves an empty suffix, which matches
    // nothing.
    return cameraRawSuffixes().contains(fileName.mid(dot + 1), Qt::CaseInsensitive);
}
