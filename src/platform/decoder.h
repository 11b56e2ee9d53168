#pragma once

#include <QImage>
#include <QString>

// Largest picture the decoder will build. A header asking for more is refused
// before anything is allocated, so hostile files cannot ask for gigabytes.
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
// Fuzzing wants many small inputs a second, not a few giant pictures.
inline constexpr qint64 kDecoderMaxPixels = 16'000'000;
#else
inline constexpr qint64 kDecoderMaxPixels = 250'000'000;
#endif

// The program's only way to read a picture: the file's content decides the
// format, never its name. A file that cannot be decoded gives a null image.
QImage NViewLibLoad(const QString& path, int flags = 0);

// The same on bytes already in memory (used by the fuzzing harness).
QImage decodePictureData(const QByteArray& data);
