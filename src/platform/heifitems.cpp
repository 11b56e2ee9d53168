/*
 * Reads the box structure at the head of a HEIF file into a flat list of items, then answers
 * questions about it and writes single items back out as small files. readHeifItems comes first:
 * it fills the items, the shared property list and the idat range that the HeifItems methods work
 * from. Those methods check sizes, ranges and indexes when asked, since parsing keeps much of what
 * the file says unchecked. The decoder asks for the grid and the orientation, then passes each
 * tile or thumbnail through heifItemFile, whose result libheif can open as a complete picture of
 * one item.
 */
#include "platform/heifitems.h"

#include <cmath>
#include <cstring>

namespace {

// Reads big-endian numbers within [pos, end); past the end it reads zeros
// and remembers it went wrong.
struct Reader {
    const uchar* data;
    qint64 pos, end;
    bool bad = false;

    bool has(qint64 n) {
        // A failed read moves pos to the end, so later non-empty reads fail too and give zero.
        // Callers can therefore read a run of fields and test bad once afterwards.
        if (n < 0 || end - pos < n) {
            bad = true;
            pos = end;
            return false;
        }
        return true;
    }
    // The first byte is the most significant: 01 02 gives 1 << 8 | 2 = 258. Zero bytes give 0
    // without moving, which readIloc relies on for fields the file declares as absent.
    quint64 number(int bytes) {
        if (!has(bytes))
            return 0;
        quint64 v = 0;
        for (int i = 0; i < bytes; ++i)
            v = v << 8 | data[pos++];
        return v;
    }
    quint32 u8() { return quint32(number(1)); }
    quint32 u16() { return quint32(number(2)); }
    quint32 u32() { return quint32(number(4)); }
    void skip(qint64 n) {
        if (has(n))
            pos += n;
    }
};

// The three positions count from the start of the whole data, not from the enclosing box, so a new
// Reader can be opened on a body directly.
struct Box {
    char type[4];
    qint64 start, body, end; // the box, its contents, its end
};

// The next box in [r.pos, r.end), or false at the end or on a bad size.
bool nextBox(Reader& r, Box* box) {
    if (r.end - r.pos < 8)
        return false;
    const qint64 start = r.pos;
    quint64 size = r.u32();
    std::memcpy(box->type, r.data + r.pos, 4);
    r.pos += 4;
    // A size of 1 means that a 64-bit size follows the type; 0 means that the box runs to the end
    // of the range being read.
    if (size == 1) {
        size = r.number(8);
    } else if (size == 0) {
        size = quint64(r.end - start);
    }
    // The size must cover at least the header just read (8 or 16 bytes) and stay within the
    // parent. The first keeps r moving forward so the callers' loops end; the second keeps a child
    // from reaching past its parent.
    if (r.bad || size < quint64(r.pos - start) || size > quint64(r.end - start))
        return false;
    box->start = start;
    box->body = r.pos;
    box->end = start + qint64(size);
    // The caller's reader is already past the box before its body is parsed, so a body read badly
    // through its own Reader does not upset the boxes after it.
    r.pos = box->end;
    return true;
}

bool is(const Box& box, const char* type) {
    return std::memcmp(box.type, type, 4) == 0;
}

// Appends one item for each usable entry. A child that is not infe ends the list, and the items
// found before it stay.
void readIinf(const uchar* data, const Box& box, HeifItems* out) {
    Reader r{data, box.body, box.end};
    const quint32 version = r.u8();
    r.skip(3);
    const quint32 count = version == 0 ? r.u16() : r.u32();
    for (quint32 i = 0; i < count && !r.bad; ++i) {
        Box infe;
        if (!nextBox(r, &infe) || !is(infe, "infe"))
            return;
        Reader e{data, infe.body, infe.end};
        const quint32 v = e.u8();
        const quint32 flags = quint32(e.number(3));
        // Entries before version 2 carry no four-character type, and without one nothing later
        // could tell a grid from a tile.
        if (v < 2)
            continue;
        HeifItem item;
        item.id = v == 2 ? e.u16() : e.u32();
        e.u16(); // protection index
        if (!e.has(4))
            continue;
        std::memcpy(item.type, data + e.pos, 4);
        item.hidden = flags & 1;
        out->items.push_back(item);
    }
}

void readIloc(const uchar* data, const Box& box, HeifItems* out) {
    Reader r{data, box.body, box.end};
    const quint32 version = r.u8();
    r.skip(3);
    const quint32 sizes = r.u16();
    // Four sizes packed in 16 bits, four bits each: 0x4400 means 4-byte offsets, 4-byte lengths,
    // no base and no index. The index size has a meaning only from version 1 on.
    const int offsetSize = int(sizes >> 12), lengthSize = int(sizes >> 8 & 15),
              baseSize = int(sizes >> 4 & 15), indexSize = version >= 1 ? int(sizes & 15) : 0;
    const quint32 count = version < 2 ? r.u16() : r.u32();
    for (quint32 i = 0; i < count && !r.bad; ++i) {
        const quint32 id = version < 2 ? r.u16() : r.u32();
        // Method 0 counts offsets from the start of the file, 1 from the idat contents. Items
        // stored by another method get no extents here, so bytes() finds nothing for them.
        const quint32 method = version >= 1 ? r.u16() & 15 : 0;
        r.u16(); // data reference
        const qint64 base = qint64(r.number(baseSize));
        const quint32 extents = r.u16();
        std::vector<std::pair<qint64, qint64>> list;
        for (quint32 k = 0; k < extents && !r.bad; ++k) {
            r.number(indexSize);
            const quint64 offset = r.number(offsetSize);
            const quint64 length = r.number(lengthSize);
            if (offset > quint64(1) << 48 || length > quint64(1) << 40)
                r.bad = true;
            list.emplace_back(base + qint64(offset), qint64(length));
        }
        // An item listed twice in the location table keeps the extents of its last entry, as the
        // list is replaced and not added to.
        for (HeifItem& item : out->items)
            if (item.id == id && method <= 1) {
                item.inIdat = method == 1;
                item.extents = list;
            }
    }
}

// Each child box is one relation, named by its type, from one item to a list of others. For dimg
// the order of the list matters: it is the grid's tiles in reading order. For thmb and auxl just
// the first target is kept.
void readIref(const uchar* data, const Box& box, HeifItems* out) {
    Reader r{data, box.body, box.end};
    const quint32 version = r.u8();
    r.skip(3);
    Box ref;
    while (nextBox(r, &ref)) {
        Reader e{data, ref.body, ref.end};
        const quint32 from = version == 0 ? e.u16() : e.u32();
        const quint32 count = e.u16();
        std::vector<quint32> to;
        for (quint32 k = 0; k < count && !e.bad; ++k)
            to.push_back(version == 0 ? e.u16() : e.u32());
        // A reference cut short is dropped whole, so that a grid never gets half a tile list from
        // it; the following references are still read.
        if (e.bad)
            continue;
        for (HeifItem& item : out->items) {
            if (item.id != from)
                continue;
            if (is(ref, "dimg"))
                item.tiles = to;
            else if (is(ref, "thmb") && !to.empty())
                item.thumbnailOf = to.front();
            else if (is(ref, "auxl") && !to.empty())
                item.auxiliaryOf = to.front();
        }
    }
}

void readIprp(const uchar* data, const Box& box, HeifItems* out) {
    Reader r{data, box.body, box.end};
    Box child;
    while (nextBox(r, &child)) {
        if (is(child, "ipco")) {
            Reader p{data, child.body, child.end};
            Box prop;
            while (nextBox(p, &prop)) {
                HeifProperty property;
                std::memcpy(property.type, prop.type, 4);
                // The box is kept with its header, because heifItemFile copies it unchanged into
                // the file it builds. Code that reads the contents has to step over those bytes.
                property.box = QByteArray(reinterpret_cast<const char*>(data + prop.start),
                                          qsizetype(prop.end - prop.start));
                out->properties.push_back(property);
            }
        } else if (is(child, "ipma")) {
            Reader a{data, child.body, child.end};
            const quint32 version = a.u8();
            const quint32 flags = quint32(a.number(3));
            const quint32 count = a.u32();
            for (quint32 i = 0; i < count && !a.bad; ++i) {
                const quint32 id = version < 1 ? a.u16() : a.u32();
                const quint32 n = a.u8();
                std::vector<int> props;
                for (quint32 k = 0; k < n && !a.bad; ++k) {
                    // The top bit flags a property as essential and is masked off; bit 0 of the
                    // flags chooses 15-bit indexes over 7-bit ones. Indexes count from 1, with 0
                    // for none, so byte 0x83 becomes 3 and is stored as 2.
                    const quint32 v = flags & 1 ? a.u16() & 0x7fff : a.u8() & 0x7f;
                    if (v > 0)
                        props.push_back(int(v) - 1);
                }
                // The order of association is kept, since orientation() applies turns, mirrors and
                // crops in that order. Indexes are not checked against the property list here;
                // whoever uses them must do so.
                for (HeifItem& item : out->items)
                    if (item.id == id)
                        item.properties.insert(item.properties.end(), props.begin(), props.end());
            }
        }
    }
}

// The body of a full box after its version and flags.
Reader propertyBody(const HeifProperty& p) {
    const auto* d = reinterpret_cast<const uchar*>(p.box.constData());
    Reader r{d, 0, p.box.size()};
    // Eight bytes of box header and four of version and flags. The Reader points into the
    // property's own bytes, so the property must outlive it.
    r.skip(12);
    return r;
}

} // namespace

// Stops at the first meta box, whatever comes after it. False means no such box was found, or its
// primary id is 0 or not among the listed items.
bool readHeifItems(const uchar* data, qint64 size, HeifItems* out) {
    *out = {};
    Reader top{data, 0, size};
    Box box;
    while (nextBox(top, &box)) {
        if (!is(box, "meta"))
            continue;
        // The meta box starts with four bytes of version and flags before its children. If it is
        // shorter than that, pos lies past end and nextBox returns false at once.
        Reader meta{data, box.body + 4, box.end};
        Box child;
        // The boxes may come in any order, and a location table read before the item list would
        // find no item to attach to. These wait until the whole meta box has been walked.
        std::vector<Box> later;
        while (nextBox(meta, &child)) {
            if (is(child, "iinf"))
                readIinf(data, child, out);
            else if (is(child, "pitm")) {
                Reader p{data, child.body, child.end};
                const quint32 v = p.u8();
                p.skip(3);
                out->primary = v == 0 ? p.u16() : p.u32();
            } else if (is(child, "idat")) {
                out->idatOffset = child.body;
                out->idatSize = child.end - child.body;
            } else {
                later.push_back(child);
            }
        }
        // Locations, references and properties attach to items already listed.
        for (const Box& b : later) {
            if (is(b, "iloc"))
                readIloc(data, b, out);
            else if (is(b, "iref"))
                readIref(data, b, out);
            else if (is(b, "iprp"))
                readIprp(data, b, out);
        }
        return out->primary != 0 && out->item(out->primary);
    }
    return false;
}

// The first item wins when an id is repeated. The pointer leads into the items vector and is good
// only while that is left unchanged.
const HeifItem* HeifItems::item(quint32 id) const {
    for (const HeifItem& i : items)
        if (i.id == id)
            return &i;
    return nullptr;
}

const HeifProperty* HeifItems::property(const HeifItem& item, const char type[4]) const {
    for (int index : item.properties)
        if (index < int(properties.size()) && std::memcmp(properties[size_t(index)].type, type, 4) == 0)
            return &properties[size_t(index)];
    return nullptr;
}

// Joins the extents in file order. One extent that is empty or out of range makes the whole result
// empty, so callers never get an item with a hole in it.
QByteArray HeifItems::bytes(const HeifItem& item, const uchar* data, qint64 size) const {
    QByteArray all;
    for (const auto& [offset, length] : item.extents) {
        qint64 from = offset, limit = size;
        if (item.inIdat) {
            if (idatOffset < 0)
                return {};
            from += idatOffset;
            limit = idatOffset + idatSize;
        }
        // The length is compared with the room left instead of adding it to from, which could
        // overflow. With limit 1000 and from 900, a length of 200 exceeds the 100 left and is
        // refused.
        if (from < 0 || length <= 0 || from > limit || length > limit - from)
            return {};
        all.append(reinterpret_cast<const char*>(data + from), qsizetype(length));
    }
    return all;
}

QSize HeifItems::codedSize(const HeifItem& item) const {
    const HeifProperty* ispe = property(item, "ispe");
    if (!ispe)
        return {};
    Reader r = propertyBody(*ispe);
    const quint32 w = r.u32(), h = r.u32();
    // A side of zero or over 2^20 gives an invalid size, which the callers test for; the bound
    // also keeps both numbers within int.
    if (r.bad || w == 0 || h == 0 || w > 1u << 20 || h > 1u << 20)
        return {};
    return QSize(int(w), int(h));
}

// Maps two opposite corners of the shown picture back onto the canvas. Only quarter turns, mirrors
// and shifts occur, so these corners span the whole area, though perhaps swapped. For a 100x50
// picture turned by 180 degrees they are (99, 49) and (0, 0), hence the qMin and qMax.
QRect HeifOrientation::keptCanvas() const {
    const QPoint p0(e, f);
    const QPoint p1(a * (shown.width() - 1) + b * (shown.height() - 1) + e,
                    c * (shown.width() - 1) + d * (shown.height() - 1) + f);
    return QRect(QPoint(qMin(p0.x(), p1.x()), qMin(p0.y(), p1.y())),
                 QPoint(qMax(p0.x(), p1.x()), qMax(p0.y(), p1.y())));
}

bool HeifItems::orientation(const HeifItem& item, QSize canvas, HeifOrientation* out) const {
    HeifOrientation o;
    o.shown = canvas;
    for (int index : item.properties) {
        if (index >= int(properties.size()))
            continue;
        const HeifProperty& p = properties[size_t(index)];
        const int w = o.shown.width(), h = o.shown.height();
        // Each step says where its new pixel (x, y) was in the picture before
        // it; composed with what came before, it says where on the canvas.
        int na = o.a, nb = o.b, nc = o.c, nd = o.d, ne = o.e, nf = o.f;
        // The results go into separate variables because the lines still need the old values of o;
        // writing into o directly would mix old and new terms.
        auto compose = [&](int pa, int pb, int pc, int pd, int pe, int pf) {
            // old = P*new + p; canvas = M*old + m
            na = o.a * pa + o.b * pc;
            nb = o.a * pb + o.b * pd;
            nc = o.c * pa + o.d * pc;
            nd = o.c * pb + o.d * pd;
            ne = o.a * pe + o.b * pf + o.e;
            nf = o.c * pe + o.d * pf + o.f;
        };
        if (std::memcmp(p.type, "irot", 4) == 0) {
            const auto* d = reinterpret_cast<const uchar*>(p.box.constData());
            // Eight bytes of header and one of content: this box has no version or flags, so the
            // value sits at index 8.
            if (p.box.size() < 9)
                return false;
            switch (d[8] & 3) {
            case 1: // a quarter turn anticlockwise
                // For a picture 4 wide and 3 high, new (0, 0) comes from old (3, 0), the top right
                // corner, and new (2, 3) from old (0, 2). The sides swap, giving 3 by 4.
                compose(0, -1, 1, 0, w - 1, 0);
                o.shown = QSize(h, w);
                break;
            case 2:
                compose(-1, 0, 0, -1, w - 1, h - 1);
                break;
            case 3:
                compose(0, 1, -1, 0, 0, h - 1);
                o.shown = QSize(h, w);
                break;
            default:
                continue;
            }
        } else if (std::memcmp(p.type, "imir", 4) == 0) {
            const auto* d = reinterpret_cast<const uchar*>(p.box.constData());
            if (p.box.size() < 9)
                return false;
            // As phones and libheif read it (the standard's amended wording):
            // 0 turns the picture upside down, 1 swaps left and right.
            if (d[8] & 1)
                compose(-1, 0, 0, 1, w - 1, 0);
            else
                compose(1, 0, 0, -1, 0, h - 1);
        } else if (std::memcmp(p.type, "clap", 4) == 0) {
            // Reading starts right after the header. The eight numbers are four fractions: width,
            // height, horizontal offset and vertical offset, each a numerator followed by its
            // denominator.
            Reader r{reinterpret_cast<const uchar*>(p.box.constData()), 8, p.box.size()};
            qint64 v[8];
            for (qint64& n : v)
                n = qint64(r.u32());
            if (r.bad || v[1] == 0 || v[3] == 0 || v[5] == 0 || v[7] == 0)
                return false;
            // The offsets are signed.
            const double cw = double(v[0]) / double(v[1]), ch = double(v[2]) / double(v[3]);
            const double ox = double(qint32(quint32(v[4]))) / double(qint32(quint32(v[5])));
            const double oy = double(qint32(quint32(v[6]))) / double(qint32(quint32(v[7])));
            const int cropW = int(std::lround(cw)), cropH = int(std::lround(ch));
            // The offset is between the centres of crop and picture, so it is turned into a left
            // edge and rounded. With w 4000, cw 3000 and ox 0 this is floor(1999.5 - 1499.5 + 0.5)
            // = 500.
            const int left = int(std::floor(ox + (w - 1) / 2.0 - (cw - 1) / 2.0 + 0.5));
            const int top = int(std::floor(oy + (h - 1) / 2.0 - (ch - 1) / 2.0 + 0.5));
            // A crop that leaves the picture is refused, not trimmed; ownGrid then turns the grid
            // down and the decoder uses libheif's own result.
            if (cropW <= 0 || cropH <= 0 || left < 0 || top < 0 || left + cropW > w || top + cropH > h)
                return false;
            compose(1, 0, 0, 1, left, top);
            o.shown = QSize(cropW, cropH);
        } else {
            continue;
        }
        o.a = na, o.b = nb, o.c = nc, o.d = nd, o.e = ne, o.f = nf;
    }
    *out = o;
    return true;
}

// Reads the primary item's descriptor and checks it against the tiles it refers to. The caller
// gives the limits, and the canvas has to meet them before anything is allocated for it.
bool HeifItems::grid(const uchar* data, qint64 size, qint64 maxPixels, int maxSide,
                     HeifGrid* out) const {
    const HeifItem* g = item(primary);
    if (!g || std::memcmp(g->type, "grid", 4) != 0)
        return false;
    const QByteArray descriptor = bytes(*g, data, size);
    Reader r{reinterpret_cast<const uchar*>(descriptor.constData()), 0, descriptor.size()};
    r.u8(); // version
    const quint32 flags = r.u8();
    // Both counts are stored less one, so a byte of 0 to 255 stands for 1 to 256.
    const int rows = int(r.u8()) + 1, columns = int(r.u8()) + 1;
    // Bit 0 of the flags makes the canvas sides 32 bits wide instead of 16.
    const quint32 w = flags & 1 ? r.u32() : r.u16();
    const quint32 h = flags & 1 ? r.u32() : r.u16();
    if (r.bad || w == 0 || h == 0 || w > quint32(maxSide) || h > quint32(maxSide) ||
        qint64(w) * h > maxPixels || g->tiles.size() != size_t(rows) * size_t(columns))
        return false;
    QSize tile;
    for (quint32 id : g->tiles) {
        const HeifItem* t = item(id);
        // A tile missing from the file leaves its place empty; the others
        // must agree on one size.
        if (!t)
            continue;
        const QSize s = codedSize(*t);
        if (!s.isValid() || (tile.isValid() && s != tile))
            return false;
        tile = s;
    }
    // The tiles cover the canvas, and no column or row lies wholly outside it.
    if (!tile.isValid() || qint64(tile.width()) * columns < w || qint64(tile.height()) * rows < h ||
        qint64(tile.width()) * (columns - 1) >= w || qint64(tile.height()) * (rows - 1) >= h)
        return false;
    // Written only after every test has passed, so a false return leaves *out as it was. For
    // example, a 4032x3024 canvas with 512x512 tiles fits 8 columns (4096 covers it, 7 reach only
    // 3584) and 6 rows (3072 covers it, 5 reach only 2560).
    out->rows = rows;
    out->columns = columns;
    out->canvas = QSize(int(w), int(h));
    out->tile = tile;
    out->tiles = g->tiles;
    return true;
}

// The first one listed is taken if there are several. The test for a primary of 0 keeps items
// whose reference is 0 from matching when no primary is set.
const HeifItem* HeifItems::thumbnail() const {
    for (const HeifItem& i : items)
        if (i.thumbnailOf == primary && primary != 0)
            return &i;
    return nullptr;
}

namespace {

void put32(QByteArray& b, quint32 v) {
    const char bytes[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    b.append(bytes, 4);
}
void put16(QByteArray& b, quint32 v) {
    const char bytes[2] = {char(v >> 8), char(v)};
    b.append(bytes, 2);
}
// The size field counts its own header: a body of 4 bytes gives 12.
QByteArray box(const char* type, const QByteArray& body) {
    QByteArray b;
    put32(b, quint32(8 + body.size()));
    b.append(type, 4);
    return b + body;
}
// The version is the top byte and the flags the lower three, so 2u << 24 is version 2 with no
// flags.
QByteArray fullBox(const char* type, quint32 versionAndFlags, const QByteArray& body) {
    QByteArray b;
    put32(b, versionAndFlags);
    return box(type, b + body);
}

} // namespace

// Builds ftyp, meta and mdat around one item's coded bytes, so that a tile can be decoded in a
// context of its own. The item becomes number 1 whatever its id was, and its properties are
// renumbered to match. The result is empty when the item has no readable bytes.
QByteArray heifItemFile(const HeifItems& items, const HeifItem& item, const uchar* data, qint64 size,
                        bool keepTransformations) {
    const QByteArray coded = items.bytes(item, data, size);
    // The new file counts properties in one byte and refers to them with 7-bit indexes, so the
    // number must stay below 128.
    if (coded.isEmpty() || item.properties.size() > 120)
        return {};
    const bool av1 = std::memcmp(item.type, "av01", 4) == 0;
    QByteArray ftypBody(av1 ? "avif" : "heic", 4);
    put32(ftypBody, 0);
    ftypBody.append("mif1", 4).append(av1 ? "avif" : "heic", 4);
    const QByteArray ftyp = box("ftyp", ftypBody);

    QByteArray hdlr;
    put32(hdlr, 0);
    hdlr.append("pict", 4);
    // Twelve reserved bytes and the terminator of an empty name.
    hdlr.append(QByteArray(13, '\0'));
    QByteArray pitm;
    put16(pitm, 1);
    QByteArray infe;
    put16(infe, 1);
    put16(infe, 0);
    infe.append(item.type, 4).append('\0');
    QByteArray iinf;
    put16(iinf, 1);
    iinf += fullBox("infe", 2u << 24, infe);
    QByteArray ipco, ipma;
    int count = 0;
    for (int index : item.properties) {
        if (index >= int(items.properties.size()))
            continue;
        const HeifProperty& p = items.properties[size_t(index)];
        const bool transform = std::memcmp(p.type, "irot", 4) == 0 ||
                               std::memcmp(p.type, "imir", 4) == 0 ||
                               std::memcmp(p.type, "clap", 4) == 0;
        // Grid tiles are written without them because decodeTile places the pixels through the
        // grid's own orientation; a thumbnail keeps them and is turned by libheif.
        if (transform && !keepTransformations)
            continue;
        ipco += p.box;
        ++count;
        // Count is the property's position among those copied, starting at 1, and 0x80 marks it
        // essential: the third one copied gives 0x83.
        ipma.append(char(0x80 | count));
    }
    QByteArray ipmaBody;
    put32(ipmaBody, 1);
    put16(ipmaBody, 1);
    ipmaBody.append(char(count));
    ipmaBody += ipma;
    const QByteArray iprp = box("iprp", box("ipco", ipco) + fullBox("ipma", 0, ipmaBody));

    // The location is known once the size of what comes before it is.
    auto metaWith = [&](quint32 offset) {
        QByteArray iloc;
        // Offset and length take 4 bytes each, and there is no base offset. The entries below are
        // one item, its id 1, data in this same file, and one extent.
        iloc.append(char(0x44)).append(char(0));
        put16(iloc, 1);
        put16(iloc, 1);
        put16(iloc, 0);
        put16(iloc, 1);
        put32(iloc, offset);
        put32(iloc, quint32(coded.size()));
        return fullBox("meta", 0,
                       fullBox("hdlr", 0, hdlr) + fullBox("pitm", 0, pitm) +
                           fullBox("iinf", 0, iinf) + fullBox("iloc", 0, iloc) + iprp);
    };
    // The offset field has a fixed width, so a trial meta box with offset 0 is as long as the
    // final one. The 8 is the mdat header: with a 24-byte ftyp and a 300-byte meta the coded data
    // starts at 332.
    const qint64 start = ftyp.size() + metaWith(0).size() + 8;
    QByteArray file = ftyp + metaWith(quint32(start));
    put32(file, quint32(8 + coded.size()));
    file.append("mdat", 4);
    return file + coded;
}
