#pragma once

#include <QImage>
#include <QRect>
#include <QSize>

// Largest picture the decoder will build. A header asking for more is refused
// before anything is allocated, so hostile files cannot ask for gigabytes.
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
// Fuzzing wants many small inputs a second, not a few giant pictures.
inline constexpr qint64 kDecoderMaxPixels = 16'000'000;
#else
inline constexpr qint64 kDecoderMaxPixels = 250'000'000;
#endif

// Follows a decode on the decoding thread: first the buffer the picture is
// written into (others may only read it), then how many rows from the top
// are final. Formats read whole report nothing and just return the picture.
class PictureSink {
public:
    virtual ~PictureSink() = default;
    virtual void begin(const QImage& buffer) = 0;
    virtual void rowsDone(int rows) = 0;
    // Polled between rows: true gives up the decode (no picture).
    virtual bool abandoned() const = 0;
    // The file broke off or was damaged: `decoded` of the picture's `height`
    // rows came from it (all of them when only finer detail is missing), the
    // rest is grey. Called before the decoder returns the picture, which is
    // whole and keeps the header's size.
    virtual void damaged(int decoded, int height) {
        (void)decoded;
        (void)height;
    }

    // Decoders that have more to say. Each may be called from any of the
    // threads a decode is spread over, the two below after begin().
    // A smaller picture (a file's embedded thumbnail) shown stretched over
    // the whole until the final pixels replace it.
    virtual void preview(const QImage& picture) { (void)picture; }
    // A rectangle of the buffer that is final, for decoders that finish it
    // out of row order (the tiles of a grid).
    virtual void regionDone(const QRect& rect) { (void)rect; }
    // How urgent the decode is, for the jobs a decoder splits it into (see
    // startWorker).
    virtual int priority() const { return 0; }
};

// What a decode holds at its height, told from the file's header before it
// starts: the picture it gives (its size, and its pixel format, Invalid when
// the header does not tell) and the bytes held beside that picture
// meanwhile: the file read whole, rows and strips, a library's own copy.
struct DecodeFootprint {
    QSize size;
    QImage::Format format = QImage::Format_Invalid;
    qint64 workBytes = 0;
};
