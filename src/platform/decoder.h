#pragma once

#include <QImage>
#include <QSize>
#include <QString>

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
};

// The program's only way to read a picture: the file's content decides the
// format, never its name. A file that cannot be decoded gives a null image.
QImage NViewLibLoad(const QString& path, int flags = 0, PictureSink* sink = nullptr);

// The size a decode of path would give, read from the header only (turned as
// the decode turns it); invalid when the header does not tell. JPEG files are
// read without Qt's image plugins, so this works before the application
// object exists.
QSize pictureHeaderSize(const QString& path);

// The same on bytes already in memory (used by the fuzzing harness).
QImage decodePictureData(const QByteArray& data);
