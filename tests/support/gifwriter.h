#pragma once

#include <QByteArray>
#include <QList>
#include <QRect>
#include <QRgb>
#include <QSize>

// GIF files written through giflib's encoder, in the layouts the readers must
// agree on: Qt's writer makes no GIF at all.
struct GifFrame {
    QRect rect;            // where the frame sits on the logical screen
    QList<QRgb> colours;   // a local colour table; empty for none
    bool interlaced = false;
    int transparent = -1;  // a graphic control block naming this index; -1: none
    QByteArray indices;    // rect.width() x rect.height(), top row first
};

struct GifPicture {
    QSize screen;
    QList<QRgb> colours;   // the global colour table; empty for none
    int background = 0;
    QList<GifFrame> frames;
};

// The file's bytes, empty when giflib refused the layout. Colour tables are
// padded to a power of two with black.
QByteArray writeGif(const GifPicture& picture);

// A frame of `rect` filled with indices below `colours`, from a seed.
QByteArray gifNoise(QSize size, int colours, quint32 seed);
