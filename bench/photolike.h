#pragma once

#include <QImage>
#include <QRandomGenerator>

// A photo-like picture: gradients with noise, so JPEG works as hard as on a
// real photo.
inline QImage photoLike(int w, int h, quint32 seed) {
    QImage img(w, h, QImage::Format_RGB32);
    QRandomGenerator rng(seed);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int n = int(rng.bounded(24u));
            line[x] =
                qRgb((x * 255 / w + n) & 255, (y * 255 / h + n) & 255, ((x + y) / 40 + n) & 255);
        }
    }
    return img;
}
