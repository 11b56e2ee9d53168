#pragma once

#include <QStringList>

// The name patterns of the pictures a folder is opened with: the open
// dialog's file types and the other formats the decoder reads.
const QStringList& pictureNamePatterns();

// The pictures directly in a folder, as the folder's absolute clean path
// joined with each file name, in the order the file system lists them.
// Subfolders are not entered; hidden files are left out. An unreadable
// folder gives nothing.
QStringList listPictureFolder(const QString& folder);

// Whether a folder listing takes a file of this name among its pictures.
bool listsAsPicture(const QString& fileName);
