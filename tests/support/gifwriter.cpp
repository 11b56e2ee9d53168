/*
 * Encodes pictures as GIF through giflib, collecting the output in a byte array instead of a file.
 * The screen descriptor goes first, then each frame as an optional transparency block, a
 * descriptor and its rows. The first failure stops further frames, but the encoder is still
 * closed, and the partial output is dropped. Colour tables are held by owning pointers, so early
 * returns release them.
 */
#include "support/gifwriter.h"

#include <QRandomGenerator>
#include <gif_lib.h>
#include <memory>

namespace {

// giflib's output callback. Returning the full length tells it that nothing was left unwritten.
int write(GifFileType* gif, const GifByteType* data, int length) {
    static_cast<QByteArray*>(gif->UserData)->append(reinterpret_cast<const char*>(data), length);
    return length;
}

struct MapFree {
    void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};
using Map = std::unique_ptr<ColorMapObject, MapFree>;

// GIF stores a table's size as a power of two, so five colours get eight entries. Null means no
// table was asked for, or that giflib could not make one.
Map makeMap(const QList<QRgb>& colours) {
    if (colours.isEmpty())
        return nullptr;
    int count = 2;
    while (count < colours.size())
        count *= 2;
    Map map(GifMakeMapObject(count, nullptr));
    if (!map)
        return nullptr;
    for (int i = 0; i < count; ++i) {
        const QRgb c = i < colours.size() ? colours[i] : qRgb(0, 0, 0);
        map->Colors[i] = {GifByteType(qRed(c)), GifByteType(qGreen(c)), GifByteType(qBlue(c))};
    }
    return map;
}

bool putFrame(GifFileType* gif, const GifFrame& frame) {
    // The control block applies to the image that follows, so it has to precede the descriptor.
    if (frame.transparent >= 0) {
        GraphicsControlBlock gcb{};
        gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
        gcb.TransparentColor = frame.transparent;
        GifByteType block[4];
        const size_t length = EGifGCBToExtension(&gcb, block);
        if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(length), block) == GIF_ERROR)
            return false;
    }
    const QRect r = frame.rect;
    const Map local = makeMap(frame.colours);
    if (EGifPutImageDesc(gif, r.x(), r.y(), r.width(), r.height(), frame.interlaced,
                         local.get()) == GIF_ERROR)
        return false;
    // The rows below are read through a raw pointer, so a wrong length must stop here.
    if (frame.indices.size() != qsizetype(r.width()) * r.height())
        return false;
    // For ten interlaced rows the order is 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9.
    QList<int> order;
    if (frame.interlaced) {
        // The four passes, each row written in the order the file keeps it.
        for (const auto& [start, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}})
            for (int y = start; y < r.height(); y += step)
                order << y;
    } else {
        for (int y = 0; y < r.height(); ++y)
            order << y;
    }
    for (const int y : order) {
        auto* row = reinterpret_cast<GifPixelType*>(
            const_cast<char*>(frame.indices.constData()) + qsizetype(y) * r.width());
        if (EGifPutLine(gif, row, r.width()) == GIF_ERROR)
            return false;
    }
    return true;
}

} // namespace

QByteArray writeGif(const GifPicture& picture) {
    QByteArray out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, write, &error);
    if (!gif)
        return {};
    // Transparency blocks belong to GIF89a. The version must be set before the screen descriptor,
    // which writes the file's signature.
    EGifSetGifVersion(gif, true);
    const Map global = makeMap(picture.colours);
    bool ok = EGifPutScreenDesc(gif, picture.screen.width(), picture.screen.height(), 8,
                                picture.background, global.get()) != GIF_ERROR;
    for (const GifFrame& frame : picture.frames)
        ok = ok && putFrame(gif, frame);
    // Closing stands before && ok so that it runs after a failure too; it finishes the stream and
    // frees the encoder.
    ok = EGifCloseFile(gif, &error) != GIF_ERROR && ok;
    return ok ? out : QByteArray();
}

// The same seed repeats the same indices. colours must be at least 1, and at most 256 for an index
// to fit its byte.
QByteArray gifNoise(QSize size, int colours, quint32 seed) {
    QRandomGenerator rng(seed);
    QByteArray indices(qsizetype(size.width()) * size.height(), Qt::Uninitialized);
    // Runs of one index now and then, so LZW has strings to build.
    for (qsizetype i = 0; i < indices.size(); ++i)
        indices[i] = char(i > 0 && rng.bounded(3) == 0 ? indices[i - 1] : char(rng.bounded(colours)));
    return indices;
}
