/*
 * Reads and writes photo ratings and details through the separately loaded metadata module, and
 * finds the sidecar files that may hold a rating. Each entry point gets the function table from
 * meta() and copes with null, which means the module could not be loaded. For reading, sidecars
 * are tried in order of preference and the first that holds a rating wins over the one inside the
 * picture. The two writing functions only turn bytes into new bytes; storing them is left to the
 * caller.
 */
#include "platform/photometa.h"

#include "platform/fileops.h"
#include "platform/metamodule.h"
#include "platform/photoformats.h"

#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <cstdio>

namespace {

// Beside the program's own executable; a program run from the build tree
// (the tests) also takes the module built there, and nothing else does.
QStringList moduleCandidates() {
    QStringList candidates;
    // Resolves the link to the real executable; when that fails the path is empty and there are no
    // candidates at all.
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    if (!self.isEmpty()) {
        candidates << QFileInfo(self).absolutePath() + QStringLiteral("/korvane-meta.so");
#ifdef KORVANE_BUILD_DIR
        // The slash keeps a sibling folder such as build2 from passing for build.
        if (self.startsWith(QStringLiteral(KORVANE_BUILD_DIR "/")))
            candidates << QStringLiteral(KORVANE_BUILD_META_MODULE);
#endif
    }
    return candidates;
}

const PhotoMetaFunctions* loadMeta() {
    QString why = QStringLiteral("no korvane-meta.so beside the program");
    for (const QString& path : moduleCandidates()) {
        if (!QFileInfo::exists(path))
            continue;
        // Never unloaded: the library object may go, the code stays.
        QLibrary module(path);
        // resolve() loads the library first, so a null entry means a failed load as well as a
        // missing symbol.
        const auto entry = reinterpret_cast<MetaModuleEntry>(module.resolve(kMetaModuleEntry));
        if (!entry) {
            why = module.errorString();
            continue;
        }
        if (const PhotoMetaFunctions* functions = entry(kMetaModuleVersion))
            return functions;
        why = path + QStringLiteral(": another version of the program, or exiv2 failed to start");
    }
    std::fprintf(stderr, "korvane: ratings and photo details cannot be read: %s\n",
                 qPrintable(why));
    return nullptr;
}

// Loaded on the first call from any thread (a function-local static is
// initialised once, the others waiting).
const PhotoMetaFunctions* meta() {
    // A failure is kept too: null is not retried until the program starts again, and the message
    // is printed once.
    static const PhotoMetaFunctions* const functions = loadMeta();
    return functions;
}

const char* const kUnavailable = "ratings and photo details are not available (korvane-meta.so)";

// Every spelling of text in upper and lower case, the given one first; a
// long text just itself, all lower and all upper.
QStringList caseVariants(const QString& text) {
    // Positions of characters that have a case; in "cr2" these are 0 and 1, which gives four
    // spellings.
    QList<qsizetype> letters;
    for (qsizetype i = 0; i < text.size(); ++i)
        if (text[i].toLower() != text[i].toUpper())
            letters << i;
    QStringList variants{text};
    const auto add = [&](const QString& v) {
        if (!variants.contains(v))
            variants << v;
    };
    // The number of spellings doubles with each letter; five letters already give 32.
    if (letters.size() > 5) {
        add(text.toLower());
        add(text.toUpper());
        return variants;
    }
    for (int mask = 0; mask < 1 << letters.size(); ++mask) {
        QString v = text;
        for (qsizetype bit = 0; bit < letters.size(); ++bit) {
            const qsizetype at = letters[bit];
            // Each bit of mask picks the case of one letter: for "xmp", mask 5 sets bits 0 and 2
            // and gives "XmP".
            v[at] = mask >> bit & 1 ? v[at].toUpper() : v[at].toLower();
        }
        add(v);
    }
    return variants;
}

// Only as given, all lower and all upper: a base name can be long, and these multiply with the
// spellings of both extensions.
QStringList baseSpellings(const QString& base) {
    QStringList bases{base};
    for (const QString& b : {base.toLower(), base.toUpper()})
        if (!bases.contains(b))
            bases << b;
    return bases;
}

// False covers every failure alike, from an unreadable file to a packet without a rating. The
// reason is dropped, as callers simply go on to the next source.
bool readSidecarRating(const QString& sidecar, int* rating) {
    QFile file(sidecar);
    // A sidecar is a few kilobytes; a huge one is no sidecar of ours to parse.
    if (!file.open(QIODevice::ReadOnly) || file.size() > 16 * 1024 * 1024)
        return false;
    const PhotoMetaFunctions* with = meta();
    QString why;
    return with && with->sidecarRating(file.readAll(), rating, &why);
}

} // namespace

// Returns the existing sidecars, most specific first. For IMG_1.cr2 it tries 4 * 2 * 8 = 64 names
// with the extension, then 2 * 8 = 16 without.
QStringList ratingSidecars(const QString& path) {
    const QFileInfo info(path);
    const QString folder = info.path() + u'/';
    const QString name = info.fileName();
    // A dot in first place starts a hidden name, not an extension, so ".photo" is all base.
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString base = dot > 0 ? name.left(dot) : name;
    const QString suffix = dot > 0 ? name.mid(dot + 1) : QString();
    const QStringList xmp = caseVariants(QStringLiteral("xmp"));
    QStringList candidates;
    // NAME.EXT.xmp first: it belongs to this picture alone.
    if (!suffix.isEmpty())
        for (const QString& s : caseVariants(suffix))
            for (const QString& b : baseSpellings(base))
                for (const QString& x : xmp)
                    candidates << b + u'.' + s + u'.' + x;
    for (const QString& b : baseSpellings(base))
        for (const QString& x : xmp)
            candidates << b + u'.' + x;
    QStringList found;
    QList<FileIdentity> seen;
    for (const QString& candidate : candidates) {
        // On a file system that ignores case, several spellings open the same file; comparing
        // identities lists it once, under the first spelling that matched.
        const auto id = fileIdentity(folder + candidate);
        if (!id || seen.contains(*id))
            continue;
        seen << *id;
        found << folder + candidate;
    }
    return found;
}

// Judged by content, except that RAW names are turned away first: many RAW formats are built on
// TIFF and would pass the signature test.
bool canRateInFile(const QString& path) {
    if (isCameraRawName(QFileInfo(path).fileName()))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(8);
    // JPEG, PNG, then TIFF in both byte orders. The TIFF marks contain a zero byte, at which a
    // plain C string would end.
    return head.startsWith("\xFF\xD8\xFF") || head.startsWith("\x89PNG\r\n\x1A\n") ||
           head.startsWith(QByteArrayLiteral("II*\0")) || head.startsWith(QByteArrayLiteral("MM\0*"));
}

// found may be null; it tells a stored rating of 0 from no rating at all, since both return
// RatingNone.
int readRating(const QString& path, bool* found) {
    int rating = RatingNone;
    bool have = false;
    for (const QString& sidecar : ratingSidecars(path))
        if ((have = readSidecarRating(sidecar, &rating)))
            break;
    const PhotoMetaFunctions* with = meta();
    if (!have && with && QFileInfo(path).isFile()) {
        PhotoFacts facts;
        have = with->readPicture(path, &facts) && facts.hasRating;
        rating = facts.rating;
    }
    if (found)
        *found = have;
    return have ? rating : RatingNone;
}

PhotoFacts readPhotoFacts(const QString& path) {
    PhotoFacts facts;
    const PhotoMetaFunctions* with = meta();
    if (!with) {
        facts.why = QString::fromLatin1(kUnavailable);
        return facts;
    }
    if (!QFileInfo(path).isFile()) {
        facts.why = QStringLiteral("no such file");
        return facts;
    }
    // The picture is read before the sidecars, so that a sidecar's rating replaces the embedded
    // one and not the reverse.
    facts.readable = with->readPicture(path, &facts);
    int rating = RatingNone;
    for (const QString& sidecar : ratingSidecars(path)) {
        if (readSidecarRating(sidecar, &rating)) {
            facts.rating = rating;
            facts.hasRating = true;
            // A rating alone is still something read.
            facts.readable = true;
            // The picture's own failure no longer matters to the user once a sidecar has given a
            // rating.
            facts.why.clear();
            break;
        }
    }
    return facts;
}

// why must not be null: without the module it receives the reason, and the result is empty.
QByteArray sidecarWithRating(const QByteArray& sidecar, int rating, QString* why) {
    const PhotoMetaFunctions* with = meta();
    if (!with) {
        *why = QString::fromLatin1(kUnavailable);
        return {};
    }
    return with->sidecarWithRating(sidecar, rating, why);
}

QByteArray pictureWithRating(const QByteArray& picture, int rating, QString* why) {
    const PhotoMetaFunctions* with = meta();
    if (!with) {
        *why = QString::fromLatin1(kUnavailable);
        return {};
    }
    return with->pictureWithRating(picture, rating, why);
}
