#pragma once

#include <QImage>

// A blank image for a decoder to fill. Large ones are mapped in huge pages
// where the system allows it: a fresh 24-megapixel picture otherwise takes
// some 23,000 page faults, which here cost more than decoding it.
QImage newPictureBuffer(int width, int height, QImage::Format format);
