/*
 * Splits paths as plain text, without asking the file system. The extract functions share one
 * backward search; its -1 for no delimiter makes the folder empty and the name the whole path.
 */
#include "common/pathparts.h"

namespace {

bool isDelimiter(QChar c, PathStyle style) {
    if (style == PathStyle::Windows)
        return c == u'\\' || c == u'/' || c == u':';
    return c == u'/';
}

// Leaves out the drive colon, which extractFileDir must keep: "C:x" gives "C:".
bool isSeparator(QChar c, PathStyle style) {
    if (style == PathStyle::Windows)
        return c == u'\\' || c == u'/';
    return c == u'/';
}

// Index of the last delimiter, or -1.
qsizetype lastDelimiter(const QString& path, PathStyle style) {
    for (qsizetype i = path.size() - 1; i >= 0; --i)
        if (isDelimiter(path[i], style))
            return i;
    return -1;
}

} // namespace

QString extractFilePath(const QString& path, PathStyle style) {
    return path.left(lastDelimiter(path, style) + 1);
}

QString extractFileDir(const QString& path, PathStyle style) {
    qsizetype i = lastDelimiter(path, style);
    // "C:\a\b" gives "C:\a", but "C:\b" keeps its separator because a colon stands before it.
    if (i > 0 && isSeparator(path[i], style) && !isDelimiter(path[i - 1], style))
        --i;
    return path.left(i + 1);
}

QString extractFileName(const QString& path, PathStyle style) {
    return path.mid(lastDelimiter(path, style) + 1);
}

QString extractFileExt(const QString& path, PathStyle style) {
    const qsizetype delim = lastDelimiter(path, style);
    const qsizetype dot = path.lastIndexOf(u'.');
    // Covers a dot in a folder name, as in "a.b/c", and no dot at all, where both are -1.
    if (dot <= delim)
        return {};
    return path.mid(dot);
}

QChar pathSeparator(PathStyle style) {
    return style == PathStyle::Windows ? u'\\' : u'/';
}
