#pragma once

#include <QImage>
#include <QString>

// Seeds for the photo decoders: HEIC and AVIF by libheif's and libavif's
// encoders, JPEG XL by cjxl, DNG files by our own writer. Each goes to its
// decoder's folder under out and to all. False when a seed could not be made.
bool writePhotoSeeds(const QString& out, const QString& all, const QImage& picture);
