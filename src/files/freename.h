#pragma once

#include "common/pathparts.h"

#include <QString>
#include <QStringList>
#include <functional>

// The digits that end a name, kept as decimal text so that long camera
// numbers such as 20231224123456 never overflow.
struct TrailingDigits {
    QString value;       // without leading zeros; "0" when there are no digits
    qsizetype start = 0; // characters before the digits
};

TrailingDigits TrailingNumber(const QString& name);

// Compares two decimal texts without leading zeros by value.
int compareDecimal(const QString& a, const QString& b);
// The decimal text of value + 1.
QString incrementDecimal(const QString& value);

// Whether name matches prefix + "*" + suffix, ignoring case.
bool matchesStemPattern(const QString& name, const QString& prefix, const QString& suffix);

struct FreeNameSuggestion {
    QString path;
    int selStart = 0;
    int selLength = 0;
};

// Lists the names of every entry of a folder (files and folders, hidden ones
// included); an empty folder text means the current folder.
using FolderLister = std::function<QStringList(const QString& folder)>;
QStringList listFolderEntries(const QString& folder);

// The next free numbered variant of a taken path, and the part of it that
// holds the number, for the user to overtype. A file moving with companions
// passes what follows the base name in theirs (".xmp", ".JPG"): a number is
// free only when it is free for every member of the group.
FreeNameSuggestion SuggestFreeName(const QString& path, PathStyle style = nativePathStyle(),
                                   const FolderLister& lister = listFolderEntries,
                                   const QStringList& companionTails = {});
