#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

// A HEIC laid out as phones write it: the picture in HEVC tiles of one size
// forming a grid, a small HEVC thumbnail, and the orientation as irot/imir
// boxes on both. Each tile and the thumbnail are coded by libheif's encoder
// (x265); the grid file around them is written here, as libheif 1.15 writes
// no grids.
struct HeicGridCase {
    QImage picture;                // as stored, before the orientation turns it
    int tile = 512;
    int orientation = 1;           // as in EXIF, 1 to 8
    int thumbnailWidth = 320;      // 0: no thumbnail
    int quality = 85;
    int missingTile = -1;          // a tile the grid names but the file lacks
    int damagedTile = -1;          // a tile whose coded bytes are cut short
    QSize statedCanvas;            // the grid's own size when it lies
    int statedRows = 0, statedColumns = 0; // likewise
};

// The file's bytes; empty when libheif could not code a part.
QByteArray writeHeicGrid(const HeicGridCase& c);

// A photo-like picture: sky, hills, a sun, a few shapes and fine texture,
// smooth enough for a lossy codec to keep close.
QImage photoScene(int width, int height, quint32 seed);
