#pragma once

#include <QByteArray>
#include <QRect>
#include <QSize>
#include <QtGlobal>
#include <vector>

// A HEIF file's items read from its 'meta' box by hand: libheif 1.15 gives no
// access to a grid's tiles or lets one decode on its own, and the grids phones
// write are what we want to spread over the cores. Only reading; every
// offset and count is checked against the data before it is used.

struct HeifProperty {
    char type[4];
    // The whole box, header included, as it stands in the file.
    QByteArray box;
};

struct HeifItem {
    quint32 id = 0;
    char type[4] = {};
    bool hidden = false;
    // Into the file's bytes, or into idat's.
    bool inIdat = false;
    std::vector<std::pair<qint64, qint64>> extents; // offset, length
    std::vector<int> properties;                    // into HeifItems::properties
    std::vector<quint32> tiles;                     // 'dimg' references, in order
    quint32 thumbnailOf = 0;                        // 'thmb' reference
    quint32 auxiliaryOf = 0;                        // 'auxl' reference (alpha, depth)
};

// What a grid shows: its canvas, tiles in rows, and what the picture's
// transformations make of the canvas: the rectangle kept of it and how the
// kept pixels map onto the shown picture.
struct HeifGrid {
    int rows = 0, columns = 0;
    QSize canvas;
    QSize tile;
    std::vector<quint32> tiles;
};

// The transformations of an item, applied in the order the file lists them:
// a shown pixel (x, y) comes from canvas pixel a*x + b*y + e, c*x + d*y + f.
struct HeifOrientation {
    QSize shown;
    int a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
    // Where a canvas pixel goes in the shown picture.
    QPoint toShown(QPoint canvas) const {
        const int x = canvas.x() - e, y = canvas.y() - f;
        // The matrix is a signed permutation: its inverse is its transpose.
        return {a * x + c * y, b * x + d * y};
    }
    // The canvas rectangle the shown picture covers.
    QRect keptCanvas() const;
};

struct HeifItems {
    quint32 primary = 0;
    std::vector<HeifItem> items;
    std::vector<HeifProperty> properties;
    qint64 idatOffset = -1, idatSize = 0;

    const HeifItem* item(quint32 id) const;
    // The first property of a type the item has, or null.
    const HeifProperty* property(const HeifItem& item, const char type[4]) const;
    // The item's coded bytes, its extents joined; empty when they are not
    // within the data.
    QByteArray bytes(const HeifItem& item, const uchar* data, qint64 size) const;
    // The stated size of an item's coded picture (its 'ispe'), before any
    // transformation; invalid when it has none.
    QSize codedSize(const HeifItem& item) const;
    // The item's transformations over a canvas of the given size; false when
    // one of them cannot be applied (a crop outside the canvas).
    bool orientation(const HeifItem& item, QSize canvas, HeifOrientation* out) const;
    // The primary grid's layout, checked: tiles of one stated size that cover
    // the canvas, and a canvas within maxPixels and maxSide. False for any
    // other primary item or a grid that does not add up.
    bool grid(const uchar* data, qint64 size, qint64 maxPixels, int maxSide, HeifGrid* out) const;
    // The item that is the thumbnail of the primary one, or null.
    const HeifItem* thumbnail() const;
};

// False when the data holds no 'meta' box we can read.
bool readHeifItems(const uchar* data, qint64 size, HeifItems* out);

// A file of its own for one coded item, which libheif can then decode
// alone: its coded bytes and its properties except the transformations.
QByteArray heifItemFile(const HeifItems& items, const HeifItem& item, const uchar* data, qint64 size,
                        bool keepTransformations);
