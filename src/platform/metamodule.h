#pragma once

#include "platform/photofacts.h"

#include <QByteArray>

// exiv2 lives in a module of its own, loaded by the first reader or writer
// of metadata: a start that shows no details never loads it.

struct PhotoMetaFunctions {
    // Facts from the picture itself (none of its sidecars); false with
    // facts->why when exiv2 cannot read it.
    bool (*readPicture)(const QString& path, PhotoFacts* facts);
    // xmp:Rating of a sidecar's packet; false when it holds none.
    bool (*sidecarRating)(const QByteArray& packet, int* rating, QString* why);
    QByteArray (*sidecarWithRating)(const QByteArray& sidecar, int rating, QString* why);
    QByteArray (*pictureWithRating)(const QByteArray& picture, int rating, QString* why);
};

// Changes whenever the table does, so a stale module is refused.
inline constexpr int kMetaModuleVersion = 1;
inline constexpr char kMetaModuleEntry[] = "korvane_photo_meta";
using MetaModuleEntry = const PhotoMetaFunctions* (*)(int version);
