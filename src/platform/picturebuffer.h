#pragma once

#include <QImage>

#include <algorithm>

// A blank image for a decoder to fill. Large ones are mapped in huge pages
// where the system allows it: a fresh 24-megapixel picture otherwise takes
// some 23,000 page faults, which here cost more than decoding it.
QImage newPictureBuffer(int width, int height, QImage::Format format);

// What a damaged file never gave is painted in this neutral mid grey.
inline constexpr QRgb kMissingPixel = 0xFF808080;

// Fills rows from..to-1 of a 32-bit picture with kMissingPixel. Takes the
// bits a decoder holds: a writing call on a shared image would copy it.
// Inline: the photo module has it without asking the program.
inline void fillMissingRows(uchar* bits, qsizetype bytesPerLine, int width, int from, int to) {
    for (int y = std::max(0, from); y < to; ++y) {
        auto* row = reinterpret_cast<QRgb*>(bits + y * bytesPerLine);
        std::fill(row, row + width, kMissingPixel);
    }
}
