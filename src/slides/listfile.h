#pragma once

#include <QStringList>

// The lines of a list file, one picture path each. A line ends at CR, CR LF
// or LF; lines are kept as they are, empty ones included; character 26 ends
// the file. An unreadable file, one that is not a regular file (a FIFO, a
// device) or one larger than 64 MB is an input/output error.
QStringList readListFile(const QString& path);
// The same rule on bytes already in memory.
QStringList splitListFile(const QByteArray& bytes);

// Whether a path names a list file (".TXT" or ".PLT", any case).
bool isListFile(const QString& path);

// What a path given to open is taken for: a folder's pictures, a list
// file's lines or a picture. Every way of opening asks here.
enum class OpenPathKind { Folder, ListFile, Picture };
OpenPathKind openPathKind(const QString& path);

// A path as a window lists it: absolute against base (the working folder
// when base is empty) and clean, so that it names the same file whatever
// the working folder is later. Links are kept; an empty path stays empty.
QString listedPath(const QString& path, const QString& base = {});

// Ascending over the whole text, case-insensitive, in the user's locale.
void sortPathList(QStringList& paths);
// Where path goes into a list sorted that way: before the first entry that
// sorts after it.
qsizetype sortedPosition(const QStringList& paths, const QString& path);
