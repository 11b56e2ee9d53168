#pragma once

// A small DNG as cameras write it: linear RGB sensor data (16 bits a sample),
// or a Bayer mosaic of it as most sensors deliver, in the first directory,
// tagged with a DNG version, and optionally a JPEG preview in a
// sub-directory. Shared by the decoder tests, the fuzzing seeds
// and the benchmarks.
#include <QByteArray>
#include <QImage>

struct DngCase {
    int orientation = 1; // TIFF orientation 1..8
    QByteArray preview;  // a JPEG, or empty for none
    QSize previewSize;   // the preview's size as its directory states it
    bool bigEndian = false;
    // One colour a site in red-green/green-blue squares; LibRaw decodes only
    // such data at half size.
    bool mosaic = false;
};

QByteArray writeDng(const QImage& sensor, const DngCase& c = {});

// A picture as JPEG bytes, for a DNG's preview or a plain JPEG to compare.
QByteArray jpegBytes(const QImage& image, int quality);
