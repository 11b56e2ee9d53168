/*
 * Decides by file name what counts as a picture, and lists a folder's pictures from that one set
 * of patterns. The listing and the test of a single name must agree, so both go through
 * pictureNamePatterns().
 */
#include "slides/folderlist.h"

#include "platform/photoformats.h"
#include "slides/listfile.h"

#include <QDir>

const QStringList& pictureNamePatterns() {
    static const QStringList patterns{
        // the open dialog's
        QStringLiteral("*.bmp"), QStringLiteral("*.jpg"), QStringLiteral("*.jpeg"),
        QStringLiteral("*.jif"), QStringLiteral("*.gif"), QStringLiteral("*.dib"),
        QStringLiteral("*.rle"), QStringLiteral("*.tga"), QStringLiteral("*.pcx"),
        QStringLiteral("logo*.sys"),
        // the rest of what the decoder reads
        QStringLiteral("*.jpe"), QStringLiteral("*.jfif"), QStringLiteral("*.png"),
        QStringLiteral("*.tif"), QStringLiteral("*.tiff"), QStringLiteral("*.webp"),
        QStringLiteral("*.svg"), QStringLiteral("*.svgz"), QStringLiteral("*.ico"),
        QStringLiteral("*.icns"), QStringLiteral("*.xpm"), QStringLiteral("*.xbm"),
        QStringLiteral("*.pbm"), QStringLiteral("*.pgm"), QStringLiteral("*.ppm"),
        QStringLiteral("*.pnm"), QStringLiteral("*.wbmp")};
    // Joined once, on the first call; being static, the list can be returned by reference.
    static const QStringList withPhotos = patterns + photoNamePatterns();
    return withPhotos;
}

QStringList listPictureFolder(const QString& folder) {
    const QDir dir(listedPath(folder));
    QStringList paths;
    // QDir matches name filters without regard to case unless told otherwise.
    for (const QString& name : dir.entryList(pictureNamePatterns(), QDir::Files, QDir::Unsorted))
        paths << dir.filePath(name);
    return paths;
}

bool listsAsPicture(const QString& fileName) {
    // The listing leaves out hidden files, but a pattern alone would take ".a.jpg", hence the test
    // for the dot. Matching ignores case, so "A.JPG" passes.
    return !fileName.startsWith(u'.') && QDir::match(pictureNamePatterns(), fileName);
}
