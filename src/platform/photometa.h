#pragma once
// What a photo says about itself: its rating and the facts a photographer
// looks at. Read through exiv2, which is loaded only when first needed so
// that a start that shows no details pays nothing for it.

#include "platform/photofacts.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// Both are safe on any thread and meant for workers: they read the file.
// The rating comes from the sidecar (NAME.EXT.xmp, then NAME.xmp) when it
// has one, else from the picture's own XMP, else its EXIF rating.
PhotoFacts readPhotoFacts(const QString& path);
int readRating(const QString& path, bool* found = nullptr);

// The sidecars that exist for path, in the order their rating is read:
// NAME.EXT.xmp, then NAME.xmp (each in any case spelling). Probed by name,
// never by reading the folder.
QStringList ratingSidecars(const QString& path);

// True when path's content is a JPEG, PNG or TIFF that is no camera RAW:
// the pictures a rating may be written into.
bool canRateInFile(const QString& path);

// The given sidecar, or picture, with xmp:Rating set to rating; every other
// property kept. An empty sidecar makes a new one. Empty, with why, when
// exiv2 cannot do it. Both only transform bytes; writing them is the file
// operations' task.
QByteArray sidecarWithRating(const QByteArray& sidecar, int rating, QString* why);
QByteArray pictureWithRating(const QByteArray& picture, int rating, QString* why);
