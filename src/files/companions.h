#pragma once

#include "platform/fileops.h"

#include <QList>
#include <QString>
#include <QStringList>

// A picture's companions: metadata sidecars (.xmp, .pp3, .dop, named after
// the picture's base name or its full name) and a RAW/JPEG or RAW/HEIC twin
// (same base name, one of the two a camera RAW). They go wherever the picture
// goes, each keeping its own extension and taking the picture's new base name.

// The companions of pictureName among a folder's entry names (any case).
QStringList companionNames(const QString& pictureName, const QStringList& folderEntries);

// What follows the picture's base name in a companion's name (".xmp",
// ".CR2.xmp", ".JPG"); the companion keeps it under the new base name.
QString companionTail(const QString& pictureName, const QString& companionName);

// The companion's name when the picture is renamed to newPictureName.
QString companionTargetName(const QString& pictureName, const QString& newPictureName,
                            const QString& companionName);

// One file of a group and where it goes.
struct GroupMember {
    QString from;
    QString to;
};

// The companions on disk of the picture at `from`, each with its place when
// the picture goes to `to` (to may be empty, for a delete). Found by the
// names they may have (the base name as the picture spells it, in lower or
// in upper case; extensions in any case); the folder is read only when it
// turns out to ignore case, so that each file comes once, under its own name.
QList<GroupMember> findCompanions(const QString& from, const QString& to = {});

// Moves or copies the members in order, all or nothing: when one fails, the
// ones already done are taken back, and the message names the file that
// stopped the group. Nothing is ever overwritten.
FileOpResult transferGroup(bool copy, const QList<GroupMember>& members);

// The companions' names for a delete confirmation, one a line.
QString companionList(const QList<GroupMember>& companions);
