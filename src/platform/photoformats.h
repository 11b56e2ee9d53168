#pragma once

#include <QString>
#include <QStringList>

// The file names of phone and camera photos: HEIF and AVIF, JPEG XL and the
// camera RAW formats, as name patterns ("*.heic").
const QStringList& photoNamePatterns();

// True when the name ends like a camera RAW file (any case).
bool isCameraRawName(const QString& fileName);

// The extensions of camera RAW files, in lower case ("cr2").
const QStringList& cameraRawSuffixes();
