/*
 * Assembles a HEIC file whose main picture is a grid of separately coded tiles, writing the boxes
 * by hand. Each tile, and the optional thumbnail, is first encoded as a one-picture file by
 * libheif; its coded bytes and decoder properties are then lifted out of that file. The grid
 * writer gives these parts item numbers, shares equal properties between them and records where
 * their bytes lie. The case's options can make the stated layout differ from the real one, or
 * leave out or shorten a tile. The same source also paints a repeatable scene to use as a picture.
 */
#include "support/heicgrid.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <libheif/heif.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace {

// Box fields are big-endian whatever the host's order, so the bytes are shifted out by hand.
void put32(QByteArray& b, quint32 v) {
    const char bytes[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    b.append(bytes, 4);
}
void put16(QByteArray& b, quint32 v) {
    const char bytes[2] = {char(v >> 8), char(v)};
    b.append(bytes, 2);
}
// The size counts its own eight-byte header: a one-byte body makes a box of size 9.
QByteArray box(const char* type, const QByteArray& body) {
    QByteArray b;
    put32(b, quint32(8 + body.size()));
    b.append(type, 4);
    return b + body;
}
// The version takes the top byte and the flags the lower three, so 2u << 24 | 1 is version 2 with
// flag 1.
QByteArray fullBox(const char* type, quint32 versionAndFlags, const QByteArray& body) {
    QByteArray b;
    put32(b, versionAndFlags);
    return box(type, b + body);
}
// Out of range reads as 0, which eachBox takes for an impossible size and stops at.
quint32 get32(const QByteArray& b, qsizetype at) {
    if (at < 0 || at + 4 > b.size())
        return 0;
    const auto* d = reinterpret_cast<const uchar*>(b.constData()) + at;
    return quint32(d[0]) << 24 | d[1] << 16 | d[2] << 8 | d[3];
}
// Reads a field whose width the file itself states. A width of 0 gives 0, which is how an absent
// base offset reads; bytes past the end count as zero.
quint32 getN(const QByteArray& b, qsizetype at, int n) {
    quint32 v = 0;
    for (int i = 0; i < n; ++i)
        v = v << 8 | quint8(at + i < b.size() ? b[at + i] : 0);
    return v;
}

// What a one-picture file from libheif holds that the grid file reuses.
struct Coded {
    // The coded picture data alone, without the file around it.
    QByteArray bytes;
    std::vector<QByteArray> properties; // hvcC, colr, pixi as they stand
    QSize size;
};

// The boxes in [from, to) of a file, by type.
void eachBox(const QByteArray& f, qsizetype from, qsizetype to,
             const std::function<void(const char*, qsizetype, qsizetype)>& visit) {
    // Sizes below 8 end the walk, including the special values 0 and 1, as does a box reaching
    // past its parent. Requiring 8 also guarantees progress.
    while (from + 8 <= to) {
        const qsizetype size = get32(f, from);
        if (size < 8 || from + size > to)
            return;
        // The type points into the file and has no closing NUL, so visitors compare exactly four
        // bytes.
        visit(f.constData() + from + 4, from, from + size);
        from += size;
    }
}

// Finds the coded bytes through iloc and the properties through iprp/ipco. It fails unless a
// usable byte range and at least one property turn up.
bool parseSingle(const QByteArray& f, Coded* out) {
    qsizetype offset = -1, length = 0;
    eachBox(f, 0, f.size(), [&](const char* type, qsizetype start, qsizetype end) {
        if (std::memcmp(type, "meta", 4) != 0)
            return;
        // meta carries four bytes of version and flags after its header, hence 12; iprp and ipco
        // are plain boxes and need 8.
        eachBox(f, start + 12, end, [&](const char* t, qsizetype s, qsizetype e) {
            if (std::memcmp(t, "iloc", 4) == 0) {
                const int version = quint8(f[s + 8]);
                // Two widths share a byte: 0x44 means four-byte offsets and four-byte lengths.
                const int offsetSize = quint8(f[s + 12]) >> 4, lengthSize = quint8(f[s + 12]) & 15;
                const int baseSize = quint8(f[s + 13]) >> 4;
                // Steps over the two width bytes at s + 12 and the two-byte item count.
                qsizetype at = s + 14 + 2; // the first item, of the one there is
                at += 2;                   // item id
                // From version 1 on, an item also has a two-byte construction method.
                if (version >= 1)
                    at += 2;
                at += 2; // data reference
                const quint32 base = getN(f, at, baseSize);
                at += baseSize;
                at += 2; // one extent
                offset = base + getN(f, at, offsetSize);
                length = getN(f, at + offsetSize, lengthSize);
            } else if (std::memcmp(t, "iprp", 4) == 0) {
                eachBox(f, s + 8, e, [&](const char* c, qsizetype cs, qsizetype ce) {
                    if (std::memcmp(c, "ipco", 4) != 0)
                        return;
                    eachBox(f, cs + 8, ce, [&](const char* p, qsizetype ps, qsizetype pe) {
                        // The whole box is kept, header included, so it can be pasted into the new
                        // ipco unchanged. The size property is left behind because each item gets
                        // a fresh one.
                        if (std::memcmp(p, "hvcC", 4) == 0 || std::memcmp(p, "colr", 4) == 0 ||
                            std::memcmp(p, "pixi", 4) == 0)
                            out->properties.push_back(f.mid(ps, pe - ps));
                    });
                });
            }
        });
    });
    // offset is still -1 when no iloc was seen.
    if (offset < 0 || length <= 0 || offset + length > f.size())
        return false;
    out->bytes = f.mid(offset, length);
    return !out->properties.empty();
}

// One picture coded by libheif's HEVC encoder.
bool code(const QImage& picture, int quality, Coded* out) {
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    heif_image* image = nullptr;
    if (heif_image_create(rgb.width(), rgb.height(), heif_colorspace_RGB,
                          heif_chroma_interleaved_RGB, &image)
            .code != heif_error_Ok)
        return false;
    // From here on, the early returns release the image as well.
    std::unique_ptr<heif_image, void (*)(const heif_image*)> ownedImage(image, heif_image_release);
    if (heif_image_add_plane(image, heif_channel_interleaved, rgb.width(), rgb.height(), 8).code !=
        heif_error_Ok)
        return false;
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    // libheif's stride may be wider than three bytes a pixel, and QImage pads its rows too, so
    // rows are copied one at a time.
    for (int y = 0; y < rgb.height(); ++y)
        std::memcpy(plane + qsizetype(y) * stride, rgb.constScanLine(y), size_t(rgb.width()) * 3);
    std::unique_ptr<heif_context, void (*)(heif_context*)> context(heif_context_alloc(),
                                                                   heif_context_free);
    heif_encoder* encoder = nullptr;
    if (heif_context_get_encoder_for_format(context.get(), heif_compression_HEVC, &encoder).code !=
        heif_error_Ok)
        return false;
    // Declared after the context, so it is released before it.
    std::unique_ptr<heif_encoder, void (*)(heif_encoder*)> ownedEncoder(encoder, heif_encoder_release);
    heif_encoder_set_lossy_quality(encoder, quality);
    // The result is not checked: an encoder without this parameter carries on with its own
    // settings.
    heif_encoder_set_parameter(encoder, "preset", "fast");
    if (heif_context_encode_image(context.get(), image, encoder, nullptr, nullptr).code != heif_error_Ok)
        return false;
    QByteArray file;
    // Collects the file in memory. Appending makes it indifferent to how many pieces the data
    // arrives in.
    heif_writer writer{1, [](heif_context*, const void* data, size_t size, void* userdata) {
                           static_cast<QByteArray*>(userdata)->append(static_cast<const char*>(data),
                                                                      qsizetype(size));
                           return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
                       }};
    if (heif_context_write(context.get(), &writer, &file).code != heif_error_Ok)
        return false;
    out->size = rgb.size();
    return parseSingle(file, out);
}

QByteArray ispe(QSize size) {
    QByteArray b;
    put32(b, quint32(size.width()));
    put32(b, quint32(size.height()));
    return fullBox("ispe", 0, b);
}

// irot and imir as libheif's encoder writes an EXIF orientation (imir 1
// swaps left and right, 0 turns upside down).
std::vector<QByteArray> orientationBoxes(int orientation) {
    auto irot = [](int quarters) { return box("irot", QByteArray(1, char(quarters))); };
    auto imir = [](int axis) { return box("imir", QByteArray(1, char(axis))); };
    // irot counts quarter turns anticlockwise, so orientation 6, a clockwise quarter, is three of
    // them. Where two boxes are given their order matters, since a reader applies them in turn.
    // Orientation 1 and unknown values add none.
    switch (orientation) {
    case 2: return {imir(1)};
    case 3: return {irot(2)};
    case 4: return {imir(0)};
    case 5: return {irot(3), imir(1)};
    case 6: return {irot(3)};
    case 7: return {irot(3), imir(0)};
    case 8: return {irot(1)};
    default: return {};
    }
}

} // namespace

// The same size and seed give the same scene; the seed shifts the phase of the hills and nothing
// else.
QImage photoScene(int width, int height, quint32 seed) {
    QImage img(width, height, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, height * 0.6);
    sky.setColorAt(0, QColor(40, 90, 170));
    sky.setColorAt(1, QColor(200, 215, 235));
    p.fillRect(img.rect(), sky);
    QRadialGradient sun(width * 0.75, height * 0.22, height * 0.12);
    sun.setColorAt(0, QColor(255, 250, 220));
    // Zero alpha at the rim lets the sun fade into the sky.
    sun.setColorAt(1, QColor(255, 200, 120, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(sun);
    p.drawEllipse(QPointF(width * 0.75, height * 0.22), height * 0.12, height * 0.12);
    for (int layer = 0; layer < 3; ++layer) {
        QPainterPath hills;
        hills.moveTo(0, height);
        // A width of 640 steps by 10. Below 64 the division gives 0, and without qMax the loop
        // would not advance.
        for (int x = 0; x <= width; x += qMax(1, width / 64)) {
            const double t = double(x) / width;
            // The layers sit at 0.55, 0.65 and 0.75 of the height, so each later one is drawn in
            // front and lower down.
            const double y = height * (0.55 + 0.1 * layer) +
                             height * 0.06 * std::sin(t * (5 + layer) + seed + layer * 1.7);
            hills.lineTo(x, y);
        }
        hills.lineTo(width, height);
        QLinearGradient ground(0, height * 0.5, 0, height);
        ground.setColorAt(0, QColor(60 + 30 * layer, 120 - 20 * layer, 50));
        ground.setColorAt(1, QColor(30, 60 + 10 * layer, 25));
        p.setBrush(ground);
        p.drawPath(hills);
    }
    p.setBrush(QColor(170, 60, 40));
    p.drawRect(QRectF(width * 0.2, height * 0.5, width * 0.12, height * 0.15));
    p.setBrush(QColor(90, 40, 30));
    p.drawPolygon(QPolygonF({QPointF(width * 0.19, height * 0.5), QPointF(width * 0.26, height * 0.42),
                             QPointF(width * 0.33, height * 0.5)}));
    // The painter has to be done with the image before its rows are edited directly.
    p.end();
    // Fine texture, as grass and leaves give a photo; smooth, not noise.
    for (int y = height / 2; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // Stays within -10 to 10. The same shift goes to all three channels, so it changes
            // brightness more than hue, and the clamp below keeps 250 + 10 at 255.
            const int t = int(10 * std::sin(x * 0.21 + y * 0.05) * std::sin(y * 0.17 + x * 0.03));
            const QRgb c = row[x];
            row[x] = qRgb(qBound(0, qRed(c) + t, 255), qBound(0, qGreen(c) + t, 255),
                          qBound(0, qBlue(c) + t, 255));
        }
    }
    return img;
}

QByteArray writeHeicGrid(const HeicGridCase& c) {
    const QImage& picture = c.picture;
    // Rounds up: a width of 1000 with 512-pixel tiles gives (1000 + 511) / 512 = 2 columns. The
    // tile size must be positive.
    const int columns = (picture.width() + c.tile - 1) / c.tile;
    const int rows = (picture.height() + c.tile - 1) / c.tile;
    const int count = rows * columns;
    // Tiles past the picture's edge repeat its last pixels, as phones pad them.
    std::vector<Coded> tiles; tiles.resize(size_t(count));
    for (int i = 0; i < count; ++i) {
        // Tiles run row by row: with three columns, tile 5 is column 2 of row 1. The dimg
        // references below keep this order.
        const QRect area(i % columns * c.tile, i / columns * c.tile, c.tile, c.tile);
        QImage tile(c.tile, c.tile, QImage::Format_RGB32);
        for (int y = 0; y < c.tile; ++y)
            for (int x = 0; x < c.tile; ++x)
                tile.setPixel(x, y,
                              picture.pixel(qMin(area.x() + x, picture.width() - 1),
                                            qMin(area.y() + y, picture.height() - 1)));
        if (!code(tile, c.quality, &tiles[size_t(i)]))
            return {};
    }
    Coded thumb;
    if (c.thumbnailWidth > 0) {
        const QImage small = picture.scaledToWidth(c.thumbnailWidth, Qt::SmoothTransformation);
        // Even sides, as 4:2:0 wants.
        if (!code(small.copy(0, 0, small.width() & ~1, small.height() & ~1), c.quality, &thumb))
            return {};
    }

    // Items: 1 the grid, 2.. the tiles, then the thumbnail.
    const quint32 gridId = 1, thumbId = quint32(count) + 2;
    std::vector<QByteArray> properties;
    // Returns a property's place in ipco, adding it if no equal box is there yet, so tiles coded
    // alike share one hvcC. Places count from 1 because ipma reserves 0 for no property.
    auto propertyIndex = [&](const QByteArray& p) {
        for (size_t i = 0; i < properties.size(); ++i)
            if (properties[i] == p)
                return int(i) + 1;
        properties.push_back(p);
        return int(properties.size());
    };
    struct Association {
        quint32 item;
        std::vector<int> properties;
    };
    std::vector<Association> associations;
    const std::vector<QByteArray> turn = orientationBoxes(c.orientation);
    const QSize canvas = c.statedCanvas.isValid() ? c.statedCanvas : picture.size();
    {
        // The grid has no coded data of its own, so it takes its colour from the first tile. The
        // turn comes last, after the properties that describe the unturned picture.
        Association a{gridId, {propertyIndex(ispe(canvas))}};
        for (const QByteArray& p : tiles.front().properties)
            if (p.mid(4, 4) == "colr")
                a.properties.push_back(propertyIndex(p));
        for (const QByteArray& t : turn)
            a.properties.push_back(propertyIndex(t));
        associations.push_back(a);
    }
    // The missing tile gets no properties, no item entry and no data, yet dimg still names it.
    for (int i = 0; i < count; ++i) {
        if (i == c.missingTile)
            continue;
        Association a{quint32(i) + 2, {}};
        for (const QByteArray& p : tiles[size_t(i)].properties)
            a.properties.push_back(propertyIndex(p));
        a.properties.push_back(propertyIndex(ispe(QSize(c.tile, c.tile))));
        associations.push_back(a);
    }
    if (c.thumbnailWidth > 0) {
        Association a{thumbId, {}};
        for (const QByteArray& p : thumb.properties)
            a.properties.push_back(propertyIndex(p));
        // The size actually coded, after its sides were made even.
        a.properties.push_back(propertyIndex(ispe(thumb.size)));
        // The thumbnail is coded unturned like the tiles, so it needs the same turn as the grid.
        for (const QByteArray& t : turn)
            a.properties.push_back(propertyIndex(t));
        associations.push_back(a);
    }

    QByteArray grid;
    grid.append(char(0)).append(char(0));
    // Counts are stored less one, so two rows become 1. A stated count of 0 means use the real
    // one.
    grid.append(char((c.statedRows ? c.statedRows : rows) - 1));
    grid.append(char((c.statedColumns ? c.statedColumns : columns) - 1));
    // The zero flags above select 16-bit sides, so the canvas can be at most 65535 each way.
    put16(grid, quint32(canvas.width()));
    put16(grid, quint32(canvas.height()));

    QByteArray iinf;
    std::vector<quint32> ids;
    // Adds an item entry and its id together, so the count written to iinf matches. The hidden
    // flag marks tiles as parts, not pictures to show by themselves.
    auto infe = [&](quint32 id, const char* type, bool hidden) {
        QByteArray b;
        put16(b, id);
        put16(b, 0);
        b.append(type, 4).append('\0');
        iinf += fullBox("infe", 2u << 24 | (hidden ? 1 : 0), b);
        ids.push_back(id);
    };
    infe(gridId, "grid", false);
    for (int i = 0; i < count; ++i)
        if (i != c.missingTile)
            infe(quint32(i) + 2, "hvc1", true);
    if (c.thumbnailWidth > 0)
        infe(thumbId, "hvc1", false);
    QByteArray iinfBody;
    put16(iinfBody, quint32(ids.size()));
    iinfBody += iinf;

    QByteArray dimg;
    put16(dimg, gridId);
    // The full count, a missing tile included: the grid then refers to an item that the file does
    // not describe.
    put16(dimg, quint32(count));
    for (int i = 0; i < count; ++i)
        put16(dimg, quint32(i) + 2);
    QByteArray iref = box("dimg", dimg);
    if (c.thumbnailWidth > 0) {
        QByteArray thmb;
        // The reference runs from the thumbnail to the picture it stands for.
        put16(thmb, thumbId);
        put16(thmb, 1);
        put16(thmb, gridId);
        iref += box("thmb", thmb);
    }

    // Written after the associations are complete, because gathering them is what fills the
    // property list.
    QByteArray ipco;
    for (const QByteArray& p : properties)
        ipco += p;
    QByteArray ipma;
    put32(ipma, quint32(associations.size()));
    for (const Association& a : associations) {
        put16(ipma, a.item);
        ipma.append(char(a.properties.size()));
        // The top bit marks the property as essential and seven bits hold its place, so place 3
        // becomes 0x83. Places must stay below 128.
        for (int index : a.properties)
            ipma.append(char(0x80 | index));
    }

    // The coded bytes in mdat, in item order; a damaged tile is cut short.
    QByteArray mdat;
    // Both iloc and the mdat payload are made from this list, which keeps offsets and bytes in
    // step.
    std::vector<std::pair<quint32, QByteArray>> coded;
    for (int i = 0; i < count; ++i) {
        if (i == c.missingTile)
            continue;
        QByteArray bytes = tiles[size_t(i)].bytes;
        // iloc later records the shortened length, so 900 bytes become a consistent 300-byte item
        // whose picture data ends early.
        if (i == c.damagedTile)
            bytes = bytes.left(bytes.size() / 3);
        coded.emplace_back(quint32(i) + 2, bytes);
    }
    if (c.thumbnailWidth > 0)
        coded.emplace_back(thumbId, thumb.bytes);

    QByteArray hdlr;
    put32(hdlr, 0);
    // Twelve reserved bytes and the NUL of an empty name make up the 13.
    hdlr.append("pict", 4).append(QByteArray(13, '\0'));
    QByteArray pitm;
    put16(pitm, gridId);
    QByteArray ftypBody("heic", 4);
    put32(ftypBody, 0);
    ftypBody.append("mif1heic", 8);
    const QByteArray ftyp = box("ftyp", ftypBody);

    // Builds the whole meta box for a given position of the mdat data. The fields holding
    // positions are four bytes wide whatever their value, so the box's size does not depend on the
    // argument.
    auto metaAt = [&](quint32 mdatData) {
        QByteArray iloc;
        // Four-byte offsets and lengths, with no base offset and no extent index.
        iloc.append(char(0x44)).append(char(0));
        // One more than the coded items, for the grid, whose few bytes lie in idat at offset 0.
        put16(iloc, quint32(coded.size()) + 1);
        put16(iloc, gridId);
        put16(iloc, 1); // from idat
        put16(iloc, 0);
        put16(iloc, 1);
        put32(iloc, 0);
        put32(iloc, quint32(grid.size()));
        // Extents follow one another without gaps: an item of 300 bytes at 1000 puts the next at
        // 1300.
        quint32 at = mdatData;
        for (const auto& [id, bytes] : coded) {
            put16(iloc, id);
            put16(iloc, 0);
            put16(iloc, 0);
            put16(iloc, 1);
            put32(iloc, at);
            put32(iloc, quint32(bytes.size()));
            at += quint32(bytes.size());
        }
        return fullBox("meta", 0,
                       fullBox("hdlr", 0, hdlr) + fullBox("pitm", 0, pitm) +
                           fullBox("iinf", 0, iinfBody) + fullBox("iref", 0, iref) +
                           box("iprp", box("ipco", ipco) + fullBox("ipma", 0, ipma)) +
                           fullBox("iloc", 1u << 24, iloc) + box("idat", grid));
    };
    // A first meta built with position 0 supplies its length. The 8 is mdat's header: 24 bytes of
    // ftyp and 1000 of meta would put the data at 1032.
    const quint32 start = quint32(ftyp.size() + metaAt(0).size() + 8);
    QByteArray payload;
    for (const auto& [id, bytes] : coded)
        payload += bytes;
    return ftyp + metaAt(start) + box("mdat", payload);
}
